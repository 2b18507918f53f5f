#include "platform/gdi/path.h"

#include <algorithm>
#include <cmath>

namespace {

double Distance(CanvasPoint a, CanvasPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

struct Crossing {
  double x;
  int direction;  // +1 downwards, -1 upwards
};

struct Extent {
  double top, bottom;
};

Extent ExtentOf(const Area& area) {
  Extent e{1, 0};
  bool any = false;
  for (const Outline& outline : area) {
    if (outline.size() < 3) continue;
    for (const CanvasPoint& p : outline) {
      if (!any) e = {p.y, p.y};
      any = true;
      e.top = std::min(e.top, p.y);
      e.bottom = std::max(e.bottom, p.y);
    }
  }
  return e;
}

// The spans of one area on the row whose centre is at y.
void AreaSpans(const Area& area, double y, int fillMode, const RECT& limit, std::vector<Crossing>& crossings,
               SpanRow& spans) {
  crossings.clear();
  for (const Outline& points : area) {
    if (points.size() < 3) continue;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const CanvasPoint& a = points[i];
      const CanvasPoint& b = points[(i + 1) % points.size()];
      if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
        crossings.push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), a.y < b.y ? 1 : -1});
    }
  }
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
  int winding = 0;
  for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
    winding += fillMode == WINDING ? crossings[i].direction : 1;
    const bool inside = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
    if (!inside) continue;
    const int left = std::max<int>(limit.left, static_cast<int>(std::ceil(crossings[i].x - 0.5)));
    const int right = std::min<int>(limit.right, static_cast<int>(std::ceil(crossings[i + 1].x - 0.5)));
    if (left < right) spans.emplace_back(left, right);
  }
}

}  // namespace

// Steps follow the length of the control polygon, so that each line is
// about a pixel long.
void FlattenBezier(CanvasPoint from, CanvasPoint c1, CanvasPoint c2, CanvasPoint to, const RECT& visible,
                   std::size_t& budget, Outline& out) {
  const double length = Distance(from, c1) + Distance(c1, c2) + Distance(c2, to);
  int steps = std::isfinite(length) ? std::clamp(static_cast<int>(length), 1, kMaxBezierSteps) : 1;
  const auto [left, right] = std::minmax({from.x, c1.x, c2.x, to.x});
  const auto [top, bottom] = std::minmax({from.y, c1.y, c2.y, to.y});
  if (right < visible.left || left > visible.right || bottom < visible.top || top > visible.bottom ||
      static_cast<std::size_t>(steps) > budget)
    steps = 1;
  budget -= std::min<std::size_t>(budget, steps);
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * from.x + b * c1.x + c * c2.x + d * to.x, a * from.y + b * c1.y + c * c2.y + d * to.y});
  }
}

void PathBuilder::Begin() {
  Abort();
  recording_ = true;
}

void PathBuilder::Abort() {
  recording_ = false;
  figureOpen_ = false;
  figures_.clear();
}

void PathBuilder::MoveTo(CanvasPoint p) {
  figures_.push_back(Figure{{p}, false});
  figureOpen_ = true;
}

void PathBuilder::LineTo(CanvasPoint from, CanvasPoint to) {
  if (!figureOpen_) MoveTo(from);
  figures_.back().points.push_back(to);
}

void PathBuilder::CloseFigure() {
  if (!figureOpen_) return;
  figures_.back().closed = true;
  figureOpen_ = false;
}

void PathBuilder::AddFigure(Outline points, bool closed) {
  figures_.push_back(Figure{std::move(points), closed});
  figureOpen_ = false;
}

std::vector<Figure> PathBuilder::Take() {
  figureOpen_ = false;
  return std::exchange(figures_, {});
}

// Areas are taken in the order of their tops; those the row has reached stay
// active until the rows pass their bottoms, so that many small areas (the
// bands of a wide pen) cost what each covers.
void ScanAreas(const std::vector<Area>& areas, int fillMode, const RECT& limit,
               const std::function<void(int row, const SpanRow& spans)>& visit) {
  std::vector<Extent> extents;
  extents.reserve(areas.size());
  double minY = 0, maxY = 0;
  bool any = false;
  for (const Area& area : areas) {
    extents.push_back(ExtentOf(area));
    const Extent& e = extents.back();
    if (e.top > e.bottom) continue;
    minY = any ? std::min(minY, e.top) : e.top;
    maxY = any ? std::max(maxY, e.bottom) : e.bottom;
    any = true;
  }
  if (!any) return;
  const int firstRow = static_cast<int>(std::max<double>(limit.top, std::floor(minY)));
  const int lastRow = static_cast<int>(std::min<double>(limit.bottom, std::ceil(maxY)));
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (extents[i].top <= extents[i].bottom) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return extents[a].top < extents[b].top; });
  std::size_t next = 0;
  std::vector<std::size_t> active;
  std::vector<Crossing> crossings;
  SpanRow spans, merged;
  for (int row = firstRow; row < lastRow; ++row) {
    const double y = row + 0.5;
    while (next < order.size() && extents[order[next]].top <= y) active.push_back(order[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t a) { return extents[a].bottom < y; }),
                 active.end());
    spans.clear();
    for (std::size_t a : active) AreaSpans(areas[a], y, fillMode, limit, crossings, spans);
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end());
    merged.clear();
    for (const auto& s : spans) {
      if (!merged.empty() && s.first <= merged.back().second) merged.back().second = std::max(merged.back().second, s.second);
      else merged.push_back(s);
    }
    visit(row, merged);
  }
}
