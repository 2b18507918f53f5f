/*
 * Checks block transfers, stretching and the rules for selected objects on tiny canvases,
 * comparing single pixels with exact values. The masked tests combine a sprite, a monochrome mask
 * made from it and a checkerboard target into a picture with transparent parts. The text and
 * background colours of the device contexts steer each conversion between monochrome and colour,
 * so they must be set before the blit that uses them.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/platform/gdi/canvas.h"

namespace {

// Pixels hold alpha, red, green and blue from the top byte down, so kBlue is the pixel for RGB(0,
// 0, 255).
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kGrey = 0xFF808080u;
constexpr std::uint32_t kYellow = 0xFFFFFF00u;

// A 6 x 4 picture: a blue (transparent) frame around red and green pixels.
void PaintSprite(Canvas& sprite) {
  sprite.Fill(kBlue);
  PixelSurface& s = sprite.surface();
  // Odd columns are red and even ones green, so a picture shifted by one column does not match.
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 5; ++x) s.row(y)[x] = (x % 2) ? kRed : kGreen;
}

// Monochrome mask of the key colour: 1 (white) where the sprite is blue.
void MakeMask(Canvas& sprite, Canvas& mask) {
  // The source's background colour picks the pixels that turn white in the mask, so it has to be
  // the key blue before the copy.
  SetBkColor(sprite.dc(), RGB(0, 0, 255));
  BitBlt(mask.dc(), 0, 0, 6, 4, sprite.dc(), 0, 0, SRCCOPY);
}

// Works out each target pixel from the untouched sprite and a fresh checkerboard. With scale 2 and
// ox 1, target column 5 maps back to sprite column (5 - 1) / 2 = 2.
void ExpectKeyedResult(const Canvas& target, const Canvas& sprite, int scale, int ox, int oy) {
  Canvas board(target.surface().width, target.surface().height);
  board.Checkerboard(kWhite, kGrey);
  for (int y = 0; y < target.surface().height; ++y) {
    for (int x = 0; x < target.surface().width; ++x) {
      int sx = (x - ox) / scale, sy = (y - oy) / scale;
      // Division rounds toward zero, so with ox 1 and scale 2 column 0 would give -1 / 2 = 0 and
      // pass for sprite column 0; x and y are therefore compared with the offsets as well.
      bool inside = x >= ox && y >= oy && sx < 6 && sy < 4;
      std::uint32_t expected = inside && sprite.at(sx, sy) != kBlue ? sprite.at(sx, sy) : board.at(x, y);
      ASSERT_EQ(target.at(x, y), expected) << "at " << x << "," << y;
    }
  }
}

}  // namespace

TEST(MaskedBlit, BlueKeyKeepsTheCheckerboardThroughAndThenPaint) {
  Canvas sprite(6, 4), mask(6, 4, true), target(10, 8);
  PaintSprite(sprite);
  MakeMask(sprite, mask);
  // Black out the key colour in the sprite: AND with the inverted mask.
  SetTextColor(sprite.dc(), RGB(255, 255, 255));
  // White text and black background turn the mask around as it is expanded: its white key area
  // becomes black and its black picture area white, so the AND clears the frame and keeps the
  // picture.
  SetBkColor(sprite.dc(), RGB(0, 0, 0));
  BitBlt(sprite.dc(), 0, 0, 6, 4, mask.dc(), 0, 0, SRCAND);
  // Expected picture before blacking out, for comparison.
  Canvas original(6, 4);
  // Painted anew, because the sprite has lost the blue by which ExpectKeyedResult knows the
  // transparent pixels.
  PaintSprite(original);

  target.Checkerboard(kWhite, kGrey);
  SetTextColor(target.dc(), RGB(0, 0, 0));
  SetBkColor(target.dc(), RGB(255, 255, 255));
  // The AND keeps the board where the mask is white and blacks it out where the picture goes; the
  // OR then fills that hole, and the sprite's black frame adds nothing.
  BitBlt(target.dc(), 2, 3, 6, 4, mask.dc(), 0, 0, SRCAND);
  BitBlt(target.dc(), 2, 3, 6, 4, sprite.dc(), 0, 0, SRCPAINT);
  ExpectKeyedResult(target, original, 1, 2, 3);
}

TEST(MaskedBlit, BlueKeyKeepsTheCheckerboardThroughInvertAndInvert) {
  for (int scale : {1, 2}) {
    Canvas sprite(6, 4), mask(6, 4, true), target(16, 12);
    PaintSprite(sprite);
    MakeMask(sprite, mask);
    target.Checkerboard(kWhite, kGrey);
    SetStretchBltMode(target.dc(), COLORONCOLOR);
    SetTextColor(target.dc(), RGB(0, 0, 0));
    SetBkColor(target.dc(), RGB(255, 255, 255));
    // Where the mask is white the AND keeps target ^ sprite, and the second XOR cancels the
    // sprite, leaving the board. Where it is black the AND leaves 0, and the second XOR puts in
    // the sprite. The sprite itself keeps its blue frame.
    StretchBlt(target.dc(), 1, 2, 6 * scale, 4 * scale, sprite.dc(), 0, 0, 6, 4, SRCINVERT);
    StretchBlt(target.dc(), 1, 2, 6 * scale, 4 * scale, mask.dc(), 0, 0, 6, 4, SRCAND);
    StretchBlt(target.dc(), 1, 2, 6 * scale, 4 * scale, sprite.dc(), 0, 0, 6, 4, SRCINVERT);
    ExpectKeyedResult(target, sprite, scale, 1, 2);
  }
}

TEST(Blit, ColourAndMonochromeConversions) {
  Canvas colour(3, 1), mono(3, 1, true);
  PixelSurface& c = colour.surface();
  // Only the middle pixel matches the red background, so the monochrome row is black, white, black
  // and comes back as green, blue, green.
  c.row(0)[0] = kYellow;
  c.row(0)[1] = kRed;
  c.row(0)[2] = kWhite;
  // Colour to monochrome: the source's background colour becomes white.
  SetBkColor(colour.dc(), RGB(255, 0, 0));
  BitBlt(mono.dc(), 0, 0, 3, 1, colour.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(mono.at(0, 0), kBlack);
  EXPECT_EQ(mono.at(1, 0), kWhite);
  EXPECT_EQ(mono.at(2, 0), kBlack);
  // Monochrome to colour: black takes the text colour, white the background.
  SetTextColor(colour.dc(), RGB(0, 255, 0));
  SetBkColor(colour.dc(), RGB(0, 0, 255));
  BitBlt(colour.dc(), 0, 0, 3, 1, mono.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(colour.at(0, 0), kGreen);
  EXPECT_EQ(colour.at(1, 0), kBlue);
  EXPECT_EQ(colour.at(2, 0), kGreen);
}

TEST(Blit, RasterOperationsCombinePatternSourceAndDestination) {
  // With these three values the eleven operations give eleven different results: 3C5A96 AND A5C30F
  // is 240206 in hexadecimal, for one, and their XOR is 999999. The expected values always have an
  // opaque alpha byte, also where the operation alone would clear it.
  const std::uint32_t source = 0xFF3C5A96u, dest = 0xFFA5C30Fu, brush = 0xFF0F0FF0u;
  struct Case {
    DWORD rop;
    std::uint32_t expected;
  } cases[] = {
      {SRCCOPY, source},
      {SRCAND, 0xFF000000u | (source & dest)},
      {SRCPAINT, 0xFF000000u | (source | dest)},
      {SRCINVERT, 0xFF000000u | ((source ^ dest) & 0xFFFFFF)},
      {NOTSRCCOPY, 0xFF000000u | (~source & 0xFFFFFF)},
      {DSTINVERT, 0xFF000000u | (~dest & 0xFFFFFF)},
      {PATCOPY, brush},
      {PATINVERT, 0xFF000000u | ((brush ^ dest) & 0xFFFFFF)},
      {MERGECOPY, 0xFF000000u | (brush & source)},
      {BLACKNESS, kBlack},
      {WHITENESS, kWhite},
  };
  for (const Case& c : cases) {
    Canvas from(1, 1), to(1, 1);
    from.Fill(source);
    to.Fill(dest);
    HBRUSH b = CreateSolidBrush(ColorRefOf(brush));
    HGDIOBJ old = SelectObject(to.dc(), b);
    EXPECT_TRUE(BitBlt(to.dc(), 0, 0, 1, 1, from.dc(), 0, 0, c.rop));
    EXPECT_EQ(to.at(0, 0), c.expected) << std::hex << c.rop;
    // The brush has to leave the context before it can be deleted.
    SelectObject(to.dc(), old);
    EXPECT_TRUE(DeleteObject(b));
  }
}

TEST(Blit, StretchModesDecideWhatShrinkingKeeps) {
  // A 1-pixel black line on white every fourth column, shrunk four times.
  struct Case {
    int mode;
    std::uint32_t expected;
  } cases[] = {{COLORONCOLOR, kWhite}, {BLACKONWHITE, kBlack}, {WHITEONBLACK, kWhite}, {HALFTONE, 0xFFBFBFBFu}};
  // Each target pixel covers four columns, of which the second is black. BLACKONWHITE keeps the
  // black, WHITEONBLACK the white, COLORONCOLOR takes a column that is white here, and HALFTONE
  // averages: 3 * 255 / 4 is 191, or 0xBF.
  for (const Case& c : cases) {
    Canvas from(8, 1), to(2, 1);
    from.Fill(kWhite);
    PixelSurface& s = from.surface();
    s.row(0)[1] = s.row(0)[5] = kBlack;
    SetStretchBltMode(to.dc(), c.mode);
    StretchBlt(to.dc(), 0, 0, 2, 1, from.dc(), 0, 0, 8, 1, SRCCOPY);
    EXPECT_EQ(to.at(0, 0), c.expected) << c.mode;
    EXPECT_EQ(to.at(1, 0), c.expected) << c.mode;
  }
}

TEST(Blit, NegativeExtentsMirror) {
  Canvas from(3, 2), to(3, 2);
  PixelSurface& s = from.surface();
  // Numbers the pixels 0 1 2 in the upper row and 3 4 5 in the lower one.
  for (int i = 0; i < 6; ++i) s.pixels[i] = 0xFF000000u + i;
  // A negative extent starts at the far edge, here y = 2, and runs back. The rows swap, so 3 comes
  // to the top left and 2 to the bottom right; the second call swaps columns instead.
  StretchBlt(to.dc(), 0, 2, 3, -2, from.dc(), 0, 0, 3, 2, SRCCOPY);
  EXPECT_EQ(to.at(0, 0), 0xFF000003u);
  EXPECT_EQ(to.at(2, 1), 0xFF000002u);
  StretchBlt(to.dc(), 3, 0, -3, 2, from.dc(), 0, 0, 3, 2, SRCCOPY);
  EXPECT_EQ(to.at(0, 0), 0xFF000002u);
  EXPECT_EQ(to.at(2, 1), 0xFF000003u);
}

TEST(Blit, OverlappingCopyWithinOneSurface) {
  Canvas c(4, 1);
  PixelSurface& s = c.surface();
  for (int i = 0; i < 4; ++i) s.pixels[i] = 0xFF000000u + i;
  // Copying pixel by pixel from the left would read pixels already overwritten and spread 0 over
  // the row; the result must be 0 0 1 2.
  BitBlt(c.dc(), 1, 0, 3, 1, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(c.at(1, 0), 0xFF000000u);
  EXPECT_EQ(c.at(2, 0), 0xFF000001u);
  EXPECT_EQ(c.at(3, 0), 0xFF000002u);
}

TEST(Objects, CompatibleBitmapsFollowTheContext) {
  HDC screen = CreateScreenDC();
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP fromScreen = CreateCompatibleBitmap(screen, 4, 4);
  HBITMAP fromFreshMemory = CreateCompatibleBitmap(memory, 4, 4);
  EXPECT_FALSE(fromScreen->monochrome);
  EXPECT_TRUE(fromFreshMemory->monochrome);  // a new memory context holds a monochrome bitmap
  BITMAP bm;
  ASSERT_EQ(GetObject(fromScreen, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  HGDIOBJ old = SelectObject(memory, fromScreen);
  EXPECT_FALSE(DeleteObject(fromScreen));  // still selected
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, fromScreen), nullptr);  // a bitmap lives in one context
  DeleteDC(other);
  // Putting the first bitmap back releases fromScreen, which only then can be deleted.
  SelectObject(memory, old);
  EXPECT_TRUE(DeleteObject(fromScreen));
  EXPECT_TRUE(DeleteObject(fromFreshMemory));
  DeleteDC(memory);
  DeleteDC(screen);
}

TEST(Objects, PalettesAreKeptButNeverChangeTrueColourDrawing) {
  // LOGPALETTE already contains one entry, so two more make room for three.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY), 0);
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  auto* entries = reinterpret_cast<PALETTEENTRY*>(block.data() + offsetof(LOGPALETTE, palPalEntry));
  entries[2] = PALETTEENTRY{10, 20, 30, 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->entries.size(), 3u);
  EXPECT_EQ(palette->entries[2].peBlue, 30);
  {
    // The inner scope ends the canvas while the palette is still selected; after that the palette
    // can be deleted.
    Canvas c(1, 1);
    EXPECT_EQ(SelectPalette(c.dc(), palette, FALSE), nullptr);
    EXPECT_EQ(RealizePalette(c.dc()), 0u);
    SetPixel(c.dc(), 0, 0, RGB(1, 2, 3));
    EXPECT_EQ(c.at(0, 0), 0xFF010203u);
    EXPECT_FALSE(DeleteObject(palette));  // still selected
  }
  EXPECT_TRUE(DeleteObject(palette));
  // A palette without entries is refused.
  lp->palNumEntries = 0;
  EXPECT_EQ(CreatePalette(lp), nullptr);
}
