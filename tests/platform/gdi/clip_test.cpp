/*
 * Checks that a clip region confines drawing, and that regions combine, move and answer hit tests
 * as expected. AllCalls supplies named drawing functions; the first test runs each on a fresh
 * white canvas under the same clip and compares pixels on both sides of its edge. The later tests
 * use regions directly, first as the clip of a context and then on their own. Rectangles are
 * half-open throughout: left and top edges are inside, right and bottom edges are outside.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gdi/icons.h"
#include "tests/platform/gdi/canvas.h"

namespace {

// The name labels a failure through SCOPED_TRACE; the function receives the context that already
// has the clip set.
struct DrawCall {
  const char* name;
  std::function<void(HDC)> draw;
};

// Every drawing call, each reaching both inside and outside the clip.
std::vector<DrawCall> AllCalls(Canvas& source, const std::vector<BYTE>& dibBits, const BITMAPINFO& bmi,
                               HICON icon) {
  // Some entries hold references to source, dibBits and bmi, so those must outlive the returned
  // list. The icon is captured as a handle and must not be destroyed before the last call has run.
  return {
      {"FillRect", [](HDC dc) { RECT r{-5, -5, 30, 30}; FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }},
      {"FrameRect", [](HDC dc) { RECT r{7, 7, 15, 15}; FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }},
      {"FillSolidRect", [](HDC dc) { FillSolidRect(dc, 0, 0, 20, 20, RGB(1, 2, 3)); }},
      {"Draw3dRect", [](HDC dc) { RECT r{7, 7, 15, 15}; Draw3dRect(dc, &r, RGB(1, 2, 3), RGB(4, 5, 6)); }},
      {"DrawFocusRect", [](HDC dc) { RECT r{7, 7, 15, 15}; DrawFocusRect(dc, &r); }},
      {"InvertRect", [](HDC dc) { RECT r{0, 0, 20, 20}; InvertRect(dc, &r); }},
      {"LineTo", [](HDC dc) { MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 20, 20); MoveToEx(dc, 0, 10, nullptr); LineTo(dc, 20, 10); }},
      {"SetPixel", [](HDC dc) { for (int i = 0; i < 20; ++i) SetPixel(dc, i, 9, RGB(9, 9, 9)); }},
      {"PatBlt", [](HDC dc) { PatBlt(dc, 0, 0, 20, 20, BLACKNESS); }},
      {"BitBlt", [&source](HDC dc) { BitBlt(dc, 0, 0, 20, 20, source.dc(), 0, 0, SRCCOPY); }},
      {"StretchBlt", [&source](HDC dc) { StretchBlt(dc, -10, -10, 40, 40, source.dc(), 0, 0, 20, 20, SRCINVERT); }},
      {"StretchDIBits", [&](HDC dc) { StretchDIBits(dc, 0, 0, 20, 20, 0, 0, 2, 2, dibBits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY); }},
      {"SetDIBitsToDevice", [&](HDC dc) { SetDIBitsToDevice(dc, 9, 9, 2, 2, 0, 0, 0, 2, dibBits.data(), &bmi, DIB_RGB_COLORS); }},
      {"DrawIconEx", [icon](HDC dc) { DrawIconEx(dc, 0, 0, icon, 20, 20, 0, nullptr, DI_NORMAL); }},
      {"DrawState bitmap", [&source](HDC dc) { DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(source.bitmap()), 0, 0, 0, 0, 0, DST_BITMAP); }},
      {"DrawState disabled", [icon](HDC dc) { DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 4, 4, 0, 0, DST_ICON | DSS_DISABLED); }},
  };
}

}  // namespace

TEST(Clip, ARegionKeepsEveryDrawingCallInside) {
  Canvas source(20, 20);
  source.Checkerboard(0xFF102030u, 0xFF405060u);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = 2;
  bmi.bmiHeader.biHeight = 2;
  bmi.bmiHeader.biBitCount = 24;
  // Two rows of two 24-bit pixels: 6 bytes of colour, then 2 of padding to bring the row to a
  // multiple of four.
  std::vector<BYTE> dibBits = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 11, 12, 13, 0, 0};
  // A 10 x 10 icon, dark and opaque all over.
  Canvas iconColour(10, 10), iconMask(10, 10, true);
  iconColour.Fill(0xFF202020u);
  ICONINFO info;
  info.hbmColor = iconColour.bitmap();
  info.hbmMask = iconMask.bitmap();
  HICON icon = CreateIconIndirect(&info);
  // The clip covers x 5 to 10 and y 6 to 9. SetPixel in AllCalls runs along y = 9, the last row
  // inside, while the level line of LineTo runs along y = 10, the first row outside.
  const RECT clip{5, 6, 11, 10};
  for (const DrawCall& call : AllCalls(source, dibBits, bmi, icon)) {
    SCOPED_TRACE(call.name);
    Canvas c(20, 20);
    c.Fill(0xFFFFFFFFu);
    HRGN rgn = CreateRectRgnIndirect(&clip);
    SelectClipRgn(c.dc(), rgn);
    // SelectClipRgn works from a copy of the region, so the handle can be deleted before anything
    // is drawn.
    DeleteObject(rgn);
    call.draw(c.dc());
    bool changedInside = false;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        bool inside = PtInRect(&clip, POINT{x, y});
        if (!inside) {
          ASSERT_EQ(c.at(x, y), 0xFFFFFFFFu) << x << "," << y;
        }
        changedInside |= inside && c.at(x, y) != 0xFFFFFFFFu;
      }
    }
    // Without this, a call that drew nothing at all would pass, since the pixels outside would
    // still be white.
    EXPECT_TRUE(changedInside);
  }
  DestroyIcon(icon);
}

TEST(Clip, VisibilityAndRegionTests) {
  Canvas c(20, 20);
  HRGN rgn = CreateRectRgn(5, 5, 10, 10);
  EXPECT_TRUE(PtInRegion(rgn, 5, 5));
  EXPECT_FALSE(PtInRegion(rgn, 10, 9));
  // The first rectangle starts at x = 10, where the region ends, so they share no pixel. The
  // second shares just pixel (9, 9).
  RECT touching{10, 0, 12, 12}, crossing{9, 9, 30, 30};
  EXPECT_FALSE(RectInRegion(rgn, &touching));
  EXPECT_TRUE(RectInRegion(rgn, &crossing));
  // No clip region is selected yet, so lying on the 20 x 20 surface is enough to be visible.
  EXPECT_TRUE(RectVisible(c.dc(), &touching));
  SelectClipRgn(c.dc(), rgn);
  EXPECT_FALSE(RectVisible(c.dc(), &touching));
  EXPECT_TRUE(RectVisible(c.dc(), &crossing));
  // This narrows the clip already selected: 5..10 cut with 0..7 leaves 5..7 on both axes.
  IntersectClipRect(c.dc(), 0, 0, 7, 7);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  // The braced list makes a temporary array that lives until the end of the full expression, long
  // enough for EqualRect to read it.
  EXPECT_TRUE(EqualRect(&box, std::data({RECT{5, 5, 7, 7}})));
  // A null region removes the clip altogether, including the part added by IntersectClipRect.
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_TRUE(RectVisible(c.dc(), &touching));
  DeleteObject(rgn);
}

// Two overlapping squares, 0..20 and 10..30 on both axes, joined every way:
// the points inside each result, its kind and its box.
TEST(Clip, RegionsCombineIntoBandsOfSpans) {
  struct Case {
    int mode;
    // Expected both from CombineRgn and from GetRgnBox. RGN_DIFF is complex although its box
    // equals the first square, because the missing corner leaves an L shape.
    int kind;
    RECT box;
    bool inA, inBoth, inB, outside;  // at (5, 5), (15, 15), (25, 25), (25, 5)
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {10, 10, 20, 20}, false, true, false, false},
      {RGN_OR, COMPLEXREGION, {0, 0, 30, 30}, true, true, true, false},
      {RGN_XOR, COMPLEXREGION, {0, 0, 30, 30}, true, false, true, false},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 20, 20}, true, false, false, false},
      {RGN_COPY, SIMPLEREGION, {0, 0, 20, 20}, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // CombineRgn writes into an existing region, so joined starts as an empty one.
    HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(10, 10, 30, 30), joined = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(joined, a, b, c.mode), c.kind);
    RECT box;
    EXPECT_EQ(GetRgnBox(joined, &box), c.kind);
    EXPECT_TRUE(EqualRect(&box, &c.box));
    EXPECT_EQ(PtInRegion(joined, 5, 5), c.inA);
    EXPECT_EQ(PtInRegion(joined, 15, 15), c.inBoth);
    EXPECT_EQ(PtInRegion(joined, 25, 25), c.inB);
    EXPECT_EQ(PtInRegion(joined, 25, 5), c.outside);
    // Moved, the region keeps its shape.
    OffsetRgn(joined, 100, -100);
    // The probe points move with the region: (5, 5) becomes (105, -95) and (25, 25) becomes (125,
    // -75).
    EXPECT_EQ(PtInRegion(joined, 105, -95), c.inA);
    EXPECT_EQ(PtInRegion(joined, 125, -75), c.inB);
    for (HRGN r : {a, b, joined}) DeleteObject(r);
  }
  // Rectangles in any order, overlapping, make one region.
  Region many(RECT{});
  // The last rectangle repeats the first, so duplicates must be harmless. Of the points below,
  // (12, 12) lies in the second rectangle alone, (12, 2) in the gap above it and (25, 7) under the
  // third.
  SetRegionRects(many, {{0, 0, 10, 10}, {5, 5, 15, 15}, {20, 0, 30, 5}, {0, 0, 10, 10}});
  EXPECT_TRUE(PtInRegion(&many, 12, 12));
  EXPECT_TRUE(PtInRegion(&many, 25, 2));
  EXPECT_FALSE(PtInRegion(&many, 12, 2));
  EXPECT_FALSE(PtInRegion(&many, 25, 7));
}
