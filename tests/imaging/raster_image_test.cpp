/*
 * Checks the in-memory picture class against numbers worked out by hand from the DIB layout, with
 * no files or outside programs. The tests cover allocation and the header, then the fixed-layout
 * info record, pixel, palette and alpha access, and row conversions. Each test builds its own
 * pictures, so none depends on the order they run in. Pointers are compared to tell a move, a deep
 * copy and a shared view apart.
 */
#include "imaging/raster_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/byte_order.h"

namespace {

// Width, height and bitsAsked go into Allocate; the other fields are the answers expected. They
// are tied together: dibSize is 40 header bytes plus 4 per palette entry plus stride times height.
struct AllocateCase {
  LONG width, height, bitsAsked;
  WORD bits;
  DWORD entries, stride;
  std::size_t dibSize;
};

TEST(RasterImage, AllocateRoundsDepthAndSizesTheBlock) {
  // Depths 0 and -3 become 1, 2 becomes 4, 9 and 32 become 24. For the second case, 10 pixels at 4
  // bits take 5 bytes, padded to 8, so the block is 40 + 16 * 4 + 3 * 8 = 128 bytes.
  const AllocateCase cases[] = {
      {1, 1, 24, 24, 0, 4, 44},       {10, 3, 2, 4, 16, 8, 40 + 64 + 24},
      {7, 2, 0, 1, 2, 4, 40 + 8 + 8}, {5, 1, -3, 1, 2, 4, 40 + 8 + 4},
      {3, 3, 9, 24, 0, 12, 40 + 36},  {3, 1, 32, 24, 0, 12, 40 + 12},
      {5, 2, 8, 8, 256, 8, 40 + 1024 + 16},
  };
  for (const AllocateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bitsAsked);
    RasterImage image(0);
    ASSERT_TRUE(image.Allocate(c.width, c.height, c.bitsAsked, 3));
    EXPECT_EQ(image.BitCount(), c.bits);
    EXPECT_EQ(image.PaletteEntries(), c.entries);
    EXPECT_EQ(image.info.stride, c.stride);
    EXPECT_EQ(image.DibSize(), c.dibSize);
    EXPECT_EQ(image.info.format, 3);
    EXPECT_EQ(image.info.colorType, c.bits < 9 ? 1 : 2);
    EXPECT_EQ(image.info.pixels, image.Dib() + 40 + 4 * c.entries);
    // The block's head holds the header, field by field.
    BITMAPINFOHEADER stored = LoadInfoHeader(image.Dib());
    EXPECT_EQ(stored.biWidth, c.width);
    EXPECT_EQ(stored.biSizeImage, c.stride * c.height);
    // New rows and palette are zero.
    for (std::size_t i = 40; i < image.DibSize(); ++i) ASSERT_EQ(image.Dib()[i], 0);
  }
}

TEST(RasterImage, AllocateRefusesSizesBeforeAllocating) {
  // Zero and negative sides come first. The fifth pair has 2^28 + 2^15 pixels, and the product of
  // the last pair does not fit in 32 bits, so the size check itself must not wrap.
  const LONG sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {1 << 15, (1 << 13) + 1}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (auto [w, h] : sizes) {
    // Starting with a picture and an alpha channel shows that a refused Allocate still drops the
    // old contents: callers are left with an empty image, not the previous one.
    RasterImage image(10, 10, 8, 0);
    image.CreateAlphaChannel();
    EXPECT_EQ(image.Allocate(w, h, 24, 0), nullptr) << w << "x" << h;
    EXPECT_FALSE(image.HasPicture());
    EXPECT_EQ(image.AlphaChannel(), nullptr);
    EXPECT_EQ(image.PixelColorAt(0, 0).rgbRed, 0);
  }
}

TEST(RasterImage, ResetInfoDefaults) {
  RasterImage image(4);
  EXPECT_FALSE(image.HasPicture());
  EXPECT_EQ(image.info.quality, 75);
  EXPECT_EQ(image.info.alphaMax, 255);
  EXPECT_EQ(image.info.transparentIndex, -1);
  EXPECT_EQ(image.info.dpiX, 72);
  // 72 dots per inch divided by 0.0254 metres per inch is 2834.6, rounded to 2835.
  EXPECT_EQ(image.Header().biXPelsPerMeter, 2835);
  EXPECT_EQ(image.Header().biYPelsPerMeter, 2835);
  EXPECT_EQ(image.info.paintingEnabled, 1);
  EXPECT_EQ(image.info.alphaEnabled, 1);
  EXPECT_EQ(image.info.format, 4);
}

