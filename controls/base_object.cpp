/*
 * Gives drawing objects their shared geometry: scaled and clamped coordinates, hit tests, the
 * selection outline and storage. Positions are kept unzoomed, and the zoom factor is applied when
 * a rectangle is needed for the screen or a zoomed hit test. The same helpers place the handle
 * squares that are drawn and those that are hit, so a change to them moves both. The outline reads
 * the shared dash phase at each paint and keeps no state of its own.
 */
#include "controls/base_object.h"

#include <algorithm>

#include "platform/gdi/device_context.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/rect.h"
#include "platform/gdi/region.h"

namespace {

constexpr int kDashPeriod = 6;
constexpr int kDashWhite = 3;

enum class Along { Start, Middle, End };

struct HandlePlace {
  Along x, y;
};

// The handles by index: corners and edge middles clockwise from the top left.
constexpr HandlePlace kHandles[8] = {
    {Along::Start, Along::Start}, {Along::Middle, Along::Start}, {Along::End, Along::Start},
    {Along::End, Along::Middle},  {Along::End, Along::End},     {Along::Middle, Along::End},
    {Along::Start, Along::End},   {Along::Start, Along::Middle},
};

// The order in which the outline inverts them.
constexpr int kHandleDrawOrder[8] = {0, 6, 2, 4, 1, 3, 5, 7};

int Coordinate(Along along, int low, int high) {
  switch (along) {
    case Along::Start: return low;
    // The 64-bit difference cannot overflow, whatever the two ends are. An edge from 10 to 21 has
    // its middle at 10 + 11 / 2 = 15.
    case Along::Middle: return static_cast<int>(low + (std::int64_t{high} - low) / 2);
    default: return high;
  }
}

POINT HandleCentre(const RECT& r, int index) {
  return {Coordinate(kHandles[index].x, r.left, r.right), Coordinate(kHandles[index].y, r.top, r.bottom)};
}

RECT HandleSquare(POINT centre) {
  return {centre.x - kHandleHalf, centre.y - kHandleHalf, centre.x + kHandleHalf, centre.y + kHandleHalf};
}

// One edge of dashes: white where (x + y +/- phase) mod 6 is below 3. The
// edges are upright or level; only the part inside the clip is walked, so
// a huge object costs what shows of it.
void DrawDashes(HDC dc, POINT from, POINT to, bool forward, const RECT& clip) {
  const unsigned phase = static_cast<unsigned>(g_marchingAntsPhase);
  // An object of height 0 makes its upright edges count as level too; they then have no length and
  // draw nothing.
  const bool level = from.y == to.y;
  const int fixed = level ? from.y : from.x;
  if (fixed < (level ? clip.top : clip.left) || fixed >= (level ? clip.bottom : clip.right)) return;
  const int first = std::max(level ? from.x : from.y, level ? clip.left : clip.top);
  const int end = std::min(level ? to.x : to.y, level ? clip.right : clip.bottom);
  for (int along = first; along < end; ++along) {
    const unsigned sum = static_cast<unsigned>(along) + static_cast<unsigned>(fixed);
    // The pattern hangs on absolute coordinates, so a clipped repaint joins up with the dashes
    // already there. On a forward edge at y = 0 with phase 2, x = 0 gives 2 (white), x = 1 gives 3
    // (black) and x = 4 gives 0 (white again).
    const unsigned step = (forward ? sum + phase : sum - phase) % kDashPeriod;
    SetPixel(dc, level ? along : fixed, level ? fixed : along, step < kDashWhite ? RGB(255, 255, 255) : RGB(0, 0, 0));
  }
}

// Relies on the caller having set R2_NOT. LineTo leaves out its end point, so a row covers left to
// right - 1, the same pixels that PtInRect accepts in HandleAtPoint.
void InvertHandle(HDC dc, POINT centre) {
  const RECT square = HandleSquare(centre);
  for (int y = square.top; y < square.bottom; ++y) {
    MoveToEx(dc, square.left, y, nullptr);
    LineTo(dc, square.right, y);
  }
}

}  // namespace

const CRuntimeClass CMyBaseObject::classCMyBaseObject{
    "CMyBaseObject", 48, 0, [] { return static_cast<CObject*>(new CMyBaseObject); }, &CObject::classCObject};

int Clamped(std::int64_t value) { return static_cast<int>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit)); }

