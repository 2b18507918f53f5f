#include "platform/gdi/metafile_canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/drawing.h"
#include "platform/gdi/text.h"

namespace {

// Mapped coordinates are held to this range, so that hostile extents cannot
// overflow the integer calls below; the clip keeps the work to the target.
constexpr double kCoordinateLimit = 1e7;
constexpr int kMinEllipsePoints = 16;
constexpr int kMaxEllipsePoints = 720;
constexpr double kPi = 3.14159265358979323846;

double Clamp(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

int Round(double v) { return static_cast<int>(std::lround(Clamp(v))); }

// Millimetres per logical unit of the fixed mapping modes.
double MillimetresPerUnit(int mode) {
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
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const CanvasPoint start = a;
  a = {start.x + t0 * dx, start.y + t0 * dy};
  b = {start.x + t1 * dx, start.y + t1 * dy};
  return true;
}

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
  if (!hdc_ || GetClipBox(hdc_, &box) == ERROR) return;
  clip_ = box;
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
  if (cx != 0 && cy != 0) state_.windowExt = {double(cx), double(cy)};
}
void MetafileCanvas::SetViewportOrg(LONG x, LONG y) { state_.viewportOrg = {double(x), double(y)}; }
void MetafileCanvas::SetViewportExt(LONG cx, LONG cy) {
  if (cx != 0 && cy != 0) state_.viewportExt = {double(cx), double(cy)};
}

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
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
    page = {lx * sx, ly * sy};
  } else if (double mm = MillimetresPerUnit(s.mapMode); mm > 0) {
    page = {lx * mm * pixelsPerMm_.x, -ly * mm * pixelsPerMm_.y};
  } else {
    page = {lx, ly};
  }
  page.x += s.viewportOrg.x;
  page.y += s.viewportOrg.y;
  return {Clamp(target_.left + (page.x - frameOrigin_.x) * targetW / frameSize_.x),
          Clamp(target_.top + (page.y - frameOrigin_.y) * targetH / frameSize_.y)};
}

double MetafileCanvas::Scale() const {
  const CanvasPoint o = Map(0, 0), x = Map(1000, 0), y = Map(0, 1000);
  return (std::abs(x.x - o.x) + std::abs(y.y - o.y)) / 2000;
}

// ---- objects

void MetafileCanvas::SetObjectCount(std::size_t count) { objects_.assign(count, MetaObject{}); }

void MetafileCanvas::PutObject(std::size_t slot, const MetaObject& object) {
  if (slot < objects_.size()) objects_[slot] = object;
}

void MetafileCanvas::AddObject(const MetaObject& object) {
  for (MetaObject& o : objects_)
    if (o.kind == MetaObject::Kind::Empty) {
      o = object;
      return;
    }
}