TEST(RasterImageInfo, StoredFormIs348BytesAtFixedOffsets) {
  RasterImage image(3, 2, 8, 5);
  RasterImageInfo& info = image.info;
  info.transparentIndex = 7;
  info.transparentColor = RGBQUAD{1, 2, 3, 4};
  info.frameCount = 9;
  info.offsetY = -2;
  info.transparencyEnabled = 1;
  std::memset(info.lastError, 'x', sizeof info.lastError);  // unterminated on purpose
  BYTE block[kRasterImageInfoSize];
  StoreRasterImageInfo(info, block);
  EXPECT_EQ(GetLE32(block + 0), 4u);   // stride
  EXPECT_EQ(GetLE32(block + 4), 0u);   // pixel pointer
  EXPECT_EQ(GetLE32(block + 8), 0u);   // view owner
  EXPECT_EQ(GetLE32(block + 12), 5u);  // format
  EXPECT_EQ(block[16], 1);             // colour type
  // The text field starts at byte 17 and is 256 bytes long, so the store must replace the last x
  // with a zero; that is why the loaded text is 255 long.
  EXPECT_EQ(block[17 + 255], 0);       // the text is terminated
  EXPECT_EQ(GetLE32(block + 284), 7u);
  EXPECT_EQ(GetLE32(block + 288), 0x04030201u);
  EXPECT_EQ(block[292], 75);
  EXPECT_EQ(GetLE32(block + 300), 9u);
  EXPECT_EQ(GetLE32(block + 308), 72u);
  EXPECT_EQ(block[332], 255);
  EXPECT_EQ(GetLE32(block + 340), 0xFFFFFFFEu);
  EXPECT_EQ(block[345], 1);

  RasterImageInfo back = LoadRasterImageInfo(block);
  EXPECT_EQ(back.pixels, nullptr);
  EXPECT_EQ(back.viewOwner, nullptr);
  EXPECT_EQ(back.stride, 4u);
  EXPECT_EQ(back.transparentIndex, 7);
  EXPECT_EQ(back.offsetY, -2);
  EXPECT_EQ(std::strlen(back.lastError), 255u);
  BYTE again[kRasterImageInfoSize];
  StoreRasterImageInfo(back, again);
  // Both blocks start uninitialised, so this also shows that the store writes the gaps between
  // fields; a skipped byte would compare whatever was on the stack.
  EXPECT_EQ(std::memcmp(block, again, kRasterImageInfoSize), 0);
}

TEST(RasterImage, PixelAccessAtEveryDepth) {
  for (LONG bits : {1, 4, 8}) {
    RasterImage image(9, 3, bits, 0);
    image.SetGreyPalette();
    // Values run up to 8 * 3 + 2 = 26, too large for 1 or 4 bits, so writes must drop the high
    // bits: 26 becomes 10 at 4 bits. Reading starts after the last write, which exposes a write
    // that disturbs its neighbours.
    BYTE mask = static_cast<BYTE>((1 << bits) - 1);
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 9; ++x) image.SetPixelIndexAt(x, y, static_cast<BYTE>(x * 3 + y));
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 9; ++x)
        ASSERT_EQ(image.PixelIndexAt(x, y), (x * 3 + y) & mask) << bits << " bits at " << x << "," << y;
    // x = 0 is the high bit or nibble of the first byte.
    if (bits == 1) {
      EXPECT_EQ(image.Row(0)[0] & 0x80, 0);
    }
    if (bits == 4) {
      EXPECT_EQ(image.Row(1)[0], 0x14);
    }
  }
  RasterImage colour(5, 2, 24, 0);
  // A 24-bit pixel has no fourth byte, so the reserved value returned is taken from
  // transparentColor.
  colour.info.transparentColor.rgbReserved = 9;
  colour.SetPixelColorAt(4, 1, RGB(10, 20, 30));
  RGBQUAD q = colour.PixelColorAt(4, 1);
  EXPECT_EQ(q.rgbRed, 10);
  EXPECT_EQ(q.rgbBlue, 30);
  EXPECT_EQ(q.rgbReserved, 9);
  EXPECT_EQ(colour.Row(1)[12], 30);
}

