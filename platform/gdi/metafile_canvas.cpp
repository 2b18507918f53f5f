/*
 * Draws metafile graphics into a device context. Logical points go through Map to device pixels;
 * shapes become outlines that FillAreas scans onto the surface and Stroke draws as thin lines or
 * filled bands, or they are added to path_ while it is recording. state_ holds the mapping,
 * colours, current position, selected objects and clip region, which SaveState and RestoreState
 * stack. Pictures, text and thin lines run inside Clipped, which may swap hdc_ and clip_ while
 * they draw. Object slots have to be sized with SetObjectCount before they are filled.
 * Bounds-checked record reads and conversions to UTF-8 close the code.
 */
#include "platform/gdi/metafile_canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/hatch.h"
#include "platform/gdi/metafile_dib.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"

namespace {

// Mapped coordinates are held to this range, so that hostile extents cannot
// overflow the integer calls below; the clip keeps the work to the target.
constexpr double kCoordinateLimit = 1e7;
constexpr int kMinEllipsePoints = 16;
constexpr int kMaxEllipsePoints = 720;
constexpr double kPi = 3.14159265358979323846;

// Infinities and NaN become 0 rather than a limit: std::clamp gives no useful result for NaN, and
// lround in Round needs a finite value.
double Clamp(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Clamping first is what makes the
// cast to int fit.
int Round(double v) { return static_cast<int>(std::lround(Clamp(v))); }

// Millimetres per logical unit of the fixed mapping modes.
double MillimetresPerUnit(int mode) {
  // One unit of MM_LOENGLISH is 0.01 inch, or 0.254 mm; a twip is 1/1440 inch. The 0 of the
  // default case tells Map that the mode has no physical size, so it takes units as pixels.
  switch (mode) {
    case MM_LOMETRIC: return 0.1;
    case MM_HIMETRIC: return 0.01;
    case MM_LOENGLISH: return 0.254;
    case MM_HIENGLISH: return 0.0254;
    case MM_TWIPS: return 25.4 / 1440;
    default: return 0;
  }
}

// Cuts a segment to a rectangle (Liang-Barsky); false when nothing is left.
bool ClipSegment(CanvasPoint& a, CanvasPoint& b, double left, double top, double right,
                 double bottom) {
  // The part kept is start + t * (dx, dy) for t from t0 to t1, and each side of the rectangle
  // demands p * t <= q. From (0,0) to (10,0) with left 2 and right 5, the left side raises t0 to
  // 0.2 and the right side lowers t1 to 0.5, which leaves (2,0) to (5,0).
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side, so dividing by p is impossible; it lies wholly
    // inside or wholly outside, and the sign of q tells which.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this side, a positive one that it leaves.
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both new ends are computed from the old start, so it must be copied before a is overwritten.
  const CanvasPoint start = a;
  a = {start.x + t0 * dx, start.y + t0 * dy};
  b = {start.x + t1 * dx, start.y + t1 * dy};
  return true;
}

// An index without a case returns the object with its kind untouched, and Select passes over kinds
// it does not handle. The fonts all give the same object, with just the kind set.
MetaObject StockObject(int stock) {
  MetaObject object;
  auto brush = [&](UINT style, COLORREF color) {
    object.kind = MetaObject::Kind::Brush;
    object.brushStyle = style;
    object.color = color;
  };
  auto pen = [&](int style, COLORREF color) {
    object.kind = MetaObject::Kind::Pen;
    object.penStyle = style;
    object.color = color;
  };
  switch (stock) {
    case WHITE_BRUSH: brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: brush(BS_NULL, 0); break;
    case WHITE_PEN: pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: pen(PS_NULL, 0); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: object.kind = MetaObject::Kind::Font; break;
    default: break;
  }
  return object;
}

}  // namespace

MetafileCanvas::MetafileCanvas(HDC hdc, const RECT& target, CanvasPoint frameOrigin,
                               CanvasPoint frameSize, CanvasPoint pixelsPerMm,
                               bool windowFillsTarget)
    : hdc_(hdc),
      target_(target),
      frameOrigin_(frameOrigin),
      frameSize_(frameSize),
      pixelsPerMm_(pixelsPerMm),
      windowFillsTarget_(windowFillsTarget) {
  state_.pen = StockObject(BLACK_PEN);
  state_.brush = StockObject(WHITE_BRUSH);
  state_.font = StockObject(SYSTEM_FONT);
  RECT box;
  // Leaving here keeps clip_ and usable_ at their initial values.
  if (!hdc_ || GetClipBox(hdc_, &box) == ERROR) return;
  clip_ = box;
  // Map and MapPage divide by the frame size unless the window fills the target, so a zero frame
  // is accepted in that case alone. An empty target or clip box leaves nothing to draw on.
  usable_ = clip_.left < clip_.right && clip_.top < clip_.bottom &&
            target_.left != target_.right && target_.top != target_.bottom &&
            (windowFillsTarget_ || (frameSize_.x != 0 && frameSize_.y != 0));
}

MetafileCanvas::~MetafileCanvas() = default;

// ---- mapping

void MetafileCanvas::SetMapMode(int mode) {
  if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) state_.mapMode = mode;
}
void MetafileCanvas::SetWindowOrg(LONG x, LONG y) { state_.windowOrg = {double(x), double(y)}; }
void MetafileCanvas::SetWindowExt(LONG cx, LONG cy) {
  // Map divides by the window extents, so a zero in either one drops the whole call and the
  // previous pair stays in force.
  if (cx != 0 && cy != 0) state_.windowExt = {double(cx), double(cy)};
}
void MetafileCanvas::SetViewportOrg(LONG x, LONG y) { state_.viewportOrg = {double(x), double(y)}; }
void MetafileCanvas::SetViewportExt(LONG cx, LONG cy) {
  if (cx != 0 && cy != 0) state_.viewportExt = {double(cx), double(cy)};
}