void MetafileCanvas::Select(const MetaObject& object) {
  switch (object.kind) {
    case MetaObject::Kind::Pen: state_.pen = object; break;
    case MetaObject::Kind::Brush: state_.brush = object; break;
    case MetaObject::Kind::Font: state_.font = object; break;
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
  const long long depth = static_cast<long long>(saved_.size());
  const long long keep = which < 0 ? depth + which : static_cast<long long>(which) - 1;
  if (keep < 0 || keep >= depth) return;
  state_ = saved_[static_cast<std::size_t>(keep)];
  saved_.resize(static_cast<std::size_t>(keep));
}

// ---- drawing

void MetafileCanvas::FillPolygon(const std::vector<CanvasPoint>& points, COLORREF color) {
  FillShapes({points}, color);
}

// Pixels whose centres lie inside any of the shapes (each filled alternately),
// one span of merged intervals at a time.
void MetafileCanvas::FillShapes(const std::vector<std::vector<CanvasPoint>>& shapes,
                                COLORREF color) {
  struct Extent {
    double top, bottom;
  };
  std::vector<Extent> extents;
  extents.reserve(shapes.size());
  double minY = kCoordinateLimit, maxY = -kCoordinateLimit;
  for (const auto& shape : shapes) {
    Extent e{kCoordinateLimit, -kCoordinateLimit};
    for (const CanvasPoint& p : shape) {
      e.top = std::min(e.top, p.y);
      e.bottom = std::max(e.bottom, p.y);
    }
    if (shape.size() < 3) e = {1, 0};
    extents.push_back(e);
    minY = std::min(minY, e.top);
    maxY = std::max(maxY, e.bottom);
  }
  const int firstRow = std::max<int>(clip_.top, static_cast<int>(std::floor(minY)));
  const int lastRow = std::min<int>(clip_.bottom, static_cast<int>(std::ceil(maxY)));
  if (firstRow >= lastRow) return;
  // Shapes in the order of their tops; those the row has reached stay active
  // until the rows pass their bottoms.
  std::vector<std::size_t> order(shapes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return extents[a].top < extents[b].top; });
  std::size_t next = 0;
  std::vector<std::size_t> active;
  HBRUSH brush = CreateSolidBrush(color);
  std::vector<double> crossings;
  std::vector<std::pair<int, int>> spans;
  for (int row = firstRow; row < lastRow; ++row) {
    const double y = row + 0.5;
    while (next < order.size() && extents[order[next]].top <= y) active.push_back(order[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](std::size_t s) { return extents[s].bottom < y; }),
                 active.end());
    spans.clear();
    for (std::size_t s : active) {
      const auto& points = shapes[s];
      crossings.clear();
      for (std::size_t i = 0; i < points.size(); ++i) {
        const CanvasPoint& a = points[i];
        const CanvasPoint& b = points[(i + 1) % points.size()];
        if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
          crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int left = std::max<int>(clip_.left, static_cast<int>(std::ceil(crossings[i] - 0.5)));
        const int right =
            std::min<int>(clip_.right, static_cast<int>(std::ceil(crossings[i + 1] - 0.5)));
        if (left < right) spans.emplace_back(left, right);
      }
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 0; i < spans.size();) {
      int left = spans[i].first, right = spans[i].second;
      for (++i; i < spans.size() && spans[i].first <= right; ++i)
        right = std::max(right, spans[i].second);
      RECT span{left, row, right, row + 1};
      FillRect(hdc_, &span, brush);
    }
  }
  ::DeleteObject(brush);
}

void MetafileCanvas::Stroke(const std::vector<CanvasPoint>& points, bool closed) {
  const MetaObject& pen = state_.pen;
  if (pen.penStyle == PS_NULL || points.size() < 2) return;
  const double width = std::clamp(pen.penWidth * Scale(), 1.0, kCoordinateLimit);
  const std::size_t segments = closed ? points.size() : points.size() - 1;
  if (std::lround(width) <= 1) {
    HPEN devicePen = CreatePen(pen.penStyle & 0xF, 1, pen.color);
    HGDIOBJ old = ::SelectObject(hdc_, devicePen);
    for (std::size_t i = 0; i < segments; ++i) {
      CanvasPoint a = points[i], b = points[(i + 1) % points.size()];
      if (!ClipSegment(a, b, clip_.left - 2, clip_.top - 2, clip_.right + 2, clip_.bottom + 2))
        continue;
      MoveToEx(hdc_, Round(a.x), Round(a.y), nullptr);
      ::LineTo(hdc_, Round(b.x), Round(b.y));
    }
    ::SelectObject(hdc_, old);
    ::DeleteObject(devicePen);
    return;
  }
  // Wide pens are filled bands, with a square at every joint, so that their
  // cost follows the area they cover.
  const double half = width / 2;
  std::vector<std::vector<CanvasPoint>> bands;
  for (std::size_t i = 0; i < segments; ++i) {
    CanvasPoint a = points[i], b = points[(i + 1) % points.size()];
    if (!ClipSegment(a, b, clip_.left - width, clip_.top - width, clip_.right + width,
                     clip_.bottom + width))
      continue;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length > 0) {
      const double nx = -(b.y - a.y) / length * half, ny = (b.x - a.x) / length * half;
      bands.push_back({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny},
                       {a.x - nx, a.y - ny}});
    }
    bands.push_back({{b.x - half, b.y - half}, {b.x + half, b.y - half}, {b.x + half, b.y + half},
                     {b.x - half, b.y + half}});
  }
  FillShapes(bands, pen.color);
}

void MetafileCanvas::Shape(const std::vector<CanvasPoint>& outline) {
  if (state_.brush.brushStyle != BS_NULL) FillPolygon(outline, state_.brush.color);
  Stroke(outline, true);
}

