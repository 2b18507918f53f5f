/*
 * Checks PNG reading and writing against outside programs. For reading, ImageMagick or netpbm
 * makes a file, the library loads it, and the pixels are compared with ImageMagick's decode of the
 * same file. For writing, the library saves a picture and the result is checked by pngcheck,
 * ImageMagick or the library's own reader. Where the reader drops alpha it composites onto a fixed
 * grey, so the expected pixels are composited the same way; where alpha is kept, colours are
 * compared at visible pixels.
 */
#include "imaging/png_image.h"

#include <gtest/gtest.h>

#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

class PngFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test, so tests that use the same file names stay
    // apart.
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    source_ = dir_ / "source.pam";
    Pixels rgba = MakePattern(29, 17, 4);
    // Some pixels wholly transparent, some wholly opaque.
    for (int i = 0; i < 29 * 17; ++i) {
      std::uint8_t& a = rgba.data[4 * i + 3];
      if (i % 7 == 0) a = 0;
      // The second rule wins where both apply: pixel 35 is divisible by 7 and by 5 and ends up
      // opaque. The remaining pixels keep the graded alpha of the pattern.
      if (i % 5 == 0) a = 255;
    }
    WritePnm(source_, rgba);
  }
  // Files without gamma and colour chunks, so that composition is plain
  // arithmetic on both sides. An option list ending in "PNG8:" names the
  // output kind.
  fs::path Make(const std::string& name, std::string options) {
    fs::path file = dir_ / name;
    std::string kind;
    // ImageMagick takes the kind as a prefix of the output name, not as an option, so it is cut
    // off here and put inside the quotes before the path: "-colors 60 PNG8:" leaves "-colors 60 "
    // as options.
    if (options.size() >= 5 && options.substr(options.size() - 5) == "PNG8:") {
      kind = "PNG8:";
      options.resize(options.size() - 5);
    }
    EXPECT_TRUE(RunCommand("convert-im6.q16 " + Quote(source_) + " " + options +
                           " -define png:exclude-chunk=gAMA,cHRM,sRGB,bKGD,date,tIME,iCCP,vpAg,zTXt,tEXt,pHYs '" +
                           kind + file.string() + "'"));
    return file;
  }
  fs::path dir_, source_;
};

void Load(RasterImage& image, const fs::path& file) {
  EXPECT_TRUE(image.LoadFile(file, kImagePng)) << image.LastError();
}

// ImageMagick's pixels composited onto the grey the reader uses.
Pixels OnGrey(const fs::path& file) {
  return ParsePnm(RunBinary("convert-im6.q16 " + Quote(file) +
                            " -background 'rgb(192,192,192)' -alpha remove -alpha off -depth 8 -type TrueColor ppm:-"));
}

// The picture with the alpha a painter would use: the alpha channel, or the
// palette's alpha bytes, or the transparent index.
Pixels WithAlpha(const RasterImage& image) {
  // The alpha that FromRaster fills in is final when there is a channel; otherwise the loop below
  // replaces it from the palette, which needs a picture with indexed pixels.
  Pixels p = FromRaster(image, true);
  if (image.AlphaChannel()) return p;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      LONG row = image.Height() - 1 - y;
      BYTE index = image.PixelIndexAt(x, row);
      // Palette alpha takes precedence over the transparent index, which can give just 0 or 255.
      BYTE alpha = image.info.paletteAlpha ? image.GetPaletteEntry(index).rgbReserved
                   : image.info.transparentIndex == index ? 0 : 255;
      p.data[(std::size_t(y) * p.width + x) * 4 + 3] = alpha;
    }
  return p;
}

// Colour that shows nothing carries no meaning: compare it only where alpha
// is above 0.
int MaxVisibleDifference(const Pixels& a, const Pixels& b) {
  // The loop steps four bytes at a time, so both pictures must be RGBA.
  if (a.data.size() != b.data.size()) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.data.size(); i += 4) {
    // Alpha is compared before the skip, so a pixel hidden in one picture and visible in the other
    // still counts. With alpha 0 on both sides, red 10 against red 200 is no difference.
    worst = std::max(worst, std::abs(a.data[i + 3] - b.data[i + 3]));
    if (a.data[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.data[i + c] - b.data[i + c]));
  }
  return worst;
}

