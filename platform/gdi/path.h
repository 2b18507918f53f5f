// Outlines in device pixels and what is made of them: the path a metafile
// records between BeginPath and EndPath, Bézier curves flattened into lines,
// and the pixel rows that filled outlines cover.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_types.h"

struct CanvasPoint {
  double x = 0;
  double y = 0;
};

using Outline = std::vector<CanvasPoint>;
// Outlines filled together by one fill mode (the holes of a letter, say).
using Area = std::vector<Outline>;

struct Figure {
  Outline points;
  bool closed = false;
};

// Appends the cubic Bézier curve from `from` (not appended) through the two
// control points to `to` as the ends of lines about a pixel long, at most
// kMaxBezierSteps of them and no more than `budget` (which is reduced by
// what is used): past the budget, and where the control points lie wholly
// outside `visible`, the curve is its chord, which lies inside them too.
constexpr int kMaxBezierSteps = 1024;
void FlattenBezier(CanvasPoint from, CanvasPoint c1, CanvasPoint c2, CanvasPoint to, const RECT& visible,
                   std::size_t& budget, Outline& out);

// The figures recorded while a path is open; lines continue the last figure
// unless a move or a closed figure came between.
class PathBuilder {
 public:
  void Begin();
  void End() { recording_ = false; }
  void Abort();
  bool Recording() const { return recording_; }
  void MoveTo(CanvasPoint p);
  // A line from the current point (`from` when no figure is open) to `to`.
  void LineTo(CanvasPoint from, CanvasPoint to);
  void CloseFigure();
  // A whole figure of its own (rectangles, ellipses, polygons).
  void AddFigure(Outline points, bool closed);
  // The figures, taken out of the path.
  std::vector<Figure> Take();

 private:
  bool recording_ = false;
  bool figureOpen_ = false;
  std::vector<Figure> figures_;
};

// The spans of each pixel row, in [first, last) of columns, that lie inside
// any of the areas: pixels whose centres are inside, by the fill mode
// (ALTERNATE or WINDING) of each area. Rows run from limit.top to
// limit.bottom within the areas' extent; rows without spans are skipped.
using SpanRow = std::vector<std::pair<int, int>>;
void ScanAreas(const std::vector<Area>& areas, int fillMode, const RECT& limit,
               const std::function<void(int row, const SpanRow& spans)>& visit);
