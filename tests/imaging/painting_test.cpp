/*
 * Paints and blends pictures onto surfaces held in memory, then compares pixels with values worked
 * out here from the picture and from what lay underneath. Two kinds of target are used: 32-bit
 * surfaces reached through a device context, with the top row first, and 24-bit rows stored bottom
 * row first. Pictures count their rows from the bottom, so display row y of a picture is its row
 * height - 1 - y. The later tests cover the scaled copy that a picture keeps between blends, and
 * the 32-bit scaler on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/raster_image.h"
#include "picture_checks.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr std::uint32_t kDark = 0xFF202020, kLight = 0xFFE0E0E0;

// A checkerboard to paint over, so that every kept pixel shows.
PixelSurface Checkerboard(int width, int height) {
  PixelSurface s(width, height);
  // Cells are 2 by 2 pixels: (1, 0) sums to 0 and is light, (2, 0) sums to 1 and is dark, (2, 2)
  // sums to 2 and is light again.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.row(y)[x] = ((x / 2 + y / 2) & 1) ? kDark : kLight;
  return s;
}

std::uint32_t Pixel(RGBQUAD q) { return 0xFF000000u | (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue; }

// A 24-bit picture with a magenta pixel wherever (x + y) % 3 == 0.
void KeyedPicture(RasterImage& image, LONG width, LONG height) {
  picturetest::ToRaster(picturetest::MakePattern(width, height, 3), image);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x)
      if ((x + y) % 3 == 0) image.SetPixelColorAt(x, y, RGB(255, 0, 255));
  // This names the key colour but does not set transparentIndex; the tests choose for themselves
  // whether the key applies.
  image.info.transparentColor = RGBQUAD{255, 0, 255, 0};
}

// Goes by colour, not by the (x + y) % 3 rule, so a pattern pixel that happened to be magenta
// would count as key too.
bool IsKey(const RasterImage& image, LONG x, LONG y) { return SameQuad(image.PixelColorAt(x, y), image.info.transparentColor); }

TEST(PaintToDC, OwnSizeAndDisabledPainting) {
  RasterImage image(0);
  picturetest::ToRaster(picturetest::MakePattern(7, 5, 3), image);
  PixelSurface surface = Checkerboard(20, 20);
  HDC dc = CreateSurfaceDC(&surface);
  image.info.paintingEnabled = 0;
  // A size of -1 by -1 asks for the picture's own size, here 7 by 5.
  EXPECT_FALSE(image.PaintToDC(dc, 2, 3, -1, -1));
  EXPECT_EQ(surface.row(3)[2], Checkerboard(20, 20).row(3)[2]);
  image.info.paintingEnabled = 1;
  ASSERT_TRUE(image.PaintToDC(dc, 2, 3, -1, -1));
  // Surface row 3 is the top of the painted area and shows picture row 4; surface row 7 shows
  // picture row 0.
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 7; ++x) ASSERT_EQ(surface.row(3 + y)[2 + x], Pixel(image.PixelColorAt(x, 4 - y)));
  // Column 9 is 2 + 7, the first one to the right of the picture, and has to keep the
  // checkerboard.
  EXPECT_EQ(surface.row(3)[9], Checkerboard(20, 20).row(3)[9]);
  EXPECT_FALSE(image.PaintToDC(nullptr, 0, 0, 5, 5));
  EXPECT_FALSE(image.PaintToDC(dc, 0, 0, 0, 5));
  DeleteDC(dc);
}

TEST(PaintToDC, KeyedPaintKeepsTheDestinationExactlyAtKeyPixels) {
  for (LONG scale : {1, 3}) {
    SCOPED_TRACE(scale);
    RasterImage image(0);
    KeyedPicture(image, 9, 6);
    image.info.transparentIndex = 0;  // any index switches the key on
    const PixelSurface before = Checkerboard(40, 30);
    PixelSurface surface = before;
    HDC dc = CreateSurfaceDC(&surface);
    ASSERT_TRUE(image.PaintToDC(dc, 4, 2, 9 * scale, 6 * scale));
    for (int dy = 0; dy < 6 * scale; ++dy)
      for (int dx = 0; dx < 9 * scale; ++dx) {
        // At whole-number scales a picture pixel becomes a solid block. With scale 3, dx = 7 and
        // dy = 4 fall in picture pixel (2, 4); 2 + 4 is divisible by 3, so that block is key and
        // the checkerboard must show through unchanged.
        LONG px = dx / scale, py = 5 - dy / scale;
        std::uint32_t got = surface.row(2 + dy)[4 + dx];
        if (IsKey(image, px, py))
          ASSERT_EQ(got, before.row(2 + dy)[4 + dx]) << dx << "," << dy;
        else
          ASSERT_EQ(got, Pixel(image.PixelColorAt(px, py))) << dx << "," << dy;
      }
    // Without an index the picture is opaque, magenta and all.
    image.info.transparentIndex = -1;
    ASSERT_TRUE(image.PaintToDC(dc, 4, 2, 9, 6));
    // Surface row 7 is the last of the six painted, so this is picture pixel (0, 0), one of the
    // magenta ones.
    EXPECT_EQ(surface.row(2 + 5)[4], 0xFFFF00FFu);
    DeleteDC(dc);
  }
}

TEST(PaintToDC, PaletteKeyIsTheIndexEntry) {
  RasterImage image(6, 2, 8, 0);
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(255 - i), 40);
  // Row 0 is the bottom one and lands on surface row 3 below. Its odd columns hold the key index
  // 7, its even ones 100.
  for (LONG x = 0; x < 6; ++x) image.SetPixelIndexAt(x, 0, BYTE(x % 2 ? 7 : 100));
  image.info.transparentIndex = 7;
  const PixelSurface before = Checkerboard(10, 4);
  PixelSurface surface = before;
  HDC dc = CreateSurfaceDC(&surface);
  ASSERT_TRUE(image.StretchToDC(dc, 0, 2, 6, 2));  // no key here
  EXPECT_EQ(surface.row(3)[1], Pixel(image.GetPaletteEntry(7)));
  // The DC was made on the address of this object, so assigning to it restores the checkerboard
  // under the same DC.
  surface = before;
  ASSERT_TRUE(image.PaintToDC(dc, 0, 2, 6, 2));
  EXPECT_EQ(surface.row(3)[1], before.row(3)[1]);
  EXPECT_EQ(surface.row(3)[0], Pixel(image.GetPaletteEntry(100)));
  DeleteDC(dc);
}

// 24-bit rows of a blend surface, bottom row first.
struct Surface24 {
  // Rows are padded to a multiple of 4 bytes: a width of 6 needs 18 bytes and takes 20. The result
  // of surface() points into bits, so this object has to outlive its use.
  LONG width, height;
  std::vector<BYTE> bits;
  Surface24(LONG w, LONG h, BYTE fill) : width(w), height(h), bits(((w * 3 + 3) & ~3) * h, fill) {}
  BYTE* at(LONG x, LONG displayY) { return bits.data() + (height - 1 - displayY) * ((width * 3 + 3) & ~3) + 3 * x; }
  BlendSurface surface() { return BlendSurface{bits.data(), width, height}; }
};

TEST(BlendOnto, NegativeXClipsAndAlphaBelowOpaqueKeepsItsOwn) {
  RasterImage image(0);
  picturetest::ToRaster(picturetest::MakePattern(16, 4, 3), image);
  ASSERT_TRUE(image.CreateAlphaChannel());
  // With the channel opaque elsewhere, the pixel set next is the one whose own alpha counts; the
  // others take the opacity of the call.
  image.FillAlpha(255);
  image.SetAlphaAt(12, 3, 64);  // display row 0
  Surface24 target(8, 6, 100);
  image.BlendOnto(target.surface(), -10, 1, 16, 4, 128);
  // Picture columns 10 to 15 land at surface columns 0 to 5, blended at the
  // opacity; column 12 keeps its own alpha 64 instead.
  for (LONG i = 0; i < 6; ++i) {
    RGBQUAD c = image.PixelColorAt(10 + i, 3);
    int alpha = i == 2 ? 64 : 128;
    // The weights add up to 255 but the shift divides by 256, so results round down: blue 200 at
    // alpha 128 over 100 gives (25600 + 12700) >> 8 = 149.
    EXPECT_EQ(target.at(i, 1)[0], (c.rgbBlue * alpha + 100 * (255 - alpha)) >> 8) << i;
  }
  EXPECT_EQ(target.at(6, 1)[0], 100);  // right of the picture
  EXPECT_EQ(target.at(0, 0)[0], 100);  // above it
  EXPECT_EQ(target.at(0, 5)[0], 100);  // below it

  // Wholly off the surface, or disabled: nothing.
  Surface24 untouched(8, 6, 100);
  // With x = -16 and a width of 16 the right edge falls at column 0, just outside.
  image.BlendOnto(untouched.surface(), -16, 0, 16, 4, 255);
  image.info.paintingEnabled = 0;
  image.BlendOnto(untouched.surface(), 0, 0, 16, 4, 255);
  EXPECT_EQ(untouched.bits, Surface24(8, 6, 100).bits);
}

TEST(BlendOnto, KeyedPixelsAreLeft) {
  RasterImage image(0);
  KeyedPicture(image, 6, 3);
  image.info.transparentIndex = 0;
  Surface24 target(6, 3, 7);
  image.BlendOnto(target.surface(), 0, 0, 6, 3, 255);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 6; ++x) {
      RGBQUAD c = image.PixelColorAt(x, 2 - y);
      // At opacity 255 the colour must arrive unchanged. The weighted formula would lose a step,
      // as (200 * 255) >> 8 is 199, so full opacity has to be a plain copy.
      EXPECT_EQ(target.at(x, y)[2], IsKey(image, x, 2 - y) ? 7 : c.rgbRed);
    }
}

TEST(PaintWithAlpha, TransparentColourIsOpaqueUnlessAsked) {
  RasterImage image(0);
  KeyedPicture(image, 6, 4);
  const PixelSurface before = Checkerboard(12, 8);
  for (BYTE transparency : {0, 1}) {
    SCOPED_TRACE(int(transparency));
    image.info.transparencyEnabled = transparency;
    // The destination starts black, unlike the checkerboard, so any checkerboard found in it was
    // carried over from the background.
    PixelSurface background = before, destination(12, 8, 0xFF000000u);
    HDC backgroundDC = CreateSurfaceDC(&background);
    HDC destinationDC = CreateSurfaceDC(&destination);
    image.PaintWithAlpha(destinationDC, backgroundDC, 3, 2, 6, 4, 100, 0, 0, 12, 8, 0, 0);
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 6; ++x) {
        std::uint32_t under = before.row(2 + y)[3 + x], got = destination.row(2 + y)[3 + x];
        RGBQUAD c = image.PixelColorAt(x, 3 - y);
        if (IsKey(image, x, 3 - y)) {
          // Key pixels skip the opacity of 100 either way: they show the background when
          // transparency is enabled and full magenta when it is not.
          ASSERT_EQ(got, transparency ? under : 0xFFFF00FFu) << x << "," << y;
        } else {
          // Blue 200 over a light square (224) gives (20000 + 34720) >> 8 = 213.
          BYTE blue = static_cast<BYTE>((c.rgbBlue * 100 + (under & 0xFF) * 155) >> 8);
          ASSERT_EQ(got & 0xFF, blue) << x << "," << y;
        }
      }
    // Row 1 lies just above the painted area, so the background must not be copied there.
    EXPECT_EQ(destination.row(1)[3], 0xFF000000u);
    DeleteDC(backgroundDC);
    DeleteDC(destinationDC);
  }
}

TEST(ScaledCache, RebuiltPerSizeReusedAtTheSameSize) {
  RasterImage image(0);
  picturetest::ToRaster(picturetest::MakePattern(20, 10, 3), image);
  Surface24 target(50, 50, 0);
  image.BlendOnto(target.surface(), 0, 0, 20, 10, 255);
  EXPECT_EQ(image.ScaledCache(), nullptr);  // own size: the picture's rows
  image.BlendOnto(target.surface(), 0, 0, 40, 20, 255);
  const BYTE* first = image.ScaledCache();
  ASSERT_NE(first, nullptr);
  // The bytes are copied because the blend at 10 by 5 replaces the cache that first points to. A
  // row of 40 pixels takes 120 bytes, with no padding.
  std::vector<BYTE> firstBytes(first, first + 120 * 20);
  image.BlendOnto(target.surface(), 5, 5, 40, 20, 255);
  EXPECT_EQ(image.ScaledCache(), first);
  image.BlendOnto(target.surface(), 0, 0, 20, 10, 255);
  // A blend at the picture's own size needs no scaled copy and leaves the existing one in place.
  EXPECT_EQ(image.ScaledCache(), first);
  image.BlendOnto(target.surface(), 0, 0, 10, 5, 255);
  EXPECT_NE(image.ScaledCache(), nullptr);
  image.BlendOnto(target.surface(), 0, 0, 40, 20, 255);
  // The contents are compared rather than the address, since a rebuilt buffer may land anywhere.
  EXPECT_EQ(std::memcmp(image.ScaledCache(), firstBytes.data(), firstBytes.size()), 0);
}

TEST(ScaleBuffer32, CopiesAndFilters) {
  std::vector<BYTE> source(4 * 4 * 4);
  // The fourth byte of each pixel is 9, which tells the two paths apart: a same-size call copies
  // it, while the scaled results below have 0 there.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = (i % 4 == 3) ? 9 : BYTE(i);
  std::vector<BYTE> same(source.size());
  ScaleBuffer32(source.data(), 4, 4, same.data(), 4, 4);
  EXPECT_EQ(same, source);

  std::vector<BYTE> flat(6 * 6 * 4, 77), small(3 * 2 * 4), big(12 * 9 * 4);
  ScaleBuffer32(flat.data(), 6, 6, small.data(), 3, 2);
  ScaleBuffer32(flat.data(), 6, 6, big.data(), 12, 9);
  for (std::size_t i = 0; i < small.size(); ++i) EXPECT_EQ(small[i], i % 4 == 3 ? 0 : 77);
  for (std::size_t i = 0; i < big.size(); ++i) EXPECT_EQ(big[i], i % 4 == 3 ? 0 : 77);
  // Doubling a two-pixel ramp interpolates between its ends.
  const BYTE ramp[8] = {0, 0, 0, 0, 200, 200, 200, 0};
  BYTE wide[16];
  ScaleBuffer32(ramp, 2, 1, wide, 4, 1);
  EXPECT_EQ(wide[0], 0);
  // Target pixel 1 samples the source at 1 * 2 / 4 = 0.5, halfway between 0 and 200. Pixel 2
  // samples at 1.0 and gets the end value itself.
  EXPECT_EQ(wide[4], 100);
  EXPECT_EQ(wide[8], 200);
}

// A window of the scaled picture is the same part of the whole one, so that
// painting a huge size scales only what shows.
TEST(ScaleBuffer32, AWindowIsThePartOfTheWhole) {
  const picturetest::Pixels pattern = picturetest::MakePattern(7, 5, 4);
  // The three sizes take the copying, the enlarging and the shrinking case.
  const LONG sizes[][2] = {{7, 5}, {23, 17}, {3, 2}};
  for (const auto& size : sizes) {
    const LONG w = size[0], h = size[1];
    std::vector<BYTE> whole(std::size_t(w) * h * 4);
    ScaleBuffer32(pattern.data.data(), 7, 5, whole.data(), w, h);
    // The window is off-centre, so mixed-up offsets would show. For 23 by 17 it spans columns 7 to
    // 17 and rows 8 to 16, which is 11 by 9 pixels.
    const RECT window{w / 3, h / 2, w - w / 4, h};
    const LONG ww = window.right - window.left, wh = window.bottom - window.top;
    std::vector<BYTE> part(std::size_t(ww) * wh * 4);
    ScaleBuffer32(pattern.data.data(), 7, 5, part.data(), w, h, window);
    for (LONG y = 0; y < wh; ++y)
      for (LONG x = 0; x < ww; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(part[(std::size_t(y) * ww + x) * 4 + c],
                    whole[(std::size_t(y + window.top) * w + x + window.left) * 4 + c])
              << w << " " << x << "," << y;
  }
}

}  // namespace