int Zoomed(std::int64_t value) {
  const double zoomed = static_cast<double>(static_cast<float>(value) * g_zoomFactor);
  // Clamped while still a double, because converting an out-of-range double to an integer is
  // undefined. At factor 1.5, 7 becomes 10 and -7 becomes -10.
  return Clamped(static_cast<std::int64_t>(std::clamp(zoomed, -double(kCoordinateLimit), double(kCoordinateLimit))));
}

RECT CMyBaseObject::ZoomedRect() const {
  // The far edges are zoomed as sums, not as zoomed start plus zoomed size, so touching objects
  // still touch. At factor 1.5, x = 1 with width 1 spans 1 to 3, where adding the parts would give
  // 2.
  return {Zoomed(m_x), Zoomed(m_y), Zoomed(std::int64_t{m_x} + m_width), Zoomed(std::int64_t{m_y} + m_height)};
}

RECT CMyBaseObject::DrawingRect(HDC dc, int dx, int dy) const {
  // The shift is added before zooming, so it counts in object coordinates; DrawSelectionFrame adds
  // its shift after zooming.
  const std::int64_t left = std::int64_t{m_x} + dx, top = std::int64_t{m_y} + dy;
  const std::int64_t right = left + m_width, bottom = top + m_height;
  if (IsPrinting(dc)) return {Clamped(left), Clamped(top), Clamped(right), Clamped(bottom)};
  return {Zoomed(left), Zoomed(top), Zoomed(right), Zoomed(bottom)};
}

void CMyBaseObject::SetRect(const RECT& rect) {
  m_x = rect.left;
  m_y = rect.top;
  m_width = rect.right - rect.left;
  m_height = rect.bottom - rect.top;
}

void CMyBaseObject::TakeDragOrigin() {
  m_dragX = m_x;
  m_dragY = m_y;
  m_dragWidth = m_width;
  m_dragHeight = m_height;
}

BOOL CMyBaseObject::IntersectsRect(RECT rect) const {
  // An object without width or height makes an empty region, which meets nothing.
  HRGN region = CreateRectRgn(m_x, m_y, Clamped(std::int64_t{m_x} + m_width), Clamped(std::int64_t{m_y} + m_height));
  const BOOL meets = RectInRegion(region, &rect);
  DeleteObject(region);
  return meets;
}

BOOL CMyBaseObject::PointInZoomedRect(int x, int y) const {
  const RECT r = ZoomedRect();
  HRGN region = CreateRectRgnIndirect(&r);
  const BOOL inside = PtInRegion(region, x, y);
  DeleteObject(region);
  return inside;
}

int CMyBaseObject::HandleAtPoint(int x, int y) const {
  const RECT r = ZoomedRect();
  for (int i = 0; i < 8; ++i) {
    const RECT square = HandleSquare(HandleCentre(r, i));
    // The far sides are outside: around a centre at (100, 50) the square takes x from 97 to 102.
    // On a small object the squares overlap, and the first match wins.
    if (PtInRect(&square, POINT{x, y})) return i;
  }
  return -1;
}

void CMyBaseObject::DrawSelectionFrame(HDC dc, int dx, int dy, BOOL showHandles) const {
  RECT r = ZoomedRect();
  r = {Clamped(std::int64_t{r.left} + dx), Clamped(std::int64_t{r.top} + dy), Clamped(std::int64_t{r.right} + dx),
       Clamped(std::int64_t{r.bottom} + dy)};
  RECT clip;
  GetClipBox(dc, &clip);
  // Top and right add the phase, bottom and left subtract it, so a growing phase moves the dashes
  // one way round the whole rectangle.
  DrawDashes(dc, {r.left, r.top}, {r.right, r.top}, true, clip);
  DrawDashes(dc, {r.right, r.top}, {r.right, r.bottom}, true, clip);
  DrawDashes(dc, {r.left, r.bottom}, {r.right, r.bottom}, false, clip);
  DrawDashes(dc, {r.left, r.top}, {r.left, r.bottom}, false, clip);
  if (!showHandles) return;
  // Inversion keeps the handles visible on any background, but a pixel covered by two handles is
  // inverted back. The old mode is restored because the context belongs to the caller.
  const int previous = SetROP2(dc, R2_NOT);
  for (int index : kHandleDrawOrder) InvertHandle(dc, HandleCentre(r, index));
  SetROP2(dc, previous);
}

void CMyBaseObject::Serialize(CArchive& archive) {
  // The order here is the order in the archive and differs from the declarations; changing it
  // makes stored objects read back wrongly. The drag copy is not stored.
  LONG* fields[] = {&m_x, &m_y, &m_width, &m_height, &m_selected, &m_locked, &m_reserved};
  for (LONG* field : fields) ExchangeField(archive, *field);
}
