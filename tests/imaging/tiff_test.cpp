/*
 * Tests TIFF reading and writing against ImageMagick, the libtiff tools and netpbm. Reader tests
 * have those programs make files of many kinds (compressions, depths, orientations, tiles) and
 * compare our pixels with theirs; writer tests write pictures, then have tiffinfo and ImageMagick
 * read the result. A page is chosen through info.frameToLoad before loading, and info.frameCount
 * reports how many there are. Nonzero tolerances are for JPEG pages we wrote, and for CMYK and
 * 16-bit grey made by ImageMagick. Tests return early, passing, if a program they look for is
 * missing.
 */
#include "imaging/tiff_image.h"

#include <gtest/gtest.h>

#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

class TiffFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    source_ = dir_ / "source.ppm";
    WritePnm(source_, MakePattern(19, 11, 3));
  }
  fs::path Make(const std::string& name, const std::string& options, const fs::path& from = {}) {
    fs::path file = dir_ / name;
    // EXPECT rather than ASSERT, because gtest's fatal checks work only in functions that return
    // void; the path is returned even when the conversion failed.
    EXPECT_TRUE(RunCommand("convert-im6.q16 " + Quote(from.empty() ? source_ : from) + " " + options + " " +
                           Quote(file)));
    return file;
  }
  fs::path dir_, source_;
};

bool Load(RasterImage& image, const fs::path& file, LONG frame = 0) {
  // The page number must be set before LoadFile, which takes it from info; pages count from 0.
  image.info.frameToLoad = frame;
  return image.LoadFile(file, kImageTiff);
}

TEST_F(TiffFiles, PagesAreCountedAndSelected) {
  if (!HaveTool("convert-im6.q16")) return;
  // The three pages differ in size, so the width alone tells which one was loaded.
  WritePnm(dir_ / "b.ppm", MakePattern(7, 5, 3, 2));
  WritePnm(dir_ / "c.ppm", MakePattern(9, 4, 3, 3));
  fs::path file = dir_ / "pages.tif";
  ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(source_) + " " + Quote(dir_ / "b.ppm") + " " +
                         Quote(dir_ / "c.ppm") + " -compress LZW " + Quote(file)));
  RasterImage image(0);
  ASSERT_TRUE(Load(image, file, 2)) << image.LastError();
  EXPECT_EQ(image.info.frameCount, 3);
  EXPECT_EQ(image.Width(), 9);
  EXPECT_EQ(MaxDifference(FromRaster(image), ImageMagickPixels(dir_ / "c.ppm")), 0);
  RasterImage missing(0);
  EXPECT_FALSE(Load(missing, file, 3));
  EXPECT_STREQ(missing.LastError(), "Error: page not present in TIFF file");
  // A page number out of range still yields the true count, so a caller can learn from the failure
  // how many pages there are.
  EXPECT_EQ(missing.info.frameCount, 3);
  EXPECT_FALSE(Load(missing, file, -1));
}

