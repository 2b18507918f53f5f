/*
 * Checks BMP reading and writing, mostly by comparing decoded pixels with those ImageMagick or
 * Netpbm get from the same file. The inputs come from the converters' command lines or from
 * BuildBmp, which turns a BmpSpec into the bytes of a file. The fixture's tests work on disk in a
 * folder of their own, while the BmpReader tests decode from memory and check exact pixels, error
 * texts and what becomes of the picture held before. Tests that need an outside tool return early
 * when it is absent.
 */
#include "imaging/bmp_image.h"

#include <gtest/gtest.h>

#include "platform/sys/byte_order.h"
#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

bool Load(RasterImage& image, const fs::path& path) { return image.LoadFile(path, kImageBmp); }

bool LoadBytes(RasterImage& image, const std::vector<BYTE>& bytes) {
  MemoryImageStream stream(bytes.data(), bytes.size());
  return image.ReadFormat(&stream, kImageBmp);
}

// Gives the running test a folder named after it, with a 13 x 7 colour source inside. At 24 bits a
// row of 13 pixels takes 39 bytes and is padded to 40, so files made from it exercise row padding
// too.
class BmpFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    source_ = dir_ / "source.ppm";
    WritePnm(source_, MakePattern(13, 7, 3));
  }
  // Our decode against ImageMagick's decode of the same file.
  void ExpectMatchesImageMagick(const fs::path& file, int tolerance = 0) {
    SCOPED_TRACE(file.filename().string());
    RasterImage image(0);
    // A failed assertion leaves only this helper, so a caller's loop still goes on to its next
    // file.
    ASSERT_TRUE(Load(image, file)) << image.LastError();
    int difference = MaxDifference(FromRaster(image), ImageMagickPixels(file));
    // A negative result would slip under the upper bound, so it is refused separately.
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, tolerance);
  }
  fs::path dir_, source_;
};

TEST_F(BmpFiles, ImageMagickAndNetpbmVariantsDecodeToTheirPixels) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("ppmtobmp")) return;
  struct Variant {
    const char* name;
    // The quoted output path is appended at the end: straight after a format prefix such as BMP3:,
    // or after the shell's > in the Netpbm commands.
    std::string command;
  };
  const std::string im = "convert-im6.q16 " + Quote(source_) + " ";
  const Variant variants[] = {
      {"info24.bmp", im + "BMP3:"},
      {"v5-24.bmp", im + "BMP:"},
      {"core24.bmp", im + "BMP2:"},
      {"core8.bmp", im + "-colors 100 BMP2:"},
      {"info8.bmp", im + "-colors 200 BMP3:"},
      {"rle8.bmp", im + "-colors 60 -compress RLE BMP3:"},
      {"info4.bmp", im + "-colors 16 BMP3:"},
      {"info1.bmp", im + "-colors 2 BMP3:"},
      {"v5-32alpha.bmp", im + "-alpha set -channel A -fx 'i/w' +channel BMP:"},
      {"pbm1.bmp", "ppmtobmp -bpp 1 < " + Quote(dir_ / "grey.pgm") + " > "},
      {"pbm4.bmp", "pnmquant 16 " + Quote(source_) + " 2>/dev/null | ppmtobmp -bpp 4 > "},
      {"pbm8.bmp", "pnmquant 200 " + Quote(source_) + " 2>/dev/null | ppmtobmp -bpp 8 > "},
      {"pbm24.bmp", "ppmtobmp -bpp 24 < " + Quote(source_) + " > "},
      {"pbm-os2-8.bmp", "pnmquant 100 " + Quote(source_) + " 2>/dev/null | ppmtobmp -os2 -bpp 8 > "},
  };
  Pixels bilevel = MakePattern(13, 7, 1);
  // Only the high bit counts, 0x7F giving 0 and 0x80 giving 255, because a 1-bit BMP has room for
  // two colours. The file must exist before the loop, where ppmtobmp reads it.
  for (auto& v : bilevel.data) v = v & 0x80 ? 255 : 0;
  WritePnm(dir_ / "grey.pgm", bilevel);
  for (const Variant& v : variants) {
    fs::path file = dir_ / v.name;
    ASSERT_TRUE(RunCommand(v.command + Quote(file)));
    ExpectMatchesImageMagick(file);
  }
}

