#include "platform/gdi/path.h"

#include <algorithm>
#include <cmath>

namespace {

double Distance(CanvasPoint a, CanvasPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

struct Crossing {
  double x;
  int direction;  // +1 downwards, -1 upwards
};

// An edge that is not level, top to bottom; the rows whose centres lie in
// [top, bottom) cross it.
struct Edge {
  double top, bottom, xAtTop, slope;
  int direction;
};

// The edges of an area by their tops, and those the current row crosses.
struct AreaEdges {
  std::vector<Edge> edges;
  std::size_t next = 0;
  std::vector<const Edge*> active;
};

AreaEdges EdgesOf(const Area& area) {
  AreaEdges out;
  for (const Outline& points : area) {
    if (points.size() < 3) continue;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const CanvasPoint& a = points[i];
      const CanvasPoint& b = points[(i + 1) % points.size()];
      if (a.y == b.y) continue;
      const CanvasPoint& top = a.y < b.y ? a : b;
      const CanvasPoint& bottom = a.y < b.y ? b : a;
      out.edges.push_back({top.y, bottom.y, top.x, (bottom.x - top.x) / (bottom.y - top.y), a.y < b.y ? 1 : -1});
    }
  }
  std::sort(out.edges.begin(), out.edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
  return out;
}

// The spans of one area on the row whose centre is at y; the rows come in
// order, so edges join the active ones as the rows reach them.
void AreaSpans(AreaEdges& area, double y, int fillMode, const RECT& limit, std::vector<Crossing>& crossings,
               SpanRow& spans) {
  while (area.next < area.edges.size() && area.edges[area.next].top <= y) area.active.push_back(&area.edges[area.next++]);
  area.active.erase(std::remove_if(area.active.begin(), area.active.end(), [&](const Edge* e) { return e->bottom <= y; }),
                    area.active.end());
  crossings.clear();
  for (const Edge* e : area.active) crossings.push_back({e->xAtTop + (y - e->top) * e->slope, e->direction});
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
// bands of a wide pen) cost what each covers, and within an area only the
// edges a row crosses are looked at.
void ScanAreas(const std::vector<Area>& areas, int fillMode, const RECT& limit,
               const std::function<void(int row, const SpanRow& spans)>& visit) {
  std::vector<AreaEdges> edges;
  edges.reserve(areas.size());
  std::vector<double> bottoms;
  std::vector<std::size_t> order;
  double minY = 0, maxY = 0;
  for (const Area& area : areas) {
    edges.push_back(EdgesOf(area));
    const std::vector<Edge>& e = edges.back().edges;
    double bottom = e.empty() ? 0 : e.front().bottom;
    for (const Edge& edge : e) bottom = std::max(bottom, edge.bottom);
    bottoms.push_back(bottom);
    if (e.empty()) continue;
    minY = order.empty() ? e.front().top : std::min(minY, e.front().top);
    maxY = order.empty() ? bottom : std::max(maxY, bottom);
    order.push_back(edges.size() - 1);
  }
  if (order.empty()) return;
  const int firstRow = static_cast<int>(std::max<double>(limit.top, std::floor(minY)));
  const int lastRow = static_cast<int>(std::min<double>(limit.bottom, std::ceil(maxY)));
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return edges[a].edges.front().top < edges[b].edges.front().top; });
  std::size_t next = 0;
  std::vector<std::size_t> active;
  std::vector<Crossing> crossings;
  SpanRow spans, merged;
  for (int row = firstRow; row < lastRow; ++row) {
    const double y = row + 0.5;
    while (next < order.size() && edges[order[next]].edges.front().top <= y) active.push_back(order[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t a) { return bottoms[a] <= y; }),
                 active.end());
    spans.clear();
    for (std::size_t a : active) AreaSpans(edges[a], y, fillMode, limit, crossings, spans);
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
