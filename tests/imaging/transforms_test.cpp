/*
 * Runs RasterImage through flips, mirrors, quarter turns and rescaling and compares the resulting
 * bytes with values worked out from the source. The turn tests start from a computed pattern and
 * check colour and alpha together, so a transform that moves one without the other fails. Pixel
 * rows count from the bottom here: y 0 is the lowest row on screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "imaging/raster_image.h"
#include "picture_checks.h"

namespace {

// A picture with every pixel and alpha value distinct enough to show a move.
void Fill(RasterImage& image, LONG width, LONG height, LONG bits) {
  ASSERT_TRUE(image.Allocate(width, height, bits, 0));
  if (bits < 24) image.SetGreyPalette();
  ASSERT_TRUE(image.CreateAlphaChannel());
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // The value wraps at 256: x 12, y 5 gives 460, stored as 204.
      BYTE v = static_cast<BYTE>(x * 31 + y * 17 + 3);
      if (bits < 24)
        image.SetPixelIndexAt(x, y, v);
      else
        image.SetPixelColorAt(x, y, RGBQUAD{v, static_cast<BYTE>(v ^ 0x55), static_cast<BYTE>(x + y), 0});
      image.SetAlphaAt(x, y, static_cast<BYTE>(x + 7 * y));
    }
}

void ExpectSame(const RasterImage& a, const RasterImage& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.BitCount(), b.BitCount());
  // The whole stride is compared, so padding bytes must match as well as pixels.
  for (LONG y = 0; y < a.Height(); ++y)
    ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), a.info.stride), 0) << "row " << y;
  ASSERT_EQ(std::memcmp(a.AlphaChannel(), b.AlphaChannel(), std::size_t(a.Width()) * a.Height()), 0);
}

TEST(Transforms, RepeatedTurnsAndFlipsAreIdentities) {
  using Step = std::function<void(RasterImage&)>;
  const std::pair<const char*, std::vector<Step>> sequences[] = {
      {"flip twice", {[](RasterImage& i) { i.FlipRows(); }, [](RasterImage& i) { i.FlipRows(); }}},
      {"mirror twice", {[](RasterImage& i) { i.MirrorColumns(); }, [](RasterImage& i) { i.MirrorColumns(); }}},
      {"left then right",
       {[](RasterImage& i) { i.RotateCounterClockwise(); }, [](RasterImage& i) { i.RotateClockwise(); }}},
      {"right then left",
       {[](RasterImage& i) { i.RotateClockwise(); }, [](RasterImage& i) { i.RotateCounterClockwise(); }}},
  };
  for (LONG bits : {1, 4, 8, 24})
    for (const auto& [name, steps] : sequences) {
      SCOPED_TRACE(testing::Message() << name << " at " << bits << " bits");
      // Unequal sides make a quarter turn change the shape to 6 by 13, and 13 pixels leave a 1-bit
      // row ending inside a byte.
      RasterImage original(0), image(0);
      Fill(original, 13, 6, bits);
      Fill(image, 13, 6, bits);
      steps[0](image);
      // The first step must change something, or a pair of calls that do nothing would pass. The
      // byte count also holds for the turned 6 by 13 picture.
      EXPECT_NE(std::memcmp(image.AlphaChannel(), original.AlphaChannel(), 13 * 6), 0);
      steps[1](image);
      ExpectSame(image, original);
    }
}

TEST(Transforms, QuarterTurnMapsCornersAsDisplayed) {
  RasterImage image(0);
  Fill(image, 5, 3, 24);
  RGBQUAD topLeft = image.PixelColorAt(0, 2);
  RasterImage turned(0);
  ASSERT_TRUE(image.RotateClockwise(&turned));
  ASSERT_EQ(turned.Width(), 3);
  ASSERT_EQ(turned.Height(), 5);
  // Turned clockwise, the top-left corner goes to the top-right.
  EXPECT_TRUE(SameQuad(turned.PixelColorAt(2, 4), topLeft));
  EXPECT_EQ(turned.AlphaAt(2, 4), image.AlphaAt(0, 2));
  EXPECT_EQ(image.Width(), 5);  // the source is left as it was
  // Turning the untouched source the other way takes the top-left corner to the bottom left, which
  // is (0, 0).
  ASSERT_TRUE(image.RotateCounterClockwise());
  EXPECT_TRUE(SameQuad(image.PixelColorAt(0, 0), topLeft));
}

TEST(Rescale, AreaAveragingIsTheExactBlockMean) {
  RasterImage image(0);
  picturetest::ToRaster(picturetest::MakePattern(100, 100, 3), image);
  RasterImage source(image, true, false, false);
  ASSERT_TRUE(image.Rescale(50, 50, 0));
  ASSERT_EQ(image.Width(), 50);
  for (LONG y = 0; y < 50; ++y)
    for (LONG x = 0; x < 50; ++x) {
      const BYTE* out = image.Row(y) + 3 * x;
      for (int c = 0; c < 3; ++c) {
        // Output column x averages source columns 2x and 2x + 1, which start at bytes 6x and 6x +
        // 3. The division drops the remainder, so a sum of 7 must give 1.
        int sum = source.Row(2 * y)[6 * x + c] + source.Row(2 * y)[6 * x + 3 + c] +
                  source.Row(2 * y + 1)[6 * x + c] + source.Row(2 * y + 1)[6 * x + 3 + c];
        ASSERT_EQ(out[c], sum / 4) << x << "," << y << " channel " << c;
      }
    }
}

TEST(Rescale, WideSourcesStayInsideTheirRows) {
  // Float drift over more than 8,192 columns must not reach past a row.
  RasterImage image(8193, 3, 24, 0);
  // With every byte at 200, a mean taken inside the rows is 200 again.
  std::memset(image.info.pixels, 200, image.info.stride * 3);
  ASSERT_TRUE(image.Rescale(8191, 2, 0));
  EXPECT_EQ(image.Width(), 8191);
  EXPECT_NEAR(image.Row(1)[3 * 8190], 200, 1);
  EXPECT_NEAR(image.Row(0)[3 * 4000 + 1], 200, 1);
}

TEST(Rescale, ModesSizesAndCancel) {
  RasterImage image(0);
  Fill(image, 10, 10, 24);
  image.info.progress = 3;
  EXPECT_FALSE(image.Rescale(0, 5, 0));
  BYTE* before = image.Dib();
  EXPECT_TRUE(image.Rescale(10, 10, 1));
  EXPECT_EQ(image.Dib(), before);

  // Bilinear when shrinking one way only: a horizontal ramp stays a ramp.
  RasterImage ramp(8, 4, 24, 0);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 8; ++x) ramp.SetPixelColorAt(x, y, RGBQUAD{BYTE(x * 10), 0, 0, 0});
  ASSERT_TRUE(ramp.Rescale(4, 4, 0));
  // Column 3 takes source column 6, value 60. Averaging columns 6 and 7 would give 65.
  for (LONG x = 0; x < 4; ++x) EXPECT_EQ(ramp.PixelColorAt(x, 2).rgbBlue, x * 20);

  // Nearest on a palette picture keeps the palette.
  RasterImage palette(0);
  Fill(palette, 6, 6, 8);
  ASSERT_TRUE(palette.Rescale(12, 3, 1));
  EXPECT_EQ(palette.BitCount(), 8);
  // Column 2 of 12 comes from source column 1 of 6, and row 1 of 3 from source row 2 of 6.
  EXPECT_EQ(palette.PixelIndexAt(2, 1), BYTE(1 * 31 + 2 * 17 + 3));
  EXPECT_EQ(palette.AlphaAt(2, 1), BYTE(1 + 7 * 2));

  // A set cancel leaves a picture of the new size whose rows were not
  // computed; the info block comes back as it was when the call began.
  image.info.cancel = 1;
  ASSERT_TRUE(image.Rescale(20, 20, 1));
  EXPECT_EQ(image.Width(), 20);
  EXPECT_EQ(image.info.progress, 3);
  EXPECT_EQ(image.info.cancel, 1);
  EXPECT_EQ(image.Row(19)[0], 0);
}

}  // namespace
