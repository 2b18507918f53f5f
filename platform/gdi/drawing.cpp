/*
 * Draws fills, frames, lines and single pixels onto the surface behind a context. Drawing code
 * opens a SurfaceAccess, turns logical coordinates into surface ones, narrows the access with
 * Limit and writes colours converted by TargetPixel. Rectangle fills all end in FillWith, while
 * lines are walked point by point. Lines share the context's pen position, which MoveToEx and
 * LineTo change and Polyline restores.
 */
#include "platform/gdi/drawing.h"

#include "platform/gdi/raster.h"

namespace {

// Returns 0 only when the context or brush is missing; having nothing to paint, as with a null
// brush or a rectangle clipped away, counts as success.
int FillWith(HDC hdc, const RECT& rect, HBRUSH brush, int rop2) {
  if (!hdc || !brush) return 0;
  if (brush->style == BS_NULL) return 1;
  SurfaceAccess target(hdc, PixelUse::Write);
  if (!target.usable()) return 1;
  RECT r = target.ToClippedSurface(rect);
  if (IsRectEmpty(&r)) return 1;
  target.Limit(r);
  FillSurfaceRect(target, r, TargetPixel(target, brush->color), rop2);
  return 1;
}

void FillColour(HDC hdc, const RECT& rect, COLORREF color) {
  // The brush lives on the stack and is never selected, so the context's own brush stays in place.
  // The mask keeps the three colour bytes.
  Brush brush(BS_SOLID, color & 0xFFFFFF);
  FillWith(hdc, rect, &brush, R2_COPYPEN);
}

// Calls visit(x, y) for the points a pen of the context's width covers at
// (x, y).
template <typename Visit>
void PenFootprint(const Pen& pen, int x, int y, Visit visit) {
  if (pen.width <= 1) {
    visit(x, y);
    return;
  }
  // An even width puts the extra pixel right and below: width 3 covers x - 1 to x + 1, width 4
  // covers x - 1 to x + 2.
  int before = (pen.width - 1) / 2;
  for (int dy = 0; dy < pen.width; ++dy)
    for (int dx = 0; dx < pen.width; ++dx) visit(x - before + dx, y - before + dy);
}

// step counts the line's points from 0. Dots alternate on and off; dashes draw 18 points and skip
// 6.
bool PenDrawsAt(const Pen& pen, int step) {
  switch (pen.style) {
    case PS_NULL: return false;
    case PS_DOT: return step % 2 == 0;
    case PS_DASH: return step % 24 < 18;
  }
  return true;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  return rect ? FillWith(hdc, *rect, brush, R2_COPYPEN) : 0;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!hdc || !rect || !brush) return 0;
  const RECT& r = *rect;
  if (IsRectEmpty(&r)) return 1;
  // The strips overlap at the corners, which is harmless because R2_COPYPEN just stores the same
  // colour again.
  FillWith(hdc, RECT{r.left, r.top, r.right, r.top + 1}, brush, R2_COPYPEN);
  FillWith(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush, R2_COPYPEN);
  FillWith(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, brush, R2_COPYPEN);
  FillWith(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, brush, R2_COPYPEN);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  // R2_NOT inverts what is there and takes nothing from the brush, but FillWith refuses a null
  // one.
  Brush black(BS_SOLID, 0);
  return FillWith(hdc, *rect, &black, R2_NOT) ? TRUE : FALSE;
}

void FillSolidRect(HDC hdc, const RECT* rect, COLORREF color) {
  if (rect) FillColour(hdc, *rect, color);
}

void FillSolidRect(HDC hdc, int x, int y, int width, int height, COLORREF color) {
  FillColour(hdc, RECT{x, y, x + width, y + height}, color);
}

