/*
 * Checks lines, frames, fills, focus rectangles, monochrome output and contexts that draw onto a
 * caller's surface. Most checks fill a canvas with a known colour, draw, then look at chosen
 * corner pixels and use CountNot to show that nothing else changed. Where drawing twice must
 * cancel out, a copy of the surface taken beforehand is the reference.
 */
#include <gtest/gtest.h>

#include "tests/platform/gdi/canvas.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

int CountNot(const Canvas& c, std::uint32_t pixel) {
  int n = 0;
  for (std::uint32_t p : c.surface().pixels) n += p != pixel;
  return n;
}

}  // namespace

TEST(Drawing, LinesExcludeTheirEndPointAndNotTwiceRestores) {
  Canvas c(8, 8);
  c.Fill(kWhite);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  MoveToEx(c.dc(), 1, 1, nullptr);
  // Covers x = 1 to 5 and stops short of 6, which gives the count of 5 below.
  LineTo(c.dc(), 6, 1);
  EXPECT_EQ(c.at(1, 1), 0xFFFF0000u);
  EXPECT_EQ(c.at(5, 1), 0xFFFF0000u);
  EXPECT_EQ(c.at(6, 1), kWhite);
  EXPECT_EQ(CountNot(c, kWhite), 5);

  Canvas before(8, 8);
  before.surface() = c.surface();
  // R2_NOT inverts what is there and ignores the red pen, so a second pass undoes the first. The
  // diagonal also crosses the red pixel at (1, 1), so more than white has to come back.
  SetROP2(c.dc(), R2_NOT);
  for (int pass = 0; pass < 2; ++pass) {
    MoveToEx(c.dc(), 0, 0, nullptr);
    LineTo(c.dc(), 7, 7);
    if (pass == 0) {
      EXPECT_EQ(c.at(3, 3), kBlack);
    }
  }
  EXPECT_EQ(c.surface().pixels, before.surface().pixels);
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

TEST(Drawing, FramesFillsAndThreeDRectangles) {
  Canvas c(6, 5);
  c.Fill(kWhite);
  RECT r{0, 0, 6, 5};
  Draw3dRect(c.dc(), &r, RGB(255, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.at(4, 0), 0xFFFF0000u);
  EXPECT_EQ(c.at(5, 0), 0xFF0000FFu);  // top-right corner belongs to the right edge
  EXPECT_EQ(c.at(0, 4), 0xFF0000FFu);  // bottom-left corner belongs to the bottom edge
  EXPECT_EQ(c.at(0, 3), 0xFFFF0000u);
  EXPECT_EQ(c.at(2, 2), kWhite);

  c.Fill(kWhite);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  // The rectangle is 4 x 3, so it has 12 pixels: 10 on the frame and 2 within it.
  RECT inner{1, 1, 5, 4};
  FrameRect(c.dc(), &inner, green);
  EXPECT_EQ(c.at(1, 1), 0xFF00FF00u);
  EXPECT_EQ(c.at(4, 3), 0xFF00FF00u);
  EXPECT_EQ(c.at(2, 2), kWhite);
  EXPECT_EQ(CountNot(c, kWhite), 10);
  // The null brush paints nothing, so the middle stays white until the green fill below.
  FillRect(c.dc(), &inner, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_EQ(c.at(2, 2), kWhite);
  FillRect(c.dc(), &inner, green);
  EXPECT_EQ(CountNot(c, kWhite), 12);
  DeleteObject(green);
}

TEST(Drawing, FocusRectangleDrawnTwiceRestores) {
  Canvas c(9, 7);
  // The pattern puts two colours under the outline, so restoring by painting one fixed colour
  // would fail.
  c.Checkerboard(0xFF336699u, 0xFFCC9966u, 2);
  Canvas before(9, 7);
  before.surface() = c.surface();
  RECT r{1, 1, 8, 6};
  DrawFocusRect(c.dc(), &r);
  EXPECT_NE(c.surface().pixels, before.surface().pixels);
  EXPECT_EQ(c.at(4, 3), before.at(4, 3));
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.surface().pixels, before.surface().pixels);
}

TEST(Drawing, MonochromeTargetsTakeTheNearerOfBlackAndWhite) {
  Canvas mono(2, 1, true);
  // SetPixel returns the colour actually stored. All three channels here are above the middle of
  // the range, and all three below it in the next call, so weighting the channels differently
  // would not alter either result.
  EXPECT_EQ(SetPixel(mono.dc(), 0, 0, RGB(200, 220, 180)), RGB(255, 255, 255));
  EXPECT_EQ(SetPixel(mono.dc(), 1, 0, RGB(90, 20, 100)), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono.dc(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetDeviceCaps(mono.dc(), BITSPIXEL), 1);
}

TEST(Drawing, SurfaceContextsDrawAtTheirOriginWithinTheirBounds) {
  PixelSurface window(10, 10, kWhite);
  HDC dc = CreateSurfaceDC(&window);
  // Drawing coordinates are offset by this origin, while the bounds that follow are in the
  // surface's own coordinates. Context point (0, 0) is therefore window pixel (3, 2), the first
  // one inside the bounds.
  SetSurfaceOrigin(dc, 3, 2);
  RECT bounds{3, 2, 7, 6};
  SetSurfaceBounds(dc, &bounds);
  RECT all{-5, -5, 50, 50};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &all, black);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(window.row(y)[x], PtInRect(&bounds, POINT{x, y}) ? kBlack : kWhite) << x << "," << y;
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  RECT box;
  GetClipBox(dc, &box);
  // The clip box comes back in context coordinates: 7 - 3 = 4 and 6 - 2 = 4.
  EXPECT_TRUE(EqualRect(&box, std::data({RECT{0, 0, 4, 4}})));
  DeleteDC(dc);
}