TEST_F(BmpFiles, SixteenBitFilesWidenBySchifting) {
  if (!HaveTool("convert-im6.q16")) return;
  // Our 16-bit decode widens a 5-bit field by shifting (31 becomes 248), where
  // ImageMagick repeats the high bits: the two differ by at most 7.
  for (const char* subtype : {"RGB565", "RGB555"}) {
    fs::path file = dir_ / (std::string(subtype) + ".bmp");
    ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(source_) + " -define bmp:subtype=" + subtype + " " + Quote(file)));
    // The gap is widest at the top of the range, 255 - 248 = 7. Lower values stay closer: 16 gives
    // 128 against 132.
    ExpectMatchesImageMagick(file, 7);
  }
}

// A bitmap file put together field by field, for the layouts no converter
// writes.
struct BmpSpec {
  BmpSpec(LONG w, LONG h, WORD b, DWORD c = BI_RGB) : width(w), height(h), bits(b), compression(c) {}
  LONG width, height;  // a negative height stores rows top-down
  WORD bits;
  DWORD compression;
  DWORD headerSize = 40;
  bool fileHeader = true;
  // 0 is written as it stands and means the full palette of the depth, 256 entries at 8 bits.
  DWORD colorsUsed = 0;
  std::vector<RGBQUAD> palette;
  std::vector<DWORD> masks;
  // Copied into the file unchanged, so the caller supplies the row order, the padding or the run
  // codes.
  std::vector<BYTE> pixels;
};

// Lays the parts out in file order: file header, info header, masks, palette, pixels. The info
// header starts as zeros, so fields not set here are zero, and a part left empty simply adds no
// bytes.
std::vector<BYTE> BuildBmp(const BmpSpec& s) {
  std::vector<BYTE> header(s.headerSize, 0);
  PutLE32(header.data(), s.headerSize);
  if (s.headerSize == 12) {
    PutLE16(&header[4], s.width);
    PutLE16(&header[6], s.height);
    PutLE16(&header[8], 1);
    PutLE16(&header[10], s.bits);
  } else {
    PutLE32(&header[4], s.width);
    PutLE32(&header[8], s.height);
    PutLE16(&header[12], 1);
    PutLE16(&header[14], s.bits);
    PutLE32(&header[16], s.compression);
    PutLE32(&header[20], static_cast<DWORD>(s.pixels.size()));
    // Pixels per metre: 3780 x 0.0254 is 96 dots per inch, which a test below expects in dpiX.
    PutLE32(&header[24], 3780);
    PutLE32(&header[28], 3780);
    PutLE32(&header[32], s.colorsUsed);
  }
  std::vector<BYTE> masks;
  for (DWORD m : s.masks) masks.insert(masks.end(), {BYTE(m), BYTE(m >> 8), BYTE(m >> 16), BYTE(m >> 24)});
  if (s.headerSize >= 52 && !masks.empty()) {
    std::copy(masks.begin(), masks.end(), header.begin() + 40);
    masks.clear();
  }
  std::vector<BYTE> palette;
  for (RGBQUAD q : s.palette) {
    palette.insert(palette.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
    if (s.headerSize != 12) palette.push_back(0);
  }
  // Must wait until the masks and palette have their final size, as it is their sum. A 40-byte
  // header with three masks and no palette puts the pixels at 14 + 40 + 12 = 66.
  DWORD offBits = 14 + header.size() + masks.size() + palette.size();
  std::vector<BYTE> fileHeader;
  if (s.fileHeader) {
    fileHeader.assign(14, 0);
    // Stored low byte first, this gives 0x42, 0x4D, the letters BM.
    PutLE16(&fileHeader[0], 0x4D42);
    PutLE32(&fileHeader[2], offBits + s.pixels.size());
    PutLE32(&fileHeader[10], offBits);
  }
  std::vector<BYTE> out;
  const std::vector<BYTE>* parts[] = {&fileHeader, &header, &masks, &palette, &s.pixels};
  for (const auto* part : parts) out.insert(out.end(), part->begin(), part->end());
  return out;
}

// The blue value i * 37 wraps at 256, but 37 is odd, so it differs for all 256 possible entries
// and a wrong index shows up as a wrong colour. Entry 7 is blue 259 - 256 = 3, green 178, red 95.
std::vector<RGBQUAD> SomePalette(int entries) {
  std::vector<RGBQUAD> palette;
  for (int i = 0; i < entries; ++i)
    palette.push_back(RGBQUAD{BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5 + 60), 0});
  return palette;
}