TEST_F(TiffFiles, PageKindsDecodeToImageMagicksPixels) {
  if (!HaveTool("convert-im6.q16")) return;
  Pixels bilevel = MakePattern(19, 11, 1);
  // Forcing pure black and white beforehand leaves the bilevel conversions no greys to threshold
  // or dither.
  for (auto& v : bilevel.data) v = v & 0x40 ? 255 : 0;
  WritePnm(dir_ / "bilevel.pgm", bilevel);
  // An empty from means the default source picture. bits is the depth expected in memory, which
  // need not be the file's: 16-bit grey loads as 8, 2-bit grey and CMYK as 24.
  const struct {
    const char* name;
    std::string options;
    fs::path from;
    WORD bits;
  } kinds[] = {
      {"rgb.tif", "-compress LZW", {}, 24},
      {"rgb-jpeg.tif", "-compress JPEG -quality 90", {}, 24},
      {"grey8.tif", "-colorspace gray -depth 8", {}, 8},
      {"grey16.tif", "-colorspace gray -depth 16", {}, 8},
      {"grey4.tif", "-colorspace gray -depth 4", {}, 4},
      {"grey2.tif", "-colorspace gray -depth 2", {}, 24},
      {"palette.tif", "-colors 50 -type Palette", {}, 8},
      {"palette16.tif", "-colors 12 -type Palette -depth 4", {}, 4},
      {"g4.tif", "-type bilevel -compress Group4", dir_ / "bilevel.pgm", 1},
      {"planar.tif", "-interlace Plane", {}, 24},
      {"cmyk.tif", "-colorspace CMYK", {}, 24},
  };
  // netpbm writes the one-bit black-is-zero kind.
  ASSERT_TRUE(RunCommand("pgmtopbm -threshold " + Quote(dir_ / "bilevel.pgm") + " | pnmtotiff -minisblack > " +
                         Quote(dir_ / "minisblack1.tif") + " 2>/dev/null"));
  for (const auto& [name, bits] : {std::pair{"minisblack1.tif", 1}}) {
    RasterImage image(0);
    ASSERT_TRUE(Load(image, dir_ / name)) << image.LastError();
    EXPECT_EQ(image.BitCount(), bits) << name;
    EXPECT_EQ(MaxDifference(FromRaster(image), ImageMagickPixels(dir_ / name)), 0) << name;
  }
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    fs::path file = Make(k.name, k.options, k.from);
    RasterImage image(0);
    ASSERT_TRUE(Load(image, file)) << image.LastError();
    EXPECT_EQ(image.BitCount(), k.bits);
    int difference = MaxDifference(FromRaster(image), ImageMagickPixels(file));
    // A negative difference would slip under the upper bound below, so it is ruled out first.
    EXPECT_GE(difference, 0);
    // 16-bit samples keep their high byte where ImageMagick rounds.
    EXPECT_LE(difference, std::string(k.name) == "cmyk.tif" || std::string(k.name) == "grey16.tif" ? 1 : 0);
  }
}

TEST_F(TiffFiles, AlphaPages) {
  if (!HaveTool("convert-im6.q16")) return;
  WritePnm(dir_ / "rgba.pam", MakePattern(19, 11, 4));
  Pixels ga = MakePattern(19, 11, 2);
  WritePnm(dir_ / "ga.pam", ga);
  for (const char* name : {"rgba.pam", "ga.pam"}) {
    SCOPED_TRACE(name);
    fs::path file = Make(std::string(name) + ".tif", "-alpha on", dir_ / name);
    RasterImage image(0);
    ASSERT_TRUE(Load(image, file)) << image.LastError();
    ASSERT_NE(image.AlphaChannel(), nullptr);
    EXPECT_EQ(MaxDifference(FromRaster(image, true), ImageMagickPixels(file, true)), 0);
  }
  // Our own reader gives back colour and alpha as written.
  RasterImage rgba(0);
  ToRaster(MakePattern(19, 11, 4), rgba);
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  // Colour pages are written as JPEG, so the top quality keeps the loss on this noisy pattern
  // within the bound.
  rgba.info.quality = 100;
  ASSERT_TRUE(rgba.WriteToBuffer(&buffer, &size, kImageTiff));
  MemoryImageStream stream(buffer, size);
  RasterImage back(0);
  ASSERT_TRUE(back.ReadFormat(&stream, kImageTiff)) << back.LastError();
  std::free(buffer);
  int difference = MaxDifference(FromRaster(back, true), FromRaster(rgba, true));
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, 40);  // JPEG on noise; multiplied colour would be far off
}