TEST_F(PngFiles, OpaqueAndCompositedVariantsMatchImageMagick) {
  if (!HaveTool("convert-im6.q16")) return;
  const struct {
    const char* name;
    const char* options;
    // This is the depth expected in memory, not in the file: 2-bit grey is held at 4 bits, and
    // 16-bit samples are cut to 8. The last variant has alpha in the file, yet must load as plain
    // 8-bit pixels without an alpha channel.
    WORD bits;
  } variants[] = {
      {"palette.png", "-alpha off -colors 100 PNG8:", 8},
      {"grey.png", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=8", 8},
      {"grey2.png", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=2", 4},
      {"grey16.png", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=16", 8},
      {"rgb.png", "-alpha off -define png:color-type=2 -define png:bit-depth=8", 24},
      {"rgb16.png", "-alpha off -define png:color-type=2 -define png:bit-depth=16", 24},
      {"rgb-interlaced.png", "-alpha off -interlace PNG -define png:color-type=2", 24},
      {"grey-alpha.png", "-colorspace gray -define png:color-type=4 -define png:bit-depth=8", 8},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    fs::path file = Make(v.name, v.options);
    RasterImage image(0);
    Load(image, file);
    EXPECT_EQ(image.BitCount(), v.bits);
    EXPECT_EQ(image.AlphaChannel(), nullptr);
    int difference = MaxDifference(FromRaster(image), OnGrey(file));
    // Pictures of different size give -1, which the upper bound alone would accept. A difference
    // of 1 is allowed for rounding.
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 1);
  }
}

// netpbm writes grey files of 1, 2 and 4 bits with one grey marked
// transparent; opaque and transparent pixels share bytes.
TEST_F(PngFiles, LowDepthGreyWithTransparentGreyIsCompositedOntoGrey) {
  if (!HaveTool("pnmtopng") || !HaveTool("convert-im6.q16")) return;
  for (int bits : {1, 2, 4}) {
    SCOPED_TRACE(bits);
    const int maxval = (1 << bits) - 1;
    std::string pgm = "P2\n17 5\n" + std::to_string(maxval) + "\n";
    // The i / 17 term shifts the sequence by one from row to row. At 2 bits the first row starts
    // 0, 3, 2, 1, so the transparent grey and opaque ones share a byte. A row of 17 pixels also
    // ends partway through a byte at all three depths.
    for (int i = 0; i < 17 * 5; ++i) pgm += std::to_string((i * 7 + i / 17) % (maxval + 1)) + " ";
    fs::path source = dir_ / ("grey" + std::to_string(bits) + ".pgm");
    fs::path file = dir_ / ("grey" + std::to_string(bits) + ".png");
    WriteFileBytes(source, std::vector<std::uint8_t>(pgm.begin(), pgm.end()));
    // The transparent grey is the value 1 at the file's depth.
    const int level = 255 / maxval;
    char colour[32];
    std::snprintf(colour, sizeof colour, "=rgb:%02x/%02x/%02x", level, level, level);
    ASSERT_TRUE(RunCommand("pnmtopng -transparent '" + std::string(colour) + "' " + Quote(source) + " > " +
                           Quote(file) + " 2>/dev/null"));
    std::string check;
    ASSERT_TRUE(RunCommand("pngcheck -v " + Quote(file), &check));
    // pnmtopng picks the file format itself, so the depth and the tRNS chunk are confirmed first;
    // otherwise the test could pass on another kind of file.
    ASSERT_NE(check.find(std::to_string(bits) + "-bit grayscale"), std::string::npos) << check;
    ASSERT_NE(check.find("tRNS"), std::string::npos) << check;
    RasterImage image(0);
    Load(image, file);
    EXPECT_EQ(MaxDifference(FromRaster(image), OnGrey(file)), 0);
  }
}

TEST_F(PngFiles, TwoBitPalettesWidenToFourBits) {
  if (!HaveTool("pnmtopng") || !HaveTool("convert-im6.q16")) return;
  Pixels four = MakePattern(13, 5, 3);
  // Overwrites the pattern with four repeating colours, (0, 10, 20), (60, 70, 80), (120, 130, 140)
  // and (180, 190, 200), few enough for a 2-bit palette.
  for (std::size_t i = 0; i < four.data.size(); ++i) four.data[i] = (i / 3 % 4) * 60 + (i % 3) * 10;
  WritePnm(dir_ / "four.ppm", four);
  fs::path file = dir_ / "palette2.png";
  ASSERT_TRUE(RunCommand("pnmtopng " + Quote(dir_ / "four.ppm") + " > " + Quote(file) + " 2>/dev/null"));
  std::string check;
  ASSERT_TRUE(RunCommand("pngcheck -v " + Quote(file), &check));
  ASSERT_NE(check.find("2-bit palette"), std::string::npos) << check;
  RasterImage image(0);
  Load(image, file);
  EXPECT_EQ(image.BitCount(), 4);
  // Widening changes the storage but not the index values, so they stay below 4.
  for (LONG x = 0; x < 13; ++x) EXPECT_LT(image.PixelIndexAt(x, 0), 4);
  EXPECT_EQ(MaxDifference(FromRaster(image), ImageMagickPixels(file)), 0);
}

TEST_F(PngFiles, AlphaIsKeptAt8BitsAndCompositedAt16) {
  if (!HaveTool("convert-im6.q16")) return;
  fs::path rgba = Make("rgba.png", "-define png:color-type=6 -define png:bit-depth=8");
  fs::path interlaced = Make("rgba-i.png", "-interlace PNG -define png:color-type=6 -define png:bit-depth=8");
  RasterImage plain(0);
    Load(plain, rgba);
  ASSERT_NE(plain.AlphaChannel(), nullptr);
  EXPECT_EQ(plain.info.colorType, 4);
  EXPECT_EQ(MaxVisibleDifference(FromRaster(plain, true), ImageMagickPixels(rgba, true)), 0);
  RasterImage twin(0);
  Load(twin, interlaced);
  // Both files come from the same source, so every byte must agree, including colours under alpha
  // 0 that the check above passes over.
  EXPECT_EQ(MaxDifference(FromRaster(twin, true), FromRaster(plain, true)), 0);

  fs::path rgba16 = Make("rgba16.png", "-define png:color-type=6 -define png:bit-depth=16");
  RasterImage deep(0);
    Load(deep, rgba16);
  ASSERT_NE(deep.AlphaChannel(), nullptr);
  EXPECT_LE(MaxDifference(FromRaster(deep), OnGrey(rgba16)), 1);
  // The channel exists but is opaque, because the colours have already been composited onto the
  // grey; keeping the old alpha would apply it twice.
  for (LONG x = 0; x < deep.Width(); ++x) EXPECT_EQ(deep.AlphaAt(x, 3), 255);

  fs::path greyAlpha16 = Make("ga16.png", "-colorspace gray -define png:color-type=4 -define png:bit-depth=16");
  // 16-bit grey with alpha is 32 bits a pixel: widened to RGB with alpha kept.
  RasterImage ga(0);
    Load(ga, greyAlpha16);
  ASSERT_NE(ga.AlphaChannel(), nullptr);
  EXPECT_EQ(ga.BitCount(), 24);
  EXPECT_EQ(MaxVisibleDifference(FromRaster(ga, true), ImageMagickPixels(greyAlpha16, true)), 0);
}

TEST_F(PngFiles, PaletteTransparency) {
  if (!HaveTool("convert-im6.q16")) return;
  fs::path several = Make("trns.png", "-colors 60 PNG8:");
  RasterImage image(0);
    Load(image, several);
  // ImageMagick keeps one fully transparent entry first: the transparent index.
  EXPECT_TRUE(image.info.paletteAlpha || image.info.transparentIndex == 0);
  EXPECT_EQ(MaxVisibleDifference(WithAlpha(image), ImageMagickPixels(several, true)), 0);

  // Graded alpha in the palette: written and read as palette alpha.
  RasterImage graded(7, 2, 8, 0);
  // Alpha equals the index here, so the pixels set below, 0 to 240 in steps of 40, cover the range
  // from transparent to nearly opaque.
  for (int i = 0; i < 256; ++i) graded.SetPaletteEntry(BYTE(i), BYTE(i), 100, BYTE(255 - i), BYTE(i));
  for (LONG x = 0; x < 7; ++x) graded.SetPixelIndexAt(x, 0, BYTE(x * 40));
  graded.info.paletteAlpha = 1;
  fs::path gradedFile = dir_ / "graded.png";
  {
    // Nothing here closes the file: that is left to the stream, whose life ends with the block,
    // before the file is read back.
    std::FILE* out = std::fopen(gradedFile.c_str(), "wb");
    FileImageStream stream(out, true);
    ASSERT_TRUE(graded.WriteFormat(&stream, kImagePng));
  }
  RasterImage gradedBack(0);
  Load(gradedBack, gradedFile);
  EXPECT_EQ(gradedBack.info.paletteAlpha, 1);
  EXPECT_EQ(gradedBack.info.transparentIndex, -1);
  EXPECT_EQ(MaxVisibleDifference(WithAlpha(gradedBack), ImageMagickPixels(gradedFile, true)), 0);
  // The check above covers what was written as ImageMagick sees it; this one covers the round trip
  // against the picture in memory.
  EXPECT_EQ(MaxDifference(WithAlpha(gradedBack), WithAlpha(graded)), 0);

  // One fully transparent entry marks the transparent index.
  RasterImage keyed(5, 3, 8, 0);
  for (int i = 0; i < 256; ++i) keyed.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(i / 2), BYTE(255 - i));
  // The row holds indexes 3 to 7, so column 2 has index 5, the transparent one.
  for (LONG x = 0; x < 5; ++x) keyed.SetPixelIndexAt(x, 1, BYTE(x + 3));
  keyed.info.transparentIndex = 5;
  fs::path file = dir_ / "keyed.png";
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    FileImageStream stream(out, true);
    ASSERT_TRUE(keyed.WriteFormat(&stream, kImagePng));
  }
  // The writer moved entry 5 to 0 (pixels included) in the caller's picture.
  EXPECT_EQ(keyed.info.transparentIndex, 0);
  // Entry i was given red i, so a red of 5 in entry 0 shows that the colour moved along with the
  // index. The pixel in column 2 must follow, or it would change colour.
  EXPECT_EQ(keyed.GetPaletteEntry(0).rgbRed, 5);
  EXPECT_EQ(keyed.PixelIndexAt(2, 1), 0);
  RasterImage back(0);
    Load(back, file);
  EXPECT_EQ(back.info.transparentIndex, 0);
  EXPECT_EQ(back.info.paletteAlpha, 0);
  EXPECT_EQ(MaxDifference(FromRaster(back), FromRaster(keyed)), 0);
}