// Rows of palette indexes, bottom-up, padded to 4 bytes.
std::vector<BYTE> IndexRows(LONG width, LONG height, int bits, int entries) {
  // Rounds the row's bits up to whole 32-bit units: 9 pixels of 8 bits are 72 bits, so 3 units or
  // 12 bytes.
  std::size_t stride = (width * bits + 31) / 32 * 4;
  std::vector<BYTE> rows(stride * height, 0);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      int index = (x * 7 + y * 3) % entries;
      BYTE& b = rows[y * stride + x * bits / 8];
      // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts by 4 and x
      // = 1 by 0. The rows must start as zeros for the OR to work.
      b |= static_cast<BYTE>(index << (8 - bits - (x * bits) % 8));
    }
  return rows;
}

TEST_F(BmpFiles, HandMadeLayoutsDecodeToImageMagicksPixels) {
  if (!HaveTool("convert-im6.q16")) return;
  BmpSpec rle4{11, 5, 4, BI_RLE4};
  rle4.palette = SomePalette(16);
  for (LONG y = 0; y < 5; ++y) {
    // Row 0 begins with the indexes 0, 5, 10, 15, 4, so its literal is 0, 3, 0x05, 0xA0 and its
    // first run is 2, 0xF4. The literal's two data bytes need no filler, which an odd number
    // would.
    auto index = [y](LONG x) { return BYTE((x * 5 + y) % 16); };
    // A literal of three pixels, then two-pixel runs, then the end of line.
    rle4.pixels.insert(rle4.pixels.end(), {0, 3, BYTE(index(0) << 4 | index(1)), BYTE(index(2) << 4)});
    // Four runs of two, from x = 3, 5, 7 and 9, complete the 11 columns after the literal.
    for (LONG x = 3; x < 11; x += 2)
      rle4.pixels.insert(rle4.pixels.end(), {BYTE(x + 1 < 11 ? 2 : 1), BYTE(index(x) << 4 | (x + 1 < 11 ? index(x + 1) : 0))});
    rle4.pixels.insert(rle4.pixels.end(), {0, 0});
  }
  rle4.pixels.insert(rle4.pixels.end(), {0, 1});

  // Only the header's height is negative. The rows are built with a height of 4, and the sign
  // makes the first of them the top one.
  BmpSpec topDown8{9, -4, 8};
  topDown8.palette = SomePalette(256);
  topDown8.pixels = IndexRows(9, 4, 8, 256);

  BmpSpec topDown24{5, -3, 24};
  // Fifteen one-byte samples a row serve as five 24-bit pixels, padded to 16 bytes.
  topDown24.pixels = IndexRows(5 * 3, 3, 8, 256);

  BmpSpec fewColours{9, 4, 8};  // says 16 colours; pixels found through bfOffBits
  // With 16 entries of 4 bytes the pixels start at 14 + 40 + 64 = 118; a reader that assumed 256
  // entries would look at 1078.
  fewColours.colorsUsed = 16;
  fewColours.palette = SomePalette(16);
  fewColours.pixels = IndexRows(9, 4, 8, 16);

  BmpSpec bitfields565{7, 3, 16, BI_BITFIELDS};
  bitfields565.masks = {0xF800, 0x07E0, 0x001F};
  for (LONG y = 0; y < 3; ++y) {
    for (LONG x = 0; x < 7; ++x) {
      // Each part stays inside its field: red up to 24 of 31, green up to 40 of 63, blue up to 8.
      // The pixel x = 6, y = 2 is 0xC508, stored as 08 C5.
      WORD w = static_cast<WORD>((x * 4 << 11) | (y * 20 << 5) | (x + y));
      bitfields565.pixels.insert(bitfields565.pixels.end(), {BYTE(w), BYTE(w >> 8)});
    }
    // Seven pixels take 14 bytes, and two more bring the row to 16.
    bitfields565.pixels.insert(bitfields565.pixels.end(), {0, 0});
  }

  BmpSpec v4Palette{6, 2, 8};  // the palette stands after a 108-byte header
  v4Palette.headerSize = 108;
  v4Palette.palette = SomePalette(256);
  v4Palette.pixels = IndexRows(6, 2, 8, 256);

  BmpSpec rgba32{3, 2, 32, BI_BITFIELDS};  // red in the low byte
  rgba32.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
  // Red comes first, so a reader that ignored the masks would swap red and blue. Rows of 3 x 4 =
  // 12 bytes need no padding.
  for (int i = 0; i < 6; ++i) rgba32.pixels.insert(rgba32.pixels.end(), {BYTE(i * 40), BYTE(i * 9), BYTE(250 - i), 0xFF});

  const std::pair<const char*, const BmpSpec*> files[] = {
      {"rle4.bmp", &rle4},         {"topdown8.bmp", &topDown8},         {"topdown24.bmp", &topDown24},
      {"fewcolours.bmp", &fewColours}, {"bitfields565.bmp", &bitfields565}, {"v4palette.bmp", &v4Palette},
      {"rgba32.bmp", &rgba32},
  };
  for (const auto& [name, spec] : files) {
    WriteFileBytes(dir_ / name, BuildBmp(*spec));
    // The 16-bit file gets the same tolerance of 7 as the converter's 16-bit files; the others
    // must match exactly.
    ExpectMatchesImageMagick(dir_ / name, spec->bits == 16 ? 7 : 0);
  }
}