void Draw3dRect(HDC hdc, const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  if (!rect) return;
  int x = rect->left, y = rect->top, cx = rect->right - rect->left, cy = rect->bottom - rect->top;
  // The top strip stops one pixel short so that the right strip owns the corner: with cx = 10 it
  // covers x to x + 8, and the right strip is at x + 9.
  FillSolidRect(hdc, x, y, cx - 1, 1, topLeft);
  FillSolidRect(hdc, x, y, 1, cy - 1, topLeft);
  FillSolidRect(hdc, x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(hdc, x, y + cy - 1, cx, 1, bottomRight);
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!hdc || !rect) return FALSE;
  SurfaceAccess target(hdc, PixelUse::Write);
  if (!target.usable() || IsRectEmpty(rect)) return TRUE;
  RECT r = *rect;
  OffsetRect(&r, target.origin.x, target.origin.y);
  target.Limit(r);
  auto invert = [&](int x, int y) {
    // The pattern is tied to surface coordinates, not to the rectangle's corner, so a second call
    // with the same rectangle and origin hits the same pixels.
    if ((x + y) % 2 == 0) PutSurfacePixel(target, x, y, 0, R2_NOT);
  };
  for (int x = r.left; x < r.right; ++x) {
    invert(x, r.top);
    // In a rectangle one pixel high both edges are the same row, and inverting it twice would
    // cancel out.
    if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
  }
  // The corners belong to the loop above, so the sides start one row in; otherwise corners would
  // be inverted twice.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invert(r.left, y);
    if (r.right - 1 > r.left) invert(r.right - 1, y);
  }
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  if (!hdc) return FALSE;
  if (previous) *previous = hdc->penPosition;
  hdc->penPosition = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  if (!hdc || !hdc->pen) return FALSE;
  POINT from = hdc->penPosition;
  // The position moves before the early returns below, so a PS_NULL pen or an unusable surface
  // still advances it.
  hdc->penPosition = POINT{x, y};
  const Pen& pen = *hdc->pen;
  if (pen.style == PS_NULL) return TRUE;
  SurfaceAccess target(hdc, PixelUse::Write);
  if (!target.usable()) return TRUE;
  int reach = pen.width;
  // Widening by the full pen width covers the footprint on each side, and the extra 1 makes the
  // far edges exclusive. From (0, 0) to (10, 0) at width 1 the box is (-1, -1, 12, 2).
  RECT box{std::min(from.x, x) - reach, std::min(from.y, y) - reach, std::max(from.x, x) + reach + 1,
           std::max(from.y, y) + reach + 1};
  OffsetRect(&box, target.origin.x, target.origin.y);
  target.Limit(box);
  std::uint32_t pixel = TargetPixel(target, pen.color);
  // Starts afresh on each call, so a dash pattern restarts at every Polyline segment.
  int step = 0;
  ForEachLinePoint(from.x, from.y, x, y, [&](int px, int py) {
    // Skipped points are counted too; otherwise the pattern would stall in its first gap.
    if (PenDrawsAt(pen, step++)) {
      PenFootprint(pen, px + target.origin.x, py + target.origin.y,
                   [&](int sx, int sy) { PutSurfacePixel(target, sx, sy, pixel, hdc->rop2); });
    }
  });
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!hdc || !points || count < 2) return FALSE;
  // LineTo works through the context's pen position, so the caller's value is put back at the end.
  POINT saved = hdc->penPosition;
  MoveToEx(hdc, points[0].x, points[0].y, nullptr);
  for (int i = 1; i < count; ++i) LineTo(hdc, points[i].x, points[i].y);
  hdc->penPosition = saved;
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  SurfaceAccess target(hdc, PixelUse::Write);
  int sx = x + target.origin.x, sy = y + target.origin.y;
  target.Limit(RECT{sx, sy, sx + 1, sy + 1});
  // The clip test comes before at(), so no address is formed for a point outside the clip.
  if (!target.usable() || !PtInRect(&target.clip, POINT{sx, sy})) return CLR_INVALID;
  // The return value is the colour as stored, which can differ from the one asked for. The pixel
  // is written directly, without rop2.
  std::uint32_t pixel = TargetPixel(target, color);
  *target.at(sx, sy) = pixel;
  return ColorRefOf(pixel);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  if (!hdc) return CLR_INVALID;
  SurfaceAccess source(hdc, PixelUse::Read);
  int sx = x + source.origin.x, sy = y + source.origin.y;
  source.Limit(RECT{sx, sy, sx + 1, sy + 1});
  // A point outside the clip gives CLR_INVALID, even if the surface has a pixel there.
  if (!source.usable() || !PtInRect(&source.clip, POINT{sx, sy})) return CLR_INVALID;
  return ColorRefOf(*source.at(sx, sy));
}