TEST_F(TiffFiles, OrientationsMatchAutoOrient) {
  if (!HaveTool("convert-im6.q16")) return;
  // The last four names exchange rows and columns, so the 19 x 11 source comes out 11 x 19 when
  // upright.
  const char* orientations[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  // Grey and colour pages load at different depths, so both kinds of pixel get turned.
  for (const char* kind : {"-colorspace gray", "-compress LZW"})
    for (const char* orientation : orientations) {
      SCOPED_TRACE(testing::Message() << orientation << " " << kind);
      // Both options begin with -co, so the third letter decides: colorspace gives g, compress
      // gives c, and the two files of one orientation keep separate names.
      fs::path file = Make(std::string(orientation) + (kind[1] == 'c' && kind[2] == 'o' && kind[3] == 'l' ? "g" : "c") +
                               ".tif",
                           std::string(kind) + " -orient " + orientation);
      RasterImage image(0);
      ASSERT_TRUE(Load(image, file)) << image.LastError();
      Pixels upright = ParsePnm(
          RunBinary("convert-im6.q16 " + Quote(file) + " -auto-orient -depth 8 -type TrueColor ppm:-"));
      EXPECT_EQ(MaxDifference(FromRaster(image), upright), 0);
    }
}

// A written file: tiffinfo accepts it, ImageMagick reads back what we wrote.
// (ImageMagick reads JPEG pages through libtiff's RGBA reader, which
// multiplies colour by alpha.)
void ExpectWrittenFile(const fs::path& file, const RasterImage& image, int tolerance) {
  std::string info;
  EXPECT_TRUE(RunCommand("tiffinfo " + Quote(file) + " 2>&1", &info));
  // Leaving off the first letter matches both Error and error.
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  bool alpha = image.AlphaChannel() != nullptr;
  Pixels ours = FromRaster(image, alpha);
  // Our side is multiplied by alpha to match that reader: colour 200 with alpha 128 becomes 200 *
  // 128 / 255 = 100. Grey with alpha is 8-bit and not JPEG, so it stays as it is.
  if (alpha && image.BitCount() == 24)
    for (std::size_t i = 0; i < ours.data.size(); i += 4)
      for (int c = 0; c < 3; ++c) ours.data[i + c] = BYTE(ours.data[i + c] * ours.data[i + 3] / 255);
  int difference = MaxDifference(ImageMagickPixels(file, alpha), ours);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, tolerance);
}

TEST_F(TiffFiles, WrittenPagesPassTiffinfoAndReadBack) {
  if (!HaveTool("tiffinfo") || !HaveTool("convert-im6.q16")) return;
  RasterImage one(13, 5, 1, 0), four(13, 5, 4, 0), grey(13, 5, 8, 0), palette(13, 5, 8, 0), colour(0), rgba(0),
      greyAlpha(13, 5, 8, 0);
  one.SetPaletteEntry(1, 255, 255, 255);  // black, white: written turned round
  for (int i = 0; i < 16; ++i) four.SetPaletteEntry(BYTE(i), BYTE(i * 16), BYTE(255 - i * 9), BYTE(i * 5));
  grey.SetGreyPalette();
  greyAlpha.SetGreyPalette();
  greyAlpha.CreateAlphaChannel();
  for (int i = 0; i < 256; ++i) palette.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(i * 3), BYTE(255 - i));
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 13; ++x)
      for (RasterImage* image : {&one, &four, &grey, &palette, &greyAlpha}) {
        image->SetPixelIndexAt(x, y, BYTE(x * 11 + y * 3));
        image->SetAlphaAt(x, y, BYTE(x * 20));
      }
  // Gentle gradients instead of the noise pattern, since JPEG can keep these within the tolerance
  // of 6.
  Pixels smooth{13, 5, 4, {}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) smooth.data.insert(smooth.data.end(), {BYTE(x * 15), BYTE(y * 40), 128, BYTE(x * 19)});
  ToRaster(smooth, rgba);
  smooth.channels = 3;
  smooth.data.clear();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) smooth.data.insert(smooth.data.end(), {BYTE(x * 15), BYTE(y * 40), 128});
  ToRaster(smooth, colour);
  colour.info.quality = 95;
  rgba.info.quality = 95;
  // compression is the text tiffinfo prints after Compression Scheme, and tolerance the largest
  // channel difference allowed. The table pins the writer's choice: Group 4 for 1 bit, none for 4
  // bits, PackBits for 8 bits and JPEG for 24.
  const struct {
    const char* name;
    RasterImage* image;
    const char* compression;
    int tolerance;
  } cases[] = {
      {"one.tif", &one, "CCITT Group 4", 0},       {"four.tif", &four, "None", 0},
      {"grey.tif", &grey, "PackBits", 0},          {"palette.tif", &palette, "PackBits", 0},
      {"greyalpha.tif", &greyAlpha, "PackBits", 0}, {"colour.tif", &colour, "JPEG", 6},
      {"rgba.tif", &rgba, "JPEG", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir_ / c.name;
    {
      // The inner block ends the stream before the file is read back; bytes still buffered would
      // otherwise be missing.
      std::FILE* out = std::fopen(file.c_str(), "wb");
      FileImageStream stream(out, true);
      ASSERT_TRUE(c.image->WriteFormat(&stream, kImageTiff)) << c.image->LastError();
    }
    std::string info;
    RunCommand("tiffinfo " + Quote(file) + " 2>&1", &info);
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info;
    EXPECT_EQ(ReadFileBytes(file)[0], 'M');  // big-endian
    ExpectWrittenFile(file, *c.image, c.tolerance);
  }
  // Writing changed the picture itself: entry 1 was set to white above, and now entry 0 is. Code
  // that keeps indexes into a 1-bit picture must not count on them after writing.
  EXPECT_EQ(one.GetPaletteEntry(0).rgbRed, 255);  // white first now
}