// With no file header there is no stored pixel offset, so the reader has to work it out as 40 +
// 1024 = 1064 bytes. The same picture with its file header serves as the reference.
TEST(BmpReader, WithoutFileHeaderThePaletteFollowsTheHeader) {
  BmpSpec spec{6, 3, 8};
  spec.fileHeader = false;
  spec.palette = SomePalette(256);
  spec.pixels = IndexRows(6, 3, 8, 256);
  RasterImage bare(0);
  ASSERT_TRUE(LoadBytes(bare, BuildBmp(spec))) << bare.LastError();
  spec.fileHeader = true;
  RasterImage full(0);
  ASSERT_TRUE(LoadBytes(full, BuildBmp(spec)));
  EXPECT_EQ(MaxDifference(FromRaster(bare), FromRaster(full)), 0);
  // Rows count from the bottom here, as in IndexRows, so the index is 35 + 6 = 41.
  EXPECT_EQ(bare.PixelIndexAt(5, 2), (5 * 7 + 2 * 3) % 256);
  EXPECT_EQ(bare.info.dpiX, 96);
}

TEST(BmpReader, RunsAndMovesOutsideThePictureLoseOnlyThosePixels) {
  BmpSpec spec{4, 3, 8, BI_RLE8};
  spec.palette = SomePalette(256);
  spec.pixels = {6, 5,           // six pixels of 5 on a row of four
                 0, 0,           // end of line
                 0, 2, 3, 0,     // move three right
                 2, 9,           // two pixels of 9: one inside, one past the edge
                 0, 2, 0, 200,   // move far above the picture
                 3, 7, 0, 1};
  RasterImage image(0);
  ASSERT_TRUE(LoadBytes(image, BuildBmp(spec)));
  for (LONG x = 0; x < 4; ++x) EXPECT_EQ(image.PixelIndexAt(x, 0), 5);
  EXPECT_EQ(image.PixelIndexAt(3, 1), 9);
  // Rows of four bytes have no padding, so surplus pixels of the first run, if written, would land
  // here as 5.
  EXPECT_EQ(image.PixelIndexAt(0, 1), 0);
  EXPECT_EQ(image.PixelIndexAt(0, 2), 0);
}