TEST(RasterImage, OutsideAndTransparentAnswers) {
  RasterImage image(4, 4, 8, 0);
  image.SetPaletteEntry(5, 50, 60, 70);
  EXPECT_EQ(image.PixelIndexAt(-1, 0), 0);
  image.info.transparentIndex = 5;
  EXPECT_EQ(image.PixelIndexAt(-1, 0), 5);
  EXPECT_EQ(image.PixelColorAt(4, 0).rgbGreen, 60);
  EXPECT_EQ(image.TransparentColor().rgbBlue, 70);
  // Rows are 4 bytes long here, so an unchecked write at x = 4 would land on the first pixel of
  // the next row.
  image.SetPixelIndexAt(4, 0, 1);  // ignored
  image.SetPixelColorAt(0, -1, RGBQUAD{1, 1, 1, 0});
  EXPECT_EQ(image.AlphaAt(0, 0), 0);
}

TEST(RasterImage, PaletteOperations) {
  RasterImage image(3, 1, 8, 0);
  image.SetPaletteEntry(2, 10, 20, 30);
  image.SetPaletteEntry(7, 10, 20, 30);
  // RGBQUAD lists blue first, so this is the colour of entries 2 and 7; the lower index wins a
  // tie.
  EXPECT_EQ(image.NearestPaletteIndex(RGBQUAD{30, 20, 10, 0}), 2);
  EXPECT_EQ(image.NearestPaletteIndex(RGBQUAD{31, 20, 10, 0}), 2);
  EXPECT_FALSE(image.PaletteHasAlpha());
  image.SetPaletteEntry(9, 0, 0, 0, 1);
  EXPECT_TRUE(image.PaletteHasAlpha());

  image.SetPixelIndexAt(0, 0, 2);
  image.SetPixelIndexAt(1, 0, 9);
  image.SetPixelIndexAt(2, 0, 4);
  // Palette entries and the pixels using them are swapped together, so the picture looks the same.
  image.SwapPaletteIndexes(2, 9);
  EXPECT_EQ(image.PixelIndexAt(0, 0), 9);
  EXPECT_EQ(image.PixelIndexAt(1, 0), 2);
  EXPECT_EQ(image.PixelIndexAt(2, 0), 4);
  EXPECT_EQ(image.GetPaletteEntry(9).rgbRed, 10);

  image.SetGreyPalette();
  EXPECT_TRUE(image.HasGreyPalette());
  RasterImage sixteen(2, 2, 4, 0);
  sixteen.SetGreyPalette();
  EXPECT_EQ(sixteen.GetPaletteEntry(1).rgbGreen, 17);
  EXPECT_EQ(sixteen.GetPaletteEntry(15).rgbRed, 255);
  EXPECT_FALSE(sixteen.HasGreyPalette());

  const BYTE red[] = {1, 2, 3};
  // Null green and blue channels reuse the red one.
  sixteen.SetPaletteFromChannels(3, red, nullptr, nullptr);
  EXPECT_EQ(sixteen.GetPaletteEntry(2).rgbBlue, 3);
  const BYTE triples[] = {9, 8, 7};
  sixteen.SetPaletteFromTriples(triples, 1);
  EXPECT_EQ(sixteen.GetPaletteEntry(0).rgbBlue, 7);
  EXPECT_EQ(sixteen.GetPaletteEntry(16).rgbBlue, 0);
}

