/*
 * Checks how icons are drawn, copied and shown disabled, and that the system colours are fixed.
 * MakeIcon builds one small icon, and Opaque repeats its shape so that tests can work out the
 * expected pixel for each canvas position. Each test that makes an icon destroys it at the end,
 * and bitmaps handed out by GetIconInfo are deleted by the test as well.
 */
#include <gtest/gtest.h>

#include "platform/gdi/icons.h"
#include "platform/gdi/sys_colors.h"
#include "tests/platform/gdi/canvas.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kDark = 0xFF202020u;

// A 4 x 4 icon: a red 2 x 2 square in the middle, dark-grey pixel at its
// top-left, transparent around it.
HICON MakeIcon() {
  // Both canvases delete their bitmaps when this function returns, so the icon has to hold copies
  // of its own.
  Canvas color(4, 4), mask(4, 4, true);
  color.Fill(0xFF000000u);
  // In the mask white means transparent and black means drawn, so the square is cleared to black
  // below.
  mask.Fill(0xFFFFFFFFu);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) {
      color.surface().row(y)[x] = kRed;
      mask.surface().row(y)[x] = 0xFF000000u;
    }
  // The odd pixel in one corner makes a flipped or shifted icon visible.
  color.surface().row(1)[1] = kDark;
  ICONINFO info;
  info.hbmColor = color.bitmap();
  info.hbmMask = mask.bitmap();
  return CreateIconIndirect(&info);
}

// Takes icon coordinates, so callers subtract the drawing position first; points beyond the icon
// simply give false.
bool Opaque(int x, int y) { return x >= 1 && x < 3 && y >= 1 && y < 3; }

}  // namespace

TEST(Icons, TransparentPixelsKeepTheDestination) {
  HICON icon = MakeIcon();
  for (int scale : {1, 2}) {
    Canvas c(10, 10), board(10, 10);
    c.Checkerboard(0xFFFFFFFFu, 0xFF808080u);
    board.Checkerboard(0xFFFFFFFFu, 0xFF808080u);
    // Drawing through a monochrome mask can depend on the text and background colours, so unusual
    // ones are set here to show any leak into the picture.
    SetTextColor(c.dc(), RGB(0, 255, 0));
    SetBkColor(c.dc(), RGB(0, 0, 255));
    ASSERT_TRUE(DrawIconEx(c.dc(), 1, 1, icon, 4 * scale, 4 * scale, 0, nullptr, DI_NORMAL));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        // At scale 2, x = 3 and x = 4 both give icon column 1. At x = 0 the division truncates -1
        // / 2 to 0, which is why the next line tests x >= 1 and y >= 1 separately.
        int ix = (x - 1) / scale, iy = (y - 1) / scale;
        bool inside = x >= 1 && y >= 1 && ix < 4 && iy < 4 && Opaque(ix, iy);
        std::uint32_t expected = inside ? (ix == 1 && iy == 1 ? kDark : kRed) : board.at(x, y);
        ASSERT_EQ(c.at(x, y), expected) << x << "," << y << " scale " << scale;
      }
    EXPECT_EQ(GetTextColor(c.dc()), RGB(0, 255, 0));  // the context's colours are left as they were
    EXPECT_EQ(GetBkColor(c.dc()), RGB(0, 0, 255));
  }
  DestroyIcon(icon);
}

TEST(Icons, InfoGivesCopiesAndTheCentreAsHotSpot) {
  HICON icon = MakeIcon();
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  // The hot spot is half the size: 4 / 2 = 2.
  EXPECT_EQ(info.xHotspot, 2u);
  EXPECT_EQ(info.yHotspot, 2u);
  ASSERT_NE(info.hbmColor, icon->color);
  EXPECT_EQ(info.hbmColor->surface.pixels, icon->color->surface.pixels);
  EXPECT_TRUE(info.hbmMask->monochrome);
  HICON copy = CreateIconIndirect(&info);
  // The bitmaps from GetIconInfo belong to the caller. Deleting them before looking at the copy
  // shows that the new icon does not depend on them.
  EXPECT_TRUE(DeleteObject(info.hbmColor));
  EXPECT_TRUE(DeleteObject(info.hbmMask));
  EXPECT_EQ(copy->mask->surface.pixels, icon->mask->surface.pixels);
  DestroyIcon(copy);
  DestroyIcon(icon);
}

TEST(DrawState, IconsAndBitmapsAtTheirOwnSizeCutToTheExtent) {
  HICON icon = MakeIcon();
  Canvas normal(8, 8), drawn(8, 8), cut(8, 8);
  for (Canvas* c : {&normal, &drawn, &cut}) c->Fill(0xFFFFFFFFu);
  DrawIcon(normal.dc(), 2, 2, icon);
  // An extent larger than the icon does not stretch it.
  DrawState(drawn.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 2, 2, 6, 6, DST_ICON);
  EXPECT_EQ(drawn.surface().pixels, normal.surface().pixels);
  // The extent covers x and y 2 to 3, so icon pixel (1, 1) lands on (3, 3) and is drawn, while the
  // red one at (2, 1) would land on (4, 3) and is cut.
  DrawState(cut.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 2, 2, 2, 2, DST_ICON);
  EXPECT_EQ(cut.at(3, 3), kDark);
  EXPECT_EQ(cut.at(4, 3), 0xFFFFFFFFu);  // outside the 2 x 2 extent

  Canvas picture(3, 2), target(6, 6);
  picture.Fill(kRed);
  target.Fill(0xFFFFFFFFu);
  // A zero extent means the bitmap's own 3 x 2 size, so it covers x 1 to 3 and y 1 to 2.
  DrawState(target.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(picture.bitmap()), 0, 1, 1, 0, 0,
            DST_BITMAP);
  EXPECT_EQ(target.at(1, 1), kRed);
  EXPECT_EQ(target.at(3, 2), kRed);
  EXPECT_EQ(target.at(4, 2), 0xFFFFFFFFu);
  EXPECT_EQ(target.at(1, 3), 0xFFFFFFFFu);
  DestroyIcon(icon);
}

TEST(DrawState, DisabledDrawsDarkPixelsEmbossed) {
  HICON icon = MakeIcon();
  Canvas c(8, 8);
  const std::uint32_t face = 0xFF123456u;
  c.Fill(face);
  DrawState(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 2, 2, 0, 0, DST_ICON | DSS_DISABLED);
  const std::uint32_t shadow = PixelOf(GetSysColor(COLOR_3DSHADOW));
  const std::uint32_t highlight = PixelOf(GetSysColor(COLOR_3DHILIGHT));
  // The dark pixel (icon 1, 1) and the red ones are dark: shadow in place,
  // highlight one down and right where the shadow does not cover it.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool shape = Opaque(x - 2, y - 2);
      bool shifted = Opaque(x - 3, y - 3);
      // The order matters where the two shapes overlap: (4, 4) belongs to both and must show the
      // shadow, while (5, 5) belongs to the shifted shape alone and shows the highlight.
      std::uint32_t expected = shape ? shadow : shifted ? highlight : face;
      ASSERT_EQ(c.at(x, y), expected) << x << "," << y;
    }
  DestroyIcon(icon);
}

TEST(SysColors, OneFixedClassicTable) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_BTNHIGHLIGHT));
  // An index outside the table gives black rather than failing.
  EXPECT_EQ(GetSysColor(99), RGB(0, 0, 0));
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->color, GetSysColor(COLOR_BTNFACE));
  EXPECT_TRUE(DeleteObject(face));  // stock: nothing happens
  // The same handle comes back after the delete, so the brush is shared and callers need not free
  // it.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
}