// Each case must give its own error text and leave the image holding the same block. The second
// keeps 30 bytes, which is the file header and only 16 of the 40 info bytes.
TEST(BmpReader, FailuresKeepThePreviousPicture) {
  BmpSpec rle24{2, 2, 24, BI_RLE8};
  rle24.pixels.assign(16, 0);
  BmpSpec jpeg8{2, 2, 8, BI_JPEG};
  jpeg8.palette = SomePalette(256);
  // Just a header, but it asks for 32768 x 16384 pixels of 3 bytes, about 1.6 billion bytes.
  BmpSpec huge{1 << 15, 1 << 14, 24};
  BmpSpec negativeWidth{-4, 2, 24};
  std::vector<BYTE> full = BuildBmp(jpeg8);
  const std::pair<std::vector<BYTE>, const char*> cases[] = {
      {{'B', 'M', 1, 2}, "Not a BMP"},
      {std::vector<BYTE>(full.begin(), full.begin() + 30), "Error reading BMP info"},
      {BuildBmp(rle24), "unknown compression"},
      {full, "compression type not supported"},
      {BuildBmp(huge), "Can't allocate memory"},
      {BuildBmp(negativeWidth), "Can't allocate memory"},
  };
  for (const auto& [bytes, text] : cases) {
    RasterImage image(3, 3, 24, 0);
    BYTE* before = image.Dib();
    EXPECT_FALSE(LoadBytes(image, bytes)) << text;
    EXPECT_STREQ(image.LastError(), text);
    EXPECT_EQ(image.Dib(), before);
  }
  BmpImage codec;
  EXPECT_FALSE(codec.ReadImage(nullptr));
  // These bytes fail with "unknown compression" above, so the text expected below shows that
  // cancelling takes precedence.
  codec.info.cancel = 1;
  std::vector<BYTE> ok = BuildBmp(rle24);
  MemoryImageStream stream(ok.data(), ok.size());
  EXPECT_FALSE(codec.ReadImage(&stream));
  EXPECT_STREQ(codec.LastError(), "Cancelled");
}

TEST(BmpReader, TruncatedPixelDataLeavesBlackRows) {
  BmpSpec spec{8, 8, 24};
  spec.pixels.assign(24 * 8, 0xAB);
  std::vector<BYTE> bytes = BuildBmp(spec);
  // Five of the eight 24-byte rows are cut off. Rows 0 to 2 keep their data and row 3 is the first
  // without any.
  bytes.resize(bytes.size() - 24 * 5);
  RasterImage image(0);
  ASSERT_TRUE(LoadBytes(image, bytes));
  EXPECT_EQ(image.Row(2)[0], 0xAB);
  EXPECT_EQ(image.Row(3)[0], 0);
}

TEST_F(BmpFiles, WrittenFilesReadBackInImageMagickAndNetpbm) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("bmptopnm")) return;
  for (LONG bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    RasterImage image(0);
    ASSERT_TRUE(image.Allocate(11, 5, bits, 0));
    if (bits < 24) {
      auto palette = SomePalette(1 << bits);
      image.SetPaletteFromQuads(palette.data(), palette.size());
      for (LONG y = 0; y < 5; ++y)
        for (LONG x = 0; x < 11; ++x) image.SetPixelIndexAt(x, y, BYTE(x * 3 + y));
    } else {
      ToRaster(MakePattern(11, 5, 3), image);
    }
    fs::path file = dir_ / ("written" + std::to_string(bits) + ".bmp");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    FileImageStream stream(out, true);
    ASSERT_TRUE(image.WriteFormat(&stream, kImageBmp));
    // Closed before the outside tools open the file, so that no bytes are still waiting in a
    // buffer.
    stream.Close();
    // The values set above reach 34, more than 1 or 4 bits can hold, so the reference is what the
    // image holds afterwards, not the formula.
    Pixels ours = FromRaster(image);
    EXPECT_EQ(MaxDifference(ours, ImageMagickPixels(file)), 0);
    // bmptopnm may answer with a bitmap or a grey map; ppmtoppm turns either into three channels
    // for the comparison.
    Pixels netpbm = ParsePnm(RunBinary("bmptopnm " + Quote(file) + " 2>/dev/null | ppmtoppm"));
    EXPECT_EQ(MaxDifference(ours, netpbm), 0);
    if (bits == 8) {
      // Eleven one-byte pixels are padded to 12, which makes 1138 bytes in all.
      EXPECT_EQ(fs::file_size(file), 14u + 40 + 1024 + 12 * 5);
    }
    RasterImage back(0);
    ASSERT_TRUE(Load(back, file));
    EXPECT_EQ(MaxDifference(FromRaster(back), ours), 0);
  }
}

}  // namespace