// Two routes lead to the target. With windowFillsTarget_ the window is stretched over it directly,
// ignoring mapping mode and viewport: with a window of 1000 units on a target from 100 to 300, x =
// 500 lands at 100 + 500 * 200 / 1000 = 200. Otherwise the mode gives a position on the page in
// reference pixels, and MapPage fits that to the target.
CanvasPoint MetafileCanvas::Map(LONG x, LONG y) const {
  const State& s = state_;
  const double targetW = target_.right - target_.left, targetH = target_.bottom - target_.top;
  const double lx = x - s.windowOrg.x, ly = y - s.windowOrg.y;
  if (windowFillsTarget_)
    return {Clamp(target_.left + lx * targetW / s.windowExt.x),
            Clamp(target_.top + ly * targetH / s.windowExt.y)};
  CanvasPoint page;
  if (s.mapMode == MM_ANISOTROPIC || s.mapMode == MM_ISOTROPIC) {
    double sx = s.viewportExt.x / s.windowExt.x, sy = s.viewportExt.y / s.windowExt.y;
    if (s.mapMode == MM_ISOTROPIC) {
      // Both axes take the smaller scale but keep their own direction: 2 and -0.5 become 0.5 and
      // -0.5.
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
    page = {lx * sx, ly * sy};
  } else if (double mm = MillimetresPerUnit(s.mapMode); mm > 0) {
    // In the fixed modes logical y grows upwards while pixels grow downwards, hence the minus
    // sign. At 4 pixels per mm, 100 units of MM_LOMETRIC are 10 mm, or 40 pixels.
    page = {lx * mm * pixelsPerMm_.x, -ly * mm * pixelsPerMm_.y};
  } else {
    page = {lx, ly};
  }
  return MapPage(page.x + s.viewportOrg.x, page.y + s.viewportOrg.y);
}

// Takes reference pixels, not logical units: frameOrigin_ lands on the target's left top and
// frameOrigin_ + frameSize_ on its right bottom. A frame 400 wide on a target 200 wide halves
// distances.
CanvasPoint MetafileCanvas::MapPage(double x, double y) const {
  const double targetW = target_.right - target_.left, targetH = target_.bottom - target_.top;
  return {Clamp(target_.left + (x - frameOrigin_.x) * targetW / frameSize_.x),
          Clamp(target_.top + (y - frameOrigin_.y) * targetH / frameSize_.y)};
}

// A mapping may flip either axis, so the corners are sorted after mapping; callers can count on
// left <= right and top <= bottom.
RECT MetafileCanvas::MapRect(const RECT& logical) const {
  const CanvasPoint a = Map(logical.left, logical.top), b = Map(logical.right, logical.bottom);
  return RECT{Round(std::min(a.x, b.x)), Round(std::min(a.y, b.y)), Round(std::max(a.x, b.x)),
              Round(std::max(a.y, b.y))};
}

// Pixels per logical unit, averaged over both axes, for sizes without a direction such as pen
// widths and font heights. Subtracting the mapped origin removes offsets. If 1000 units cover 500
// pixels across and 300 down, the result is 800 / 2000 = 0.4.
double MetafileCanvas::Scale() const {
  const CanvasPoint o = Map(0, 0), x = Map(1000, 0), y = Map(0, 1000);
  return (std::abs(x.x - o.x) + std::abs(y.y - o.y)) / 2000;
}

// ---- objects

void MetafileCanvas::SetObjectCount(std::size_t count) { objects_.assign(count, MetaObject{}); }

// A slot beyond the table is ignored; the table does not grow.
void MetafileCanvas::PutObject(std::size_t slot, const MetaObject& object) {
  if (slot < objects_.size()) objects_[slot] = object;
}

// Takes the lowest free slot, so the order of additions and deletions decides which number an
// object gets. With a full table the object is dropped.
void MetafileCanvas::AddObject(const MetaObject& object) {
  for (MetaObject& o : objects_)
    if (o.kind == MetaObject::Kind::Empty) {
      o = object;
      return;
    }
}

// Pens, brushes and fonts are copied into state_, so a slot may be deleted or replaced while its
// object stays selected. A region is not kept as an object: it replaces the clip region, mapped
// with the mapping in force now.
void MetafileCanvas::Select(const MetaObject& object) {
  switch (object.kind) {
    case MetaObject::Kind::Pen: state_.pen = object; break;
    case MetaObject::Kind::Brush: state_.brush = object; break;
    case MetaObject::Kind::Font: state_.font = object; break;
    case MetaObject::Kind::Region: SelectClipRegion(object.region.get(), true, RGN_COPY); break;
    default: break;
  }
}

void MetafileCanvas::SelectObject(std::size_t slot) {
  if (slot < objects_.size()) Select(objects_[slot]);
}

void MetafileCanvas::SelectStockObject(int stock) { Select(StockObject(stock)); }

void MetafileCanvas::DeleteObject(std::size_t slot) {
  if (slot < objects_.size()) objects_[slot] = MetaObject{};
}

// ---- state

void MetafileCanvas::SaveState() { saved_.push_back(state_); }

// Negative: that many levels back; positive: the n-th state saved.
void MetafileCanvas::RestoreState(int which) {
  // With three saved states, -1 gives keep = 2, the newest, and 1 gives keep = 0, the oldest. Zero
  // gives -1 and is refused, as is any level that was not saved.
  const long long depth = static_cast<long long>(saved_.size());
  const long long keep = which < 0 ? depth + which : static_cast<long long>(which) - 1;
  if (keep < 0 || keep >= depth) return;
  // The state must be copied out before the resize, which drops it together with those saved after
  // it.
  state_ = saved_[static_cast<std::size_t>(keep)];
  saved_.resize(static_cast<std::size_t>(keep));
}

// ---- drawing

namespace {

// The brush's colour at a device pixel; false where a hatched brush leaves
// the background alone.
struct BrushPaint {
  // Held by reference, so the brush has to outlive this object.
  const MetaObject& brush;
  COLORREF bkColor;
  int bkMode;
  bool At(int x, int y, COLORREF& color) const {
    switch (brush.brushStyle) {
      case BS_HATCHED:
        // Coordinates are device pixels, not offsets into the shape, so hatches and patterns of
        // neighbouring shapes line up.
        if (HatchCovers(brush.hatch, x, y)) color = brush.color;
        else if (bkMode == OPAQUE) color = bkColor;
        else return false;
        return true;
      case BS_DIBPATTERN: {
        const PixelSurface& p = *brush.pattern;
        // The remainder of a negative number is negative in C++, so the size is added and the
        // remainder taken again: with a width of 8, x = -3 gives -3, then 5.
        const std::uint32_t pixel = p.row(((y % p.height) + p.height) % p.height)[((x % p.width) + p.width) % p.width];
        color = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        return true;
      }
      default: color = brush.color; return true;
    }
  }
};

// The box of outlines, in whole pixels with a pixel's margin.
struct PointBox {
  // Starts inside out, so that the first point sets all four sides. Without points it stays that
  // way and describes no area.
  double left = kCoordinateLimit, top = kCoordinateLimit, right = -kCoordinateLimit, bottom = -kCoordinateLimit;
  void Add(const Outline& points) {
    for (const CanvasPoint& p : points) {
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
  }
  // RECT excludes its right and bottom, so those get 2: one to include the last pixel and one for
  // the margin.
  RECT Pixels() const { return RECT{Round(left) - 1, Round(top) - 1, Round(right) + 2, Round(bottom) + 2}; }
};

}  // namespace

// Spans of the areas inside the clip region, painted straight onto the
// surface with the brush as each row is scanned.
void MetafileCanvas::FillAreas(const std::vector<Area>& areas, const MetaObject& brush, int fillMode) {
  // A pattern brush without its surface paints nothing; BrushPaint::At dereferences the pattern
  // unchecked and relies on this test.
  if (brush.brushStyle == BS_NULL || (brush.brushStyle == BS_DIBPATTERN && !brush.pattern)) return;
  PointBox box;
  for (const Area& area : areas)
    for (const Outline& outline : area) box.Add(outline);
  SurfaceAccess target(hdc_, PixelUse::Write);
  if (!target.usable()) return;
  const RECT area = target.ToClippedSurface(box.Pixels());
  if (IsRectEmpty(&area)) return;
  target.Limit(area);
  // A null clip means no clip region is set; clip_, handed to ScanAreas, still bounds the work.
  const Region* clip = state_.clip.get();
  const BrushPaint paint{brush, state_.bkColor, state_.bkMode};
  const bool solid = brush.brushStyle != BS_HATCHED && brush.brushStyle != BS_DIBPATTERN;
  auto fill = [&](int row, int left, int right) {
    // Rows and spans arrive in device coordinates and are turned into surface coordinates here.
    // Subtracting the origin further down gives BrushPaint the device x again.
    const RECT r = target.ToClippedSurface(RECT{left, row, right, row + 1});
    if (IsRectEmpty(&r)) return;
    if (solid) {
      FillSurfaceRect(target, r, TargetPixel(target, brush.color), R2_COPYPEN);
      return;
    }
    COLORREF color;
    for (int sx = r.left; sx < r.right; ++sx)
      if (paint.At(sx - target.origin.x, row, color)) *target.at(sx, r.top) = TargetPixel(target, color);
  };
  ScanAreas(areas, fillMode, clip_, [&](int row, const SpanRow& spans) {
    const RegionBand* band = clip ? RegionBandAt(*clip, row) : nullptr;
    // The clip region has no band on this row, so nothing of the row is visible.
    if (clip && !band) return;
    for (const auto& s : spans) {
      if (!band) {
        fill(row, s.first, s.second);
        continue;
      }
      // A scanned span and a clip span need not overlap; then left is not below right, and fill
      // relies on its empty-rectangle test to skip the pair.
      for (const auto& c : band->spans) fill(row, std::max<int>(s.first, c.first), std::min<int>(s.second, c.second));
    }
  });
}

void MetafileCanvas::Stroke(const std::vector<CanvasPoint>& points, bool closed) {
  const MetaObject& pen = state_.pen;
  if (pen.penStyle == PS_NULL || points.size() < 2) return;
  // Even a pen of width 0 draws one pixel. Scaled widths below 1.5 take the thin route, wider ones
  // the filled bands.
  const double width = std::clamp(pen.penWidth * Scale(), 1.0, kCoordinateLimit);
  // A closed outline has one segment more, from the last point back to the first; the modulo below
  // supplies that end.
  const std::size_t segments = closed ? points.size() : points.size() - 1;
  if (std::lround(width) <= 1) {
    PointBox box;
    box.Add(points);
    // The pen is created and selected inside the callback because Clipped may have put a memory
    // context into hdc_ by then. Code in such a callback has to read hdc_ and clip_ afresh, not
    // from copies taken earlier.
    Clipped(box.Pixels(), [&] {
      // The mask keeps the line style and drops the type, end cap and join bits, which CreatePen
      // does not take.
      HPEN devicePen = CreatePen(pen.penStyle & 0xF, 1, pen.color);
      HGDIOBJ old = ::SelectObject(hdc_, devicePen);
      for (std::size_t i = 0; i < segments; ++i) {
        CanvasPoint a = points[i], b = points[(i + 1) % points.size()];
        // Cutting a little outside the clip box keeps coordinates small while the cut ends stay
        // out of sight.
        if (!ClipSegment(a, b, clip_.left - 2, clip_.top - 2, clip_.right + 2, clip_.bottom + 2)) continue;
        MoveToEx(hdc_, Round(a.x), Round(a.y), nullptr);
        ::LineTo(hdc_, Round(b.x), Round(b.y));
      }
      ::SelectObject(hdc_, old);
      ::DeleteObject(devicePen);
    });
    return;
  }
  // Wide pens are filled bands, with a square at every joint, so that their
  // cost follows the area they cover.
  const double half = width / 2;
  std::vector<Area> bands;
  for (std::size_t i = 0; i < segments; ++i) {
    CanvasPoint a = points[i], b = points[(i + 1) % points.size()];
    // The margin is the full width, and a band or square reaches only half of it sideways, so what
    // is drawn at a cut end stays outside the clip box.
    if (!ClipSegment(a, b, clip_.left - width, clip_.top - width, clip_.right + width,
                     clip_.bottom + width))
      continue;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length > 0) {
      // (nx, ny) is perpendicular to the segment and half a pen long. From (0,0) to (10,0) at
      // width 4 it is (0,2), which gives the corners (0,2), (10,2), (10,-2) and (0,-2).
      const double nx = -(b.y - a.y) / length * half, ny = (b.x - a.x) / length * half;
      bands.push_back({{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}});
    }
    // The square sits at the segment's end and is added for zero length too, so a line whose
    // points coincide still leaves a dot.
    bands.push_back(
        {{{b.x - half, b.y - half}, {b.x + half, b.y - half}, {b.x + half, b.y + half}, {b.x - half, b.y + half}}});
  }
  MetaObject ink;
  ink.color = pen.color;
  FillAreas(bands, ink, WINDING);
}

void MetafileCanvas::Shape(const std::vector<CanvasPoint>& outline) {
  // While a path is recorded the figure is stored and nothing is drawn; otherwise the fill comes
  // first so that the outline lies on top of it.
  if (path_.Recording()) {
    path_.AddFigure(outline, true);
    return;
  }
  FillAreas({{outline}}, state_.brush, state_.polyFillMode);
  Stroke(outline, true);
}

void MetafileCanvas::MoveTo(LONG x, LONG y) {
  // The position is kept in logical units and mapped when used, so a later change of mapping moves
  // it, whereas the point given to path_ is mapped now.
  state_.position = POINT{x, y};
  if (path_.Recording()) path_.MoveTo(Map(x, y));
}

void MetafileCanvas::LineTo(LONG x, LONG y) {
  PolylineTo({POINT{x, y}});
}

std::vector<CanvasPoint> MetafileCanvas::MapAll(const std::vector<POINT>& points) const {
  std::vector<CanvasPoint> mapped;
  mapped.reserve(points.size());
  for (const POINT& p : points) mapped.push_back(Map(p.x, p.y));
  return mapped;
}

void MetafileCanvas::Polyline(const std::vector<POINT>& points) {
  // Neither uses nor moves the current position, unlike PolylineTo.
  if (!path_.Recording()) {
    Stroke(MapAll(points), false);
    return;
  }
  if (points.empty()) return;
  path_.MoveTo(Map(points[0].x, points[0].y));
  for (std::size_t i = 1; i < points.size(); ++i) path_.LineTo({}, Map(points[i].x, points[i].y));
}

// Lines on from the current position, which moves to the last point.
void MetafileCanvas::PolylineTo(const std::vector<POINT>& points) {
  if (points.empty()) return;
  // Mapped before state_.position is overwritten below; the line has to start at the old position.
  const CanvasPoint from = Map(state_.position.x, state_.position.y);
  std::vector<CanvasPoint> line{from};
  for (const POINT& p : points) line.push_back(Map(p.x, p.y));
  state_.position = points.back();
  if (!path_.Recording()) {
    Stroke(line, false);
    return;
  }
  // Starts at 1 because line[0] is the old position, which goes to path_ as the first argument
  // instead.
  for (std::size_t i = 1; i < line.size(); ++i) path_.LineTo(from, line[i]);
}

void MetafileCanvas::Polygon(const std::vector<POINT>& points) { Shape(MapAll(points)); }

// The curves whose points start at `first`, three to a curve, from `from`.
void MetafileCanvas::Curves(CanvasPoint from, const std::vector<POINT>& points, std::size_t first,
                            Outline& out) {
  // Leftover points that do not make up a whole curve are ignored: with 8 points and first = 1,
  // curves start at 1 and 4, and 7 + 3 > 8 ends the loop. Callers put the starting point into out
  // themselves.
  for (std::size_t i = first; i + 3 <= points.size(); i += 3) {
    const CanvasPoint to = Map(points[i + 2].x, points[i + 2].y);
    FlattenBezier(from, Map(points[i].x, points[i].y), Map(points[i + 1].x, points[i + 1].y), to, clip_,
                  curvePoints_, out);
    from = to;
  }
}

void MetafileCanvas::PolyBezier(const std::vector<POINT>& points) {
  if (points.empty()) return;
  // The first point is the start and the curves follow from index 1; the current position is left
  // alone.
  Outline line{Map(points[0].x, points[0].y)};
  Curves(line[0], points, 1, line);
  if (!path_.Recording()) {
    Stroke(line, false);
    return;
  }
  path_.MoveTo(line[0]);
  for (std::size_t i = 1; i < line.size(); ++i) path_.LineTo(line[0], line[i]);
}

void MetafileCanvas::PolyBezierTo(const std::vector<POINT>& points) {
  // Fewer than three points make no curve, and the index computed below would wrap around for
  // them.
  if (points.size() < 3) return;
  const CanvasPoint from = Map(state_.position.x, state_.position.y);
  Outline line{from};
  Curves(from, points, 0, line);
  // The position moves to the end of the last whole curve: 7 points give 7 / 3 * 3 - 1 = 5,
  // leaving the stray seventh out.
  state_.position = points[points.size() / 3 * 3 - 1];
  if (!path_.Recording()) {
    Stroke(line, false);
    return;
  }
  for (std::size_t i = 1; i < line.size(); ++i) path_.LineTo(from, line[i]);
}

// The outline runs through the last pixel inside right and bottom, as the
// fill does.
void MetafileCanvas::Rectangle(LONG left, LONG top, LONG right, LONG bottom) {
  CanvasPoint a = Map(left, top), b = Map(right, bottom);
  // Rounding before drawing makes fill and outline agree on the same pixels: edges at 10 and 20
  // fill columns 10 to 19, and the outline runs through 19.
  const double x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
  const double y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
  if (path_.Recording()) {
    path_.AddFigure({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    return;
  }
  FillAreas({{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}}, state_.brush, ALTERNATE);
  Stroke({{x0, y0}, {x1 - 1, y0}, {x1 - 1, y1 - 1}, {x0, y1 - 1}}, true);
}

void MetafileCanvas::Ellipse(LONG left, LONG top, LONG right, LONG bottom) {
  CanvasPoint a = Map(left, top), b = Map(right, bottom);
  const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  const double rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
  // Roughly one point for every few pixels of outline: radii of 50 and 30 give 160 points. The
  // limits keep tiny ellipses round and bound the work for huge ones. Mapped coordinates are
  // clamped, so the sum fits an int.
  const int count = std::clamp(static_cast<int>(2 * (rx + ry)), kMinEllipsePoints, kMaxEllipsePoints);
  std::vector<CanvasPoint> outline;
  outline.reserve(count);
  for (int i = 0; i < count; ++i) {
    const double t = 2 * kPi * i / count;
    outline.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
  Shape(outline);
}

// ---- paths

void MetafileCanvas::SetPolyFillMode(int mode) {
  if (mode == ALTERNATE || mode == WINDING) state_.polyFillMode = mode;
}

namespace {

// Gathers the figures into one Area so that the fill mode is applied to them together. The closed
// flag is dropped here; it matters to Stroke alone.
Area Outlines(const std::vector<Figure>& figures) {
  Area area;
  for (const Figure& f : figures) area.push_back(f.points);
  return area;
}

}  // namespace

void MetafileCanvas::FillPath() { FillAreas({Outlines(path_.Take())}, state_.brush, state_.polyFillMode); }

void MetafileCanvas::StrokePath() {
  for (const Figure& f : path_.Take()) Stroke(f.points, f.closed);
}

void MetafileCanvas::StrokeAndFillPath() {
  // The path is taken once and the figures kept, since both the fill and the strokes need them.
  const std::vector<Figure> figures = path_.Take();
  FillAreas({Outlines(figures)}, state_.brush, state_.polyFillMode);
  for (const Figure& f : figures) Stroke(f.points, f.closed);
}

// ---- clipping

Region MetafileCanvas::PathRegion(const std::vector<Figure>& figures) const {
  // Each scanned row becomes a band one pixel high. The scan is bounded by clip_, so the region
  // covers just the part of the path that can be seen.
  std::vector<RegionBand> bands;
  ScanAreas({Outlines(figures)}, state_.polyFillMode, clip_, [&](int row, const SpanRow& spans) {
    RegionBand band{row, row + 1, {}};
    for (const auto& [left, right] : spans) band.spans.emplace_back(left, right);
    bands.push_back(std::move(band));
  });
  Region region(RECT{});
  SetRegionBands(region, std::move(bands));
  return region;
}

void MetafileCanvas::CombineClip(const Region& region, int mode) {
  // The result goes into a new region and the old one is never altered, because states stacked by
  // SaveState may share it. Regions are held in device pixels, so later mapping changes do not
  // move the clip.
  auto result = std::make_shared<Region>(RECT{});
  if (mode == RGN_COPY) {
    CombineRgn(result.get(), const_cast<Region*>(&region), nullptr, RGN_COPY);
  } else {
    // Without a clip region everything the context shows is inside.
    Region current(clip_);
    if (state_.clip) CombineRgn(&current, const_cast<Region*>(state_.clip.get()), nullptr, RGN_COPY);
    // A failed combination leaves the previous clip region in place.
    if (CombineRgn(result.get(), &current, const_cast<Region*>(&region), mode) == ERROR) return;
  }
  state_.clip = std::move(result);
}

void MetafileCanvas::IntersectClipRect(LONG left, LONG top, LONG right, LONG bottom) {
  CombineClip(Region(MapRect(RECT{left, top, right, bottom})), RGN_AND);
}

void MetafileCanvas::ExcludeClipRect(LONG left, LONG top, LONG right, LONG bottom) {
  CombineClip(Region(MapRect(RECT{left, top, right, bottom})), RGN_DIFF);
}

// A null region with RGN_COPY takes the clip region away.
void MetafileCanvas::SelectClipRegion(const Region* region, bool logical, int mode) {
  if (!region) {
    // With any other mode a null region changes nothing.
    if (mode == RGN_COPY) state_.clip.reset();
    return;
  }
  // Rectangles are mapped one at a time, and an edge shared by two of them rounds to the same
  // pixel for both, so no gap opens between them.
  std::vector<RECT> rects;
  for (const RegionBand& band : region->bands) {
    for (const auto& [left, right] : band.spans) {
      if (logical) {
        rects.push_back(MapRect(RECT{left, band.top, right, band.bottom}));
        continue;
      }
      // A region that is not logical is already in reference pixels, so it skips the window and
      // viewport and is just fitted to the target.
      const CanvasPoint a = MapPage(left, band.top), b = MapPage(right, band.bottom);
      rects.push_back(RECT{Round(a.x), Round(a.y), Round(b.x), Round(b.y)});
    }
  }
  Region mapped(RECT{});
  SetRegionRects(mapped, rects);
  CombineClip(mapped, mode);
}

void MetafileCanvas::SelectClipPath(int mode) {
  // A path still being recorded is left untouched and the clip stays as it was.
  if (path_.Recording()) return;
  CombineClip(PathRegion(path_.Take()), mode);
}

void MetafileCanvas::Clipped(const RECT& bounds, const std::function<void()>& draw) {
  // The raw pointer is used again after draw returns, so the callback must not change state_.clip.
  const Region* clip = state_.clip.get();
  if (!clip) {
    draw();
    return;
  }
  RECT area;
  // When bounds, region box and clip box share no pixel, draw is not called at all.
  if (!IntersectRect(&area, &bounds, &clip->rect) || !IntersectRect(&area, &area, &clip_)) return;
  const std::optional<RECT> contextClip = hdc_->clip;
  // A region that is one rectangle can be handed to the context as its own clip, which is put back
  // afterwards.
  if (RegionKind(*clip) == SIMPLEREGION) {
    ::IntersectClipRect(hdc_, area.left, area.top, area.right, area.bottom);
    draw();
    hdc_->clip = contextClip;
    return;
  }
  // Other shapes are drawn into a memory copy of the area, from which just the pixels inside the
  // region are copied back.
  const int width = area.right - area.left, height = area.bottom - area.top;
  HDC memory = CreateCompatibleDC(hdc_);
  HBITMAP bitmap = CreateCompatibleBitmap(hdc_, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  // The copy starts with the present pixels, so that whatever draw leaves alone returns unchanged
  // and raster operations combine with the real background. It must come before the origin is set,
  // as it writes at 0, 0.
  BitBlt(memory, 0, 0, width, height, hdc_, area.left, area.top, SRCCOPY);
  // With this origin draw can go on using device coordinates: for area.left = 40, x = 45 falls on
  // column 5 of the bitmap. The copy back below relies on it as well.
  SetSurfaceOrigin(memory, -area.left, -area.top);
  // draw works through these members, so both point at the copy while it runs and must be restored
  // before the spans are copied to the real context.
  const HDC target = std::exchange(hdc_, memory);
  const RECT targetClip = std::exchange(clip_, area);
  draw();
  hdc_ = target;
  clip_ = targetClip;
  for (const RegionBand& band : clip->bands) {
    if (band.bottom <= area.top || band.top >= area.bottom) continue;
    const int top = std::max<int>(band.top, area.top), bottom = std::min<int>(band.bottom, area.bottom);
    for (const auto& [l, r] : band.spans) {
      const int left = std::max<int>(l, area.left), right = std::min<int>(r, area.right);
      if (left < right) BitBlt(hdc_, left, top, right - left, bottom - top, memory, left, top, SRCCOPY);
    }
  }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  DeleteDC(memory);
}

// ---- bitmaps

void MetafileCanvas::DrawBitmap(const RecordDib& dib, const RECT& destination, const RECT& source, DWORD rop) {
  const CanvasPoint a = Map(destination.left, destination.top), b = Map(destination.right, destination.bottom);
  // Width and height come from the rounded corners rather than from a rounded size, so pictures
  // that share an edge meet exactly. They are negative when the mapping flips an axis, which makes
  // StretchDIBits mirror the picture; bounds is therefore sorted separately.
  const int x = Round(a.x), y = Round(a.y), w = Round(b.x) - x, h = Round(b.y) - y;
  const RECT bounds{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
  Clipped(bounds, [&] {
    StretchDIBits(hdc_, x, y, w, h, source.left, source.top, source.right - source.left, source.bottom - source.top,
                  dib.bits, dib.Info(), DIB_RGB_COLORS, rop);
  });
}

void MetafileCanvas::PatBlt(const RECT& destination, DWORD rop) {
  MetaObject brush = state_.brush;
  // Black and white fills ignore the selected brush and use a fresh object with the colour set. Of
  // the other operations just PATCOPY is drawn.
  if (rop == BLACKNESS || rop == WHITENESS) {
    brush = MetaObject{};
    brush.color = rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255);
  } else if (rop != PATCOPY) {
    return;
  }
  const RECT r = MapRect(destination);
  const double x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  FillAreas({{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}}, brush, ALTERNATE);
}

void MetafileCanvas::Text(LONG x, LONG y, const std::string& text, const RECT* opaque) {
  // The whole clip box serves as bounds, because the text can be measured only once its font is
  // selected, which happens inside the callback.
  Clipped(clip_, [&] { DrawTextHere(x, y, text, opaque); });
}

void MetafileCanvas::DrawTextHere(LONG x, LONG y, const std::string& text, const RECT* opaque) {
  LOGFONT font = state_.font.font;
  // The sign is dropped before scaling, and the 4000 pixel cap bounds the font size however large
  // the mapping is.
  const double height = std::min(std::abs(double(font.lfHeight)) * Scale(), 4000.0);
  // A negative lfHeight asks for a character height rather than a cell height. A height of -240 at
  // scale 0.05 gives -12; below half a pixel, including 0, the height is set to 12.
  font.lfHeight = -static_cast<LONG>(height < 0.5 ? 12 : std::max(1L, std::lround(height)));
  // Zero lets the font mapper choose the width that suits the new height; the recorded width is in
  // logical units.
  font.lfWidth = 0;
  HFONT deviceFont = CreateFontIndirect(&font);
  HGDIOBJ oldFont = ::SelectObject(hdc_, deviceFont);
  const COLORREF oldText = ::SetTextColor(hdc_, state_.textColor);
  const COLORREF oldBk = ::SetBkColor(hdc_, state_.bkColor);
  const int oldMode = ::SetBkMode(hdc_, state_.bkMode);

  // With TA_UPDATECP the current position is the anchor and the x and y passed in are ignored.
  const bool fromCurrent = state_.textAlign & TA_UPDATECP;
  const CanvasPoint at = fromCurrent ? Map(state_.position.x, state_.position.y) : Map(x, y);
  int dx = Round(at.x), dy = Round(at.y);
  TEXTMETRIC metrics;
  SIZE extent;
  const bool measured = GetTextMetrics(hdc_, &metrics) &&
                        GetTextExtentPoint32(hdc_, text.data(), static_cast<int>(text.size()), &extent);
  if (measured) {
    // TA_BASELINE contains the bit of TA_BOTTOM, and TA_CENTER that of TA_RIGHT, so each group is
    // masked and compared whole; testing single bits would take centred text for right-aligned.
    // The shifts turn the anchor into the left top corner of the text.
    const UINT vertical = state_.textAlign & TA_BASELINE;
    if (vertical == TA_BASELINE) dy -= metrics.tmAscent;
    else if (vertical == TA_BOTTOM) dy -= metrics.tmHeight;
    const UINT horizontal = state_.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) dx -= extent.cx / 2;
    else if (horizontal == TA_RIGHT) dx -= extent.cx;
  }
  RECT box{};
  if (opaque) {
    CanvasPoint a = Map(opaque->left, opaque->top), b = Map(opaque->right, opaque->bottom);
    box = RECT{Round(std::min(a.x, b.x)), Round(std::min(a.y, b.y)), Round(std::max(a.x, b.x)),
               Round(std::max(a.y, b.y))};
  }
  ExtTextOut(hdc_, dx, dy, opaque ? ETO_OPAQUE : 0, opaque ? &box : nullptr, text.data(),
             static_cast<UINT>(text.size()), nullptr);

  ::SetBkMode(hdc_, oldMode);
  ::SetBkColor(hdc_, oldBk);
  ::SetTextColor(hdc_, oldText);
  ::SelectObject(hdc_, oldFont);
  ::DeleteObject(deviceFont);
}

// ---- record fields

std::uint16_t RecordReader::U16(std::size_t offset) {
  // A read past the end returns 0 and sets short_, which later successful reads leave set, so
  // several fields can be read before the record is judged.
  if (!Has(offset, 2)) {
    short_ = true;
    return 0;
  }
  return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
}

std::uint32_t RecordReader::U32(std::size_t offset) {
  // Checked as four bytes up front, so a value cut in half yields 0 and not just its low word. The
  // low word comes first: bytes 20 45 4D 46 give 0x464D4520.
  if (!Has(offset, 4)) {
    short_ = true;
    return 0;
  }
  return static_cast<std::uint32_t>(U16(offset)) | (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
}

// Returns a pointer into the record's own data, not a copy, so it is valid no longer than that
// data. Null means the range does not fit.
const BYTE* RecordReader::Bytes(std::size_t offset, std::size_t bytes) {
  if (!Has(offset, bytes)) {
    short_ = true;
    return nullptr;
  }
  return data_ + offset;
}

namespace {

// The lead byte tells the length and each following byte carries six bits: 0xE9 becomes C3 A9, and
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Counts 16-bit units, not bytes, so 2 * units bytes must be readable. Text ends at the first zero
// unit even when more were announced.
std::string Utf16ToUtf8(const BYTE* data, std::size_t units) {
  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t c = data[2 * i] | (data[2 * i + 1] << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      std::uint32_t low = data[2 * i + 2] | (data[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // Each half of a surrogate pair holds ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step of i skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c == 0) break;
    AppendUtf8(out, c);
  }
  return out;
}

// Latin-1 byte values equal their code points, so they can go straight to AppendUtf8; those from
// 0x80 up become two bytes. Stops at a zero byte or after the given count.
std::string Latin1ToUtf8(const BYTE* data, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes && data[i] != 0; ++i) AppendUtf8(out, data[i]);
  return out;
}