TEST_F(TiffFiles, MultiPageWriter) {
  if (!HaveTool("tiffinfo") || !HaveTool("convert-im6.q16")) return;
  fs::path file = dir_ / "pages.tif";
  std::FILE* out = std::fopen(file.c_str(), "w+b");
  FileImageStream stream(out, true);
  TiffImage writer;
  for (int page = 0; page < 3; ++page) {
    RasterImage picture(6 + page, 4, 8, 0);
    picture.SetGreyPalette();
    picture.SetPixelIndexAt(page, 1, 200);
    writer.ShareBuffersOf(&picture);
    // The second argument says whether more pages follow: true for pages 0 and 1, false for page
    // 2.
    ASSERT_TRUE(writer.WriteImage(&stream, page < 2)) << writer.LastError();
    writer.ShareBuffersOf(&picture);  // the writer's view must go before the picture
    // Taking from an empty image leaves the writer without the shared pointers. It must happen in
    // this turn, because picture is destroyed at the end of the loop body while writer lives on.
    RasterImage detached(0);
    writer.TakeBuffersFrom(detached);
  }
  // The stream is still in scope, so it is closed by hand before tiffinfo opens the file.
  stream.Close();
  std::string info;
  ASSERT_TRUE(RunCommand("tiffinfo " + Quote(file) + " 2>&1", &info));
  EXPECT_NE(info.find("Page Number: 3-3"), std::string::npos) << info;
  EXPECT_NE(info.find("PageName: Page 2"), std::string::npos);
  for (LONG page = 0; page < 3; ++page) {
    RasterImage back(0);
    // Page p is 6 + p wide and has its bright pixel at column p, so pages written in the wrong
    // order would fail.
    ASSERT_TRUE(Load(back, file, page));
    EXPECT_EQ(back.info.frameCount, 3);
    EXPECT_EQ(back.Width(), 6 + page);
    EXPECT_EQ(back.PixelIndexAt(page, 1), 200);
  }
}

}  // namespace

// Uncompressed tiles whose byte size is no multiple of 1,024 (16 x 16 RGB is
// 768 bytes, 16 x 16 at 4 bits 128), written by libtiff's own tiffcp and read
// by pixels like tifftopnm, from a file and from memory.
TEST_F(TiffFiles, UncompressedTilesOfAnySize) {
  if (!HaveTool("tiffcp") || !HaveTool("tifftopnm") || !HaveTool("pnmtotiff")) return;
  WritePnm(dir_ / "rgb.ppm", MakePattern(16, 16, 3));
  Pixels grey = MakePattern(32, 32, 1);
  // Rounding down to multiples of 17 leaves 16 levels, which 4 bits hold exactly: 100 becomes 85,
  // stored as 5.
  for (auto& v : grey.data) v = static_cast<std::uint8_t>(v / 17 * 17);
  WritePnm(dir_ / "grey.pgm", grey);
  const std::pair<const char*, std::string> files[] = {
      {"rgb-tiles.tif", "pnmtotiff " + Quote(dir_ / "rgb.ppm")},
      {"grey4-tiles.tif", "pnmdepth 15 " + Quote(dir_ / "grey.pgm") + " | pnmtotiff"},
  };
  for (const auto& [name, make] : files) {
    SCOPED_TRACE(name);
    fs::path strips = dir_ / (std::string(name) + ".strips");
    fs::path file = dir_ / name;
    ASSERT_TRUE(RunCommand(make + " > " + Quote(strips) + " 2>/dev/null"));
    // tiffcp turns the strips into 16 x 16 tiles: one for the colour picture, four for the 32 x 32
    // grey.
    ASSERT_TRUE(RunCommand("tiffcp -c none -t -w 16 -l 16 " + Quote(strips) + " " + Quote(file)));
    // pnmdepth scales 4-bit samples back to 0..255, so 5 is 85 again.
    const Pixels reference = AsRgb(ParsePnm(RunBinary("tifftopnm " + Quote(file) + " 2>/dev/null | pnmdepth 255")));
    RasterImage fromFile(0);
    ASSERT_TRUE(Load(fromFile, file)) << fromFile.LastError();
    std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    MemoryImageStream stream(bytes.data(), bytes.size());
    RasterImage fromMemory(0);
    ASSERT_TRUE(fromMemory.ReadFormat(&stream, kImageTiff)) << fromMemory.LastError();
    for (const RasterImage* image : {&fromFile, &fromMemory}) EXPECT_EQ(MaxDifference(FromRaster(*image), reference), 0);
  }
}