TEST(PngReader, TruncatedAndForeignStreams) {
  RasterImage picture(0);
  ToRaster(MakePattern(40, 30, 3), picture);
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(picture.WriteToBuffer(&buffer, &size, kImagePng));
  // The bytes are copied out first, since the buffer belongs to the caller and is released with
  // free.
  std::vector<BYTE> bytes(buffer, buffer + size);
  std::free(buffer);
  const std::pair<std::vector<BYTE>, const char*> cases[] = {
      {std::vector<BYTE>(bytes.begin(), bytes.begin() + bytes.size() / 2), "Read Error"},
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "Not a PNG file"},
      {{}, "Read Error"},
  };
  for (const auto& [data, text] : cases) {
    // The target already holds a picture, so that a failed read can be shown to leave its pixel
    // memory in place.
    RasterImage image(2, 2, 24, 0);
    BYTE* before = image.Dib();
    MemoryImageStream stream(data.data(), data.size());
    EXPECT_FALSE(image.ReadFormat(&stream, kImagePng));
    EXPECT_STREQ(image.LastError(), text);
    EXPECT_EQ(image.Dib(), before);
  }
}

TEST_F(PngFiles, WrittenFilesPassPngcheckAndReadBack) {
  if (!HaveTool("pngcheck") || !HaveTool("convert-im6.q16")) return;
  RasterImage rgb(0), rgba(0), keyed(0), four(0), one(0);
  ToRaster(MakePattern(23, 9, 3), rgb);
  ToRaster(MakePattern(23, 9, 4), rgba);
  ToRaster(MakePattern(23, 9, 3), keyed);
  keyed.SetPixelColorAt(4, 4, RGB(1, 2, 3));
  keyed.info.transparentIndex = 0;
  // The same colour as the RGB(1, 2, 3) above, written blue first. The index of 0 switches the key
  // on, so that pixel should come out transparent in the file.
  keyed.info.transparentColor = RGBQUAD{3, 2, 1, 0};
  for (auto [image, bits] : {std::pair{&four, 4}, std::pair{&one, 1}}) {
    image->Allocate(23, 9, bits, 0);
    for (int i = 0; i < (1 << bits); ++i) image->SetPaletteEntry(BYTE(i), BYTE(i * 15), BYTE(200 - i), BYTE(i * 3));
    for (LONG y = 0; y < 9; ++y)
      for (LONG x = 0; x < 23; ++x) image->SetPixelIndexAt(x, y, BYTE(x + y));
  }
  const std::pair<const char*, RasterImage*> cases[] = {
      {"rgb.png", &rgb}, {"rgba.png", &rgba}, {"keyed.png", &keyed}, {"four.png", &four}, {"one.png", &one}};
  for (const auto& [name, image] : cases) {
    SCOPED_TRACE(name);
    fs::path file = dir_ / name;
    {
      std::FILE* out = std::fopen(file.c_str(), "wb");
      FileImageStream stream(out, true);
      ASSERT_TRUE(image->WriteFormat(&stream, kImagePng)) << image->LastError();
    }
    EXPECT_TRUE(RunCommand("pngcheck -q " + Quote(file)));
    // Taken after the write, so the file is compared with the picture as the writer left it.
    // Pictures without an alpha channel count as opaque here.
    Pixels ours = FromRaster(*image, true);
    if (!image->AlphaChannel())
      for (std::size_t i = 3; i < ours.data.size(); i += 4) ours.data[i] = 255;
    // Row 4 is the middle of nine rows, so its number is the same from the top and from the bottom
    // and needs no flip.
    if (image == &keyed) ours.data[(4 * 23 + 4) * 4 + 3] = 0;
    // ImageMagick's picture comes first because the first argument's alpha decides which colours
    // are compared.
    EXPECT_EQ(MaxVisibleDifference(ImageMagickPixels(file, true), ours), 0);
    // The key must reach the file without leaving an alpha channel behind in the caller's picture.
    EXPECT_EQ(keyed.AlphaChannel(), nullptr);
  }
}

}  // namespace