void MetafileCanvas::MoveTo(LONG x, LONG y) { state_.position = POINT{x, y}; }

void MetafileCanvas::LineTo(LONG x, LONG y) {
  Stroke({Map(state_.position.x, state_.position.y), Map(x, y)}, false);
  state_.position = POINT{x, y};
}

std::vector<CanvasPoint> MetafileCanvas::MapAll(const std::vector<POINT>& points) const {
  std::vector<CanvasPoint> mapped;
  mapped.reserve(points.size());
  for (const POINT& p : points) mapped.push_back(Map(p.x, p.y));
  return mapped;
}

void MetafileCanvas::Polyline(const std::vector<POINT>& points) { Stroke(MapAll(points), false); }

void MetafileCanvas::Polygon(const std::vector<POINT>& points) { Shape(MapAll(points)); }

// The outline runs through the last pixel inside right and bottom, as the
// fill does.
void MetafileCanvas::Rectangle(LONG left, LONG top, LONG right, LONG bottom) {
  CanvasPoint a = Map(left, top), b = Map(right, bottom);
  const double x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
  const double y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
  if (state_.brush.brushStyle != BS_NULL)
    FillPolygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, state_.brush.color);
  Stroke({{x0, y0}, {x1 - 1, y0}, {x1 - 1, y1 - 1}, {x0, y1 - 1}}, true);
}

void MetafileCanvas::Ellipse(LONG left, LONG top, LONG right, LONG bottom) {
  CanvasPoint a = Map(left, top), b = Map(right, bottom);
  const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  const double rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
  const int count = std::clamp(static_cast<int>(2 * (rx + ry)), kMinEllipsePoints, kMaxEllipsePoints);
  std::vector<CanvasPoint> outline;
  outline.reserve(count);
  for (int i = 0; i < count; ++i) {
    const double t = 2 * kPi * i / count;
    outline.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
  Shape(outline);
}

void MetafileCanvas::Text(LONG x, LONG y, const std::string& text, const RECT* opaque) {
  LOGFONT font = state_.font.font;
  const double height = std::min(std::abs(double(font.lfHeight)) * Scale(), 4000.0);
  font.lfHeight = -static_cast<LONG>(height < 0.5 ? 12 : std::max(1L, std::lround(height)));
  font.lfWidth = 0;
  HFONT deviceFont = CreateFontIndirect(&font);
  HGDIOBJ oldFont = ::SelectObject(hdc_, deviceFont);
  const COLORREF oldText = ::SetTextColor(hdc_, state_.textColor);
  const COLORREF oldBk = ::SetBkColor(hdc_, state_.bkColor);
  const int oldMode = ::SetBkMode(hdc_, state_.bkMode);

  const bool fromCurrent = state_.textAlign & TA_UPDATECP;
  const CanvasPoint at = fromCurrent ? Map(state_.position.x, state_.position.y) : Map(x, y);
  int dx = Round(at.x), dy = Round(at.y);
  TEXTMETRIC metrics;
  SIZE extent;
  const bool measured = GetTextMetrics(hdc_, &metrics) &&
                        GetTextExtentPoint32(hdc_, text.data(), static_cast<int>(text.size()), &extent);
  if (measured) {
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
  if (!Has(offset, 2)) {
    short_ = true;
    return 0;
  }
  return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
}

std::uint32_t RecordReader::U32(std::size_t offset) {
  if (!Has(offset, 4)) {
    short_ = true;
    return 0;
  }
  return static_cast<std::uint32_t>(U16(offset)) | (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
}

const BYTE* RecordReader::Bytes(std::size_t offset, std::size_t bytes) {
  if (!Has(offset, bytes)) {
    short_ = true;
    return nullptr;
  }
  return data_ + offset;
}

namespace {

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

std::string Utf16ToUtf8(const BYTE* data, std::size_t units) {
  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t c = data[2 * i] | (data[2 * i + 1] << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      std::uint32_t low = data[2 * i + 2] | (data[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c == 0) break;
    AppendUtf8(out, c);
  }
  return out;
}

std::string Latin1ToUtf8(const BYTE* data, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes && data[i] != 0; ++i) AppendUtf8(out, data[i]);
  return out;
}