// 16-bit grey in tiles of every shape, from one tile per 16 x 16 block to one
// tile larger than the whole picture, compressed or not and in either byte
// order: each pixel is the high byte of tifftopnm's sample from the striped
// original.
TEST_F(TiffFiles, SixteenBitGreyTilesKeepTheHighByte) {
  if (!HaveTool("tiffcp") || !HaveTool("tifftopnm") || !HaveTool("pnmtotiff")) return;
  // Neither side is a multiple of a tile side used below, so tiles at the right and bottom edges
  // stick out of the picture and must be cut.
  const int width = 53, height = 41;
  // Two pattern bytes a pixel make the big-endian samples of a 16-bit PGM.
  const Pixels samples = MakePattern(width, height, 2, 5);
  // A maximum of 65535 tells PGM readers that a sample has two bytes, high byte first.
  std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  std::vector<std::uint8_t> pgm(header.begin(), header.end());
  pgm.insert(pgm.end(), samples.data.begin(), samples.data.end());
  WriteFileBytes(dir_ / "grey16.pgm", pgm);
  const fs::path strips = dir_ / "strips.tif";
  ASSERT_TRUE(RunCommand("pnmtotiff " + Quote(dir_ / "grey16.pgm") + " > " + Quote(strips) + " 2>/dev/null"));

  const std::vector<std::uint8_t> sixteen = RunBinary("tifftopnm " + Quote(strips) + " 2>/dev/null");
  // Size and header are checked because the loop below skips the header by its length and takes
  // sample pairs by position.
  ASSERT_EQ(sixteen.size(), header.size() + samples.data.size());
  ASSERT_TRUE(std::equal(header.begin(), header.end(), sixteen.begin()));
  Pixels reference{width, height, 1, {}};
  // Steps of 2 keep the first byte of each sample: 0x12FF becomes 0x12, where rounding would give
  // 0x13.
  for (std::size_t i = header.size(); i < sixteen.size(); i += 2) reference.data.push_back(sixteen[i]);
  reference = AsRgb(reference);

  // The picture needs 4 x 3 tiles of 16 x 16 but a single one of 64 x 64. The options -B and -L
  // ask tiffcp for big-endian and little-endian files.
  const struct {
    int tileWidth, tileHeight;
    const char* options;
  } layouts[] = {
      {16, 16, "-c none"}, {32, 16, "-c none"}, {16, 48, "-c lzw"},  {48, 32, "-c zip"},
      {64, 64, "-c none"}, {256, 128, "-c lzw"}, {32, 32, "-c none -B"}, {16, 16, "-c zip -L"},
  };
  for (const auto& layout : layouts) {
    const std::string name =
        std::to_string(layout.tileWidth) + "x" + std::to_string(layout.tileHeight) + " " + layout.options;
    SCOPED_TRACE(name);
    const fs::path file = dir_ / "tiles.tif";
    ASSERT_TRUE(RunCommand("tiffcp " + std::string(layout.options) + " -t -w " + std::to_string(layout.tileWidth) +
                           " -l " + std::to_string(layout.tileHeight) + " " + Quote(strips) + " " + Quote(file)));
    RasterImage image(0);
    ASSERT_TRUE(Load(image, file)) << image.LastError();
    EXPECT_EQ(image.BitCount(), 8);
    EXPECT_EQ(MaxDifference(FromRaster(image), reference), 0);
  }
}