TEST(RasterImage, TakeBuffersEmptiesTheSourceAndCopiesAreDeep) {
  RasterImage a(6, 4, 24, 2);
  a.CreateAlphaChannel();
  a.SetAlphaAt(5, 3, 77);
  a.SetPixelColorAt(1, 1, RGB(1, 2, 3));
  BYTE* dib = a.Dib();
  RasterImage b(0);
  b.TakeBuffersFrom(a);
  EXPECT_FALSE(a.HasPicture());
  EXPECT_EQ(a.AlphaChannel(), nullptr);
  EXPECT_EQ(b.Dib(), dib);
  EXPECT_EQ(b.AlphaAt(5, 3), 77);
  EXPECT_EQ(b.info.format, 2);
  EXPECT_EQ(b.info.colorType, 4);

  RasterImage c(b, true, false, true);
  EXPECT_NE(c.Dib(), b.Dib());
  EXPECT_EQ(c.AlphaAt(5, 3), 77);
  EXPECT_EQ(c.PixelColorAt(1, 1).rgbBlue, 3);
  RasterImage paletteOnly(b, false, false, false);
  EXPECT_EQ(paletteOnly.AlphaChannel(), nullptr);

  // Declared after b, the view is destroyed first and so never points at a dead owner.
  RasterImage view(0);
  view.ShareBuffersOf(&b);
  EXPECT_EQ(view.info.viewOwner, &b);
  EXPECT_EQ(view.Dib(), b.Dib());
}  // the view's destruction frees nothing of b: ASan would report otherwise

TEST(RasterImage, RowConversions) {
  const BYTE rows24[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  BYTE* wide = RasterImage::Expand24To32(rows24, 2, 2);
  const BYTE expected[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  EXPECT_EQ(std::memcmp(wide, expected, sizeof expected), 0);
  BYTE* narrow = RasterImage::Pack32To24(wide, 2, 2);
  // Bytes 6, 7, 14 and 15 are row padding and are left out of the comparison.
  for (int i : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(narrow[i], rows24[i]);
  std::free(wide);
  std::free(narrow);

  // 5-6-5 and 5-5-5 words, converted in place from the start of the rows.
  RasterImage image(3, 2, 24, 0);
  const WORD words[] = {0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x0821, 0x8421, 0};
  // Source rows are 8 bytes and result rows 12 in the same memory. A plain forward pass would
  // overwrite the second word, at bytes 2 and 3, with the first pixel's bytes 0 to 2 before
  // reading it.
  for (int i = 0; i < 8; ++i) PutLE16(image.info.pixels + 2 * i, words[i]);
  image.ConvertBitfieldsTo24(image.info.pixels, 0xF800, 0x07E0, 0x001F, 16);
  EXPECT_EQ(image.PixelColorAt(0, 0).rgbRed, 0xF8);
  EXPECT_EQ(image.PixelColorAt(1, 0).rgbGreen, 0xFC);
  EXPECT_EQ(image.PixelColorAt(2, 0).rgbBlue, 0xF8);
  RGBQUAD q = image.PixelColorAt(1, 1);
  // 0x0821 holds 1 in each field; widening to 8 bits gives 1 << 3 = 8 for red and blue, and 1 << 2
  // = 4 for the six-bit green.
  EXPECT_EQ(q.rgbRed, 8);
  EXPECT_EQ(q.rgbGreen, 4);
  EXPECT_EQ(q.rgbBlue, 8);
}

TEST(RasterImage, AlphaAndSelectionBookkeeping) {
  RasterImage image(3, 2, 24, 0);
  EXPECT_FALSE(image.FlipAlphaChannel());
  ASSERT_TRUE(image.CreateAlphaChannel());
  image.FillAlpha(200);
  image.SetAlphaAt(0, 0, 1);
  ASSERT_TRUE(image.FlipAlphaChannel());
  EXPECT_EQ(image.AlphaAt(0, 1), 1);
  ASSERT_TRUE(image.MirrorAlphaChannel());
  EXPECT_EQ(image.AlphaAt(2, 1), 1);
  EXPECT_EQ(image.AlphaAt(0, 0), 200);
  image.DeleteAlphaChannel();
  EXPECT_EQ(image.info.colorType, 2);
  image.DeleteSelectionMask();
  EXPECT_EQ(image.info.selectionLeft, 3);
  EXPECT_EQ(image.info.selectionBottom, 2);
  BYTE dark[3] = {0, 0, 10}, light[3] = {0, 10, 0};
  // The middle byte is green, which weighs more in luminance than the same value in the third
  // byte, red.
  EXPECT_EQ(RasterImage::CompareLuminance(light, dark), 1);
  EXPECT_EQ(RasterImage::CompareLuminance(dark, light), -1);
}

}  // namespace
