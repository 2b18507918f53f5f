/*
 * Tests the TGA and PCX readers and writers in two ways. The fixture tests exchange files with
 * ImageMagick and netpbm and compare pixels, and they return early, passing, when a program they
 * look for is not installed. The plain tests need no programs: they build files byte by byte for
 * cases such as overlong runs, oversized colour maps and damaged headers, where the exact pixel or
 * error text is known. Both kinds go through RasterImage, which is told the codec by a format
 * constant, and helpers turn its pictures into Pixels for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/byte_order.h"
#include "imaging/pcx_image.h"
#include "imaging/tga_image.h"
#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

class TgaPcxFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A folder named after the running test keeps tests from overwriting each other's files. The
    // two sources have the same size, one with three channels and one with four.
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    source_ = dir_ / "source.ppm";
    WritePnm(source_, MakePattern(21, 9, 3));
    WritePnm(dir_ / "source.pam", MakePattern(21, 9, 4));
  }
  void ExpectDecodes(const fs::path& file, LONG format, bool alpha = false) {
    SCOPED_TRACE(file.filename().string());
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, format)) << image.LastError();
    EXPECT_EQ(MaxDifference(FromRaster(image, alpha), ImageMagickPixels(file, alpha)), 0);
  }
  // netpbm's decode of a Targa file (ImageMagick 6.9 reads Targa rows upside
  // down, its own files included), with alpha from its alpha output.
  Pixels NetpbmTarga(const fs::path& file, bool alpha) {
    fs::path alphaFile = dir_ / "alpha.pgm";
    // tgatoppm writes the alpha file while it runs, so this must finish before alphaFile is read.
    // Colour and alpha are then woven together, three bytes and one byte per pixel.
    Pixels colour = ParsePnm(RunBinary("tgatoppm -alphaout=" + Quote(alphaFile) + " " + Quote(file)));
    if (!alpha) return colour;
    Pixels a = ParsePnm(ReadFileBytes(alphaFile));
    Pixels rgba{colour.width, colour.height, 4, {}};
    for (std::size_t i = 0; i < a.data.size(); ++i)
      rgba.data.insert(rgba.data.end(), {colour.data[3 * i], colour.data[3 * i + 1], colour.data[3 * i + 2], a.data[i]});
    return rgba;
  }
  void ExpectTargaDecodes(const fs::path& file, bool alpha = false) {
    SCOPED_TRACE(file.filename().string());
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, kImageTga)) << image.LastError();
    EXPECT_EQ(MaxDifference(FromRaster(image, alpha), NetpbmTarga(file, alpha)), 0);
  }
  fs::path dir_, source_;
};

bool LoadBytes(RasterImage& image, const std::vector<BYTE>& bytes, LONG format) {
  MemoryImageStream stream(bytes.data(), bytes.size());
  return image.ReadFormat(&stream, format);
}

std::vector<BYTE> WriteBytes(RasterImage& image, LONG format) {
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_TRUE(image.WriteToBuffer(&buffer, &size, format)) << image.LastError();
  // WriteToBuffer hands over a block that the caller must free; copying it into a vector lets
  // callers leave a test early without leaking it.
  std::vector<BYTE> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

void WriteFile(RasterImage& image, const fs::path& file, LONG format) { WriteFileBytes(file, WriteBytes(image, format)); }

TEST_F(TgaPcxFiles, TargaFilesFromImageMagickAndNetpbm) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("ppmtotga") || !HaveTool("tgatoppm")) return;
  const std::string im = "convert-im6.q16 " + Quote(source_) + " ";
  // Each command gets the quoted output name appended. ImageMagick takes it as its last argument,
  // while the netpbm entries end in > so that the shell sends standard output there.
  const std::pair<const char*, std::string> files[] = {
      {"raw24.tga", im + "-compress None"},
      {"rle24.tga", im + "-compress RLE"},
      {"map.tga", im + "-colors 50 -type Palette -compress None"},
      {"maprle.tga", im + "-colors 50 -type Palette -compress RLE"},
      {"grey.tga", im + "-colorspace gray -compress RLE"},
      {"pbm-rgb.tga", "ppmtotga -rgb -norle " + Quote(source_) + " >"},
      {"pbm-rle.tga", "ppmtotga -rgb " + Quote(source_) + " >"},
      {"pbm-cmap.tga", "pnmquant 40 " + Quote(source_) + " 2>/dev/null | ppmtotga -cmap >"},
      {"pbm-mono.tga", "ppmtopgm " + Quote(source_) + " | ppmtotga -mono >"},
  };
  for (const auto& [name, command] : files) {
    ASSERT_TRUE(RunCommand(command + " " + Quote(dir_ / name) + " 2>/dev/null"));
    ExpectTargaDecodes(dir_ / name);
  }
  fs::path rgba = dir_ / "rgba.tga";
  ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(dir_ / "source.pam") + " -compress RLE " + Quote(rgba)));
  ExpectTargaDecodes(rgba, true);
}

// An 18-byte Targa header.
std::vector<BYTE> TgaHeader(BYTE type, WORD width, WORD height, BYTE depth, BYTE descriptor, WORD mapLength = 0,
                            BYTE mapEntryBits = 0) {
  std::vector<BYTE> h(18, 0);
  // Byte 1 announces a colour map and follows mapLength, so type 1 with the default length makes a
  // mapped picture without a map. Bytes not set here, such as the map's first index and the
  // picture's origin, stay zero.
  h[1] = mapLength ? 1 : 0;
  h[2] = type;
  PutLE16(&h[5], mapLength);
  h[7] = mapEntryBits;
  PutLE16(&h[12], width);
  PutLE16(&h[14], height);
  h[16] = depth;
  h[17] = descriptor;
  return h;
}

TEST(TgaReader, SixteenBitPixelsAndRowOrder) {
  // Two rows of two 16-bit pixels, top row first (bit 5), right to left (bit 4).
  std::vector<BYTE> file = TgaHeader(2, 2, 2, 16, 0x30);
  // Words are stored low byte first, with five bits each for red, green and blue under one alpha
  // bit. Full red is 31 << 3 = 248, and a set top bit reads back as alpha 128.
  for (WORD v : {0x7C00, 0xFFFF, 0x001F, 0x83E0}) file.insert(file.end(), {BYTE(v), BYTE(v >> 8)});
  RasterImage image(0);
  ASSERT_TRUE(LoadBytes(image, file, kImageTga)) << image.LastError();
  // File order is mirrored: the first stored pixel is at the top right.
  RGBQUAD red = image.PixelColorAt(1, 1), white = image.PixelColorAt(0, 1);
  EXPECT_EQ(red.rgbRed, 248);
  EXPECT_EQ(red.rgbGreen, 0);
  EXPECT_EQ(image.AlphaAt(1, 1), 0);
  EXPECT_EQ(white.rgbBlue, 248);
  EXPECT_EQ(image.AlphaAt(0, 1), 128);
  // The second stored row lands at y = 0, because y counts upwards from the bottom.
  EXPECT_EQ(image.PixelColorAt(1, 0).rgbBlue, 248);
  EXPECT_EQ(image.AlphaAt(0, 0), 128);
}

TEST(TgaReader, ColourMapsAndRunsAreBounded) {
  // 300 map entries of 24 bits: all consumed, 256 kept; pixels after them.
  std::vector<BYTE> file = TgaHeader(1, 3, 1, 8, 0, 300, 24);
  // Blue, green, red triples. Were reading to stop after 256 entries, the pixels would come from
  // entry 256, giving indexes 0 and 128 rather than 2 and 255.
  for (int i = 0; i < 300; ++i) file.insert(file.end(), {BYTE(i), BYTE(i / 2), 7});
  file.insert(file.end(), {2, 255, 5});
  RasterImage mapped(0);
  ASSERT_TRUE(LoadBytes(mapped, file, kImageTga)) << mapped.LastError();
  EXPECT_EQ(mapped.PixelIndexAt(0, 0), 2);
  EXPECT_EQ(mapped.PixelIndexAt(1, 0), 255);
  EXPECT_EQ(mapped.GetPaletteEntry(255).rgbGreen, 127);
  EXPECT_EQ(mapped.GetPaletteEntry(255).rgbRed, 7);

  // A 16-bit colour map is read at its own entry size.
  std::vector<BYTE> small = TgaHeader(1, 1, 1, 8, 0, 2, 16);
  // Two 16-bit entries, 0x0000 and 0x7C00, then one pixel with index 1. Reading three bytes per
  // entry would run past the data.
  small.insert(small.end(), {0, 0, 0x00, 0x7C, 1});
  RasterImage sixteen(0);
  ASSERT_TRUE(LoadBytes(sixteen, small, kImageTga));
  EXPECT_EQ(sixteen.PixelColorAt(0, 0).rgbRed, 248);

  // A run that passes the end of a row carries on into the next; one past
  // the picture writes nothing outside it.
  std::vector<BYTE> rle = TgaHeader(10, 3, 2, 24, 0);
  // 0x84 repeats its pixel 4 + 1 = 5 times: three fill row 0 and two start row 1. The next packet
  // asks for 127 pixels where one place is left, so the rest must be dropped.
  rle.insert(rle.end(), {0x80 + 4, 1, 2, 3, 0x80 + 126, 9, 9, 9});
  RasterImage runs(0);
  ASSERT_TRUE(LoadBytes(runs, rle, kImageTga));
  EXPECT_EQ(runs.PixelColorAt(1, 1).rgbBlue, 1);
  EXPECT_EQ(runs.PixelColorAt(0, 1).rgbBlue, 1);
  EXPECT_EQ(runs.PixelColorAt(2, 1).rgbBlue, 9);

  // Type 1 without a colour map keeps a black palette.
  std::vector<BYTE> bare = TgaHeader(1, 2, 1, 8, 0);
  bare.insert(bare.end(), {3, 4});
  RasterImage black(0);
  ASSERT_TRUE(LoadBytes(black, bare, kImageTga));
  EXPECT_EQ(QuadValue(black.PixelColorAt(1, 0)), 0u);
}

TEST(TgaReader, Failures) {
  std::vector<BYTE> unknown = TgaHeader(4, 2, 2, 24, 0);
  // The 12 pixel bytes that 2 x 2 at 24 bits needs are present, so the type is the sole reason for
  // failure.
  unknown.resize(unknown.size() + 12);
  std::vector<BYTE> shortData = TgaHeader(2, 2, 2, 24, 0);
  shortData.insert(shortData.end(), 6, 0);
  const std::pair<std::vector<BYTE>, const char*> cases[] = {
      {{1, 2, 3}, "Not a TGA"},
      {TgaHeader(2, 0, 4, 24, 0), "TGA Create failed"},
      {unknown, "Unknown TGA image type"},
      {shortData, "corrupted TGA"},
  };
  for (const auto& [bytes, text] : cases) {
    RasterImage image(0);
    EXPECT_FALSE(LoadBytes(image, bytes, kImageTga)) << text;
    EXPECT_STREQ(image.LastError(), text);
  }
}

TEST_F(TgaPcxFiles, TargaWriter) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("tgatoppm")) return;
  RasterImage four(3, 3, 4, 0);
  MemoryImageStream stream;
  EXPECT_FALSE(four.WriteFormat(&stream, kImageTga));
  EXPECT_STREQ(four.LastError(), "Bit depth must be 8 or 24");

  RasterImage mapped(5, 3, 8, 0);
  for (int i = 0; i < 256; ++i) mapped.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(255 - i), BYTE(i / 3));
  for (LONG x = 0; x < 5; ++x) mapped.SetPixelIndexAt(x, 1, BYTE(x * 50));
  std::vector<BYTE> bytes = WriteBytes(mapped, kImageTga);
  // 18 header bytes, 256 three-byte map entries and 15 indexes: rows are written 5 bytes long,
  // without the padding to 8 they have in memory.
  ASSERT_EQ(bytes.size(), 18u + 768 + 5 * 3);
  EXPECT_EQ(GetLE16(&bytes[5]), 256);
  RasterImage back(0);
  ASSERT_TRUE(LoadBytes(back, bytes, kImageTga));
  // Comparing 1024 bytes covers the fourth byte of each entry too, which the file does not carry.
  EXPECT_EQ(std::memcmp(back.PaletteData(), mapped.PaletteData(), 1024), 0);
  EXPECT_EQ(MaxDifference(FromRaster(back), FromRaster(mapped)), 0);

  RasterImage colour(0), rgba(0);
  ToRaster(MakePattern(21, 9, 3), colour);
  ToRaster(MakePattern(21, 9, 4), rgba);
  for (auto [name, image] : {std::pair{"mapped.tga", &mapped}, std::pair{"colour.tga", &colour},
                             std::pair{"rgba.tga", &rgba}}) {
    WriteFile(*image, dir_ / name, kImageTga);
    bool alpha = image == &rgba;
    EXPECT_EQ(MaxDifference(NetpbmTarga(dir_ / name, alpha), FromRaster(*image, alpha)), 0) << name;
    // Flipping undoes ImageMagick's upside-down reading of Targa rows, which makes this a second
    // check independent of netpbm.
    Pixels flipped = ParsePnm(RunBinary("convert-im6.q16 " + Quote(dir_ / name) + " -flip -depth 8 " +
                                        (alpha ? "-type TrueColorAlpha pam:-" : "-alpha off -type TrueColor ppm:-")));
    EXPECT_EQ(MaxDifference(flipped, FromRaster(*image, alpha)), 0) << name;
  }
}

TEST_F(TgaPcxFiles, PcxFilesFromImageMagickAndNetpbm) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("ppmtopcx")) return;
  const std::string im = "convert-im6.q16 " + Quote(source_) + " ";
  const std::string quant16 = "pnmquant 16 " + Quote(source_) + " 2>/dev/null | ";
  // PCX can hold 16 colours as four one-bit planes or as packed 4-bit pixels; both are here, as
  // are two and three planes for 4 and 8 colours.
  const std::pair<const char*, std::string> files[] = {
      {"im24.pcx", im},
      {"im8.pcx", im + "-colors 200 -type Palette"},
      {"im1.pcx", im + "-monochrome"},
      {"pbm24.pcx", "ppmtopcx -24bit " + Quote(source_) + " >"},
      {"pbm8.pcx", "pnmquant 100 " + Quote(source_) + " 2>/dev/null | ppmtopcx -8bit >"},
      {"pbm-planes4.pcx", quant16 + "ppmtopcx -planes 4 >"},
      {"pbm-packed4.pcx", quant16 + "ppmtopcx -packed >"},
      {"pbm-planes2.pcx", "pnmquant 4 " + Quote(source_) + " 2>/dev/null | ppmtopcx -planes 2 >"},
      {"pbm-planes3.pcx", "pnmquant 8 " + Quote(source_) + " 2>/dev/null | ppmtopcx -planes 3 >"},
  };
  for (const auto& [name, command] : files) {
    ASSERT_TRUE(RunCommand(command + " " + Quote(dir_ / name) + " 2>/dev/null"));
    ExpectDecodes(dir_ / name, kImagePcx);
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(dir_ / name, kImagePcx)) << image.LastError();
    // ExpectDecodes has compared with ImageMagick; this adds netpbm's decoder, so a quirk of one
    // program cannot pass for the right answer.
    EXPECT_EQ(MaxDifference(FromRaster(image), ParsePnm(RunBinary("pcxtoppm " + Quote(dir_ / name)))), 0) << name;
  }
}

// A 128-byte PCX header.
std::vector<BYTE> PcxHeader(BYTE bits, WORD width, WORD height, BYTE planes, WORD bytesPerLine) {
  std::vector<BYTE> h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = bits;
  // The header stores the last column and row, not the size; the first column and row, at bytes 4
  // and 6, stay zero. bytesPerLine counts the bytes of one plane.
  PutLE16(&h[8], width - 1);
  PutLE16(&h[10], height - 1);
  h[65] = planes;
  PutLE16(&h[66], bytesPerLine);
  return h;
}

TEST(PcxReader, RunsSignaturesAndShortLines) {
  // 0xC5 0x10 gives five bytes of 0x10; 0xC0 with any byte gives nothing.
  std::vector<BYTE> file = PcxHeader(8, 6, 1, 1, 6);
  // 0x33 stands for itself because its top two bits are not both set. The closing 12 is the mark
  // that must come before the palette.
  file.insert(file.end(), {0xC0, 0x77, 0xC5, 0x10, 0x33, 12});
  std::vector<BYTE> palette(768, 0);
  palette[0x10 * 3] = 200;
  file.insert(file.end(), palette.begin(), palette.end());
  RasterImage image(0);
  ASSERT_TRUE(LoadBytes(image, file, kImagePcx)) << image.LastError();
  EXPECT_EQ(image.info.format, 0);
  for (LONG x = 0; x < 5; ++x) EXPECT_EQ(image.PixelIndexAt(x, 0), 0x10);
  EXPECT_EQ(image.PixelIndexAt(5, 0), 0x33);
  EXPECT_EQ(image.PixelColorAt(0, 0).rgbRed, 200);

  std::vector<BYTE> badSignature = file;
  // Five data bytes come first, so index 5 after the header is the palette mark.
  badSignature[128 + 5] = 13;
  std::vector<BYTE> spans = PcxHeader(8, 4, 1, 1, 4);
  // 0xC9 asks for 9 bytes in a picture of 4.
  spans.insert(spans.end(), {0xC9, 1});
  std::vector<BYTE> truncated = PcxHeader(8, 4, 2, 1, 4);
  // Two rows need 8 bytes; this run supplies 4 and the data ends.
  truncated.insert(truncated.end(), {0xC4, 1});
  std::vector<BYTE> notPcx = PcxHeader(8, 4, 1, 1, 4);
  notPcx[0] = 11;
  std::vector<BYTE> encoding = PcxHeader(8, 4, 1, 1, 4);
  encoding[2] = 0;
  std::vector<BYTE> backwards = PcxHeader(8, 4, 1, 1, 4);
  // The width comes to 3 - 10 + 1 = -6, for which no picture can be allocated.
  PutLE16(&backwards[4], 10);  // xmin beyond xmax
  const std::pair<std::vector<BYTE>, const char*> cases[] = {
      {badSignature, "bad color map signature"},
      {spans, "repeat count spans end of image"},
      {truncated, "corrupted PCX"},
      {notPcx, "Error: Not a PCX file"},
      {encoding, "PCX file has unknown encoding scheme"},
      {PcxHeader(8, 4, 1, 5, 4), "Can't handle image with more than 4 planes"},
      {backwards, "Can't allocate memory"},
      {{10, 5}, "Can't read PCX image"},
  };
  for (const auto& [bytes, text] : cases) {
    RasterImage failed(0);
    EXPECT_FALSE(LoadBytes(failed, bytes, kImagePcx)) << text;
    EXPECT_STREQ(failed.LastError(), text);
  }

  // Lines shorter than the picture's width leave the rest black.
  std::vector<BYTE> narrow = PcxHeader(8, 9, 1, 3, 2);
  // Planes follow one another: red 50 60, green 70 80, blue 90 100. Pixel 1 is therefore 60, 80,
  // 100, and columns 2 to 8 have no data.
  narrow.insert(narrow.end(), {50, 60, 70, 80, 90, 100});
  RasterImage planes(0);
  ASSERT_TRUE(LoadBytes(planes, narrow, kImagePcx)) << planes.LastError();
  EXPECT_EQ(planes.PixelColorAt(1, 0).rgbBlue, 100);
  EXPECT_EQ(planes.PixelColorAt(1, 0).rgbRed, 60);
  EXPECT_EQ(QuadValue(planes.PixelColorAt(8, 0)), 0u);
}

TEST_F(TgaPcxFiles, PcxWriter) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("pcxtoppm")) return;
  RasterImage five(5, 1, 24, 0);
  five.SetPixelColorAt(0, 0, RGB(200, 200, 200));
  std::vector<BYTE> bytes = WriteBytes(five, kImagePcx);
  // A PCX line takes an even number of bytes, so 5 pixels become 6.
  EXPECT_EQ(GetLE16(&bytes[66]), 6);
  // Per plane: 200 alone as C1 C8, four zeros as one run, the pad byte 0.
  const std::vector<BYTE> plane = {0xC1, 0xC8, 0xC4, 0x00, 0x00};
  std::vector<BYTE> expected;
  for (int p = 0; p < 3; ++p) expected.insert(expected.end(), plane.begin(), plane.end());
  EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 128, bytes.end()), expected);

  RasterImage one(13, 4, 1, 0), four(13, 4, 4, 0), eight(13, 4, 8, 0), colour(0), rgba(0);
  one.SetPaletteEntry(0, 255, 255, 255);  // white first: written turned round
  for (int i = 0; i < 256; ++i) {
    four.SetPaletteEntry(BYTE(i), BYTE(i * 16), BYTE(i * 3), BYTE(255 - i * 16));
    eight.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(i * 7), BYTE(255 - i));
  }
  // Values reach 12 * 5 + 3 * 3 = 69, so the 1-bit and 4-bit pictures keep the low bits. At both
  // depths a row of 13 pixels ends in the middle of a byte.
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 13; ++x)
      for (RasterImage* image : {&one, &four, &eight}) image->SetPixelIndexAt(x, y, BYTE(x * 5 + y * 3));
  ToRaster(MakePattern(13, 4, 3), colour);
  ToRaster(MakePattern(13, 4, 4), rgba);
  const std::pair<const char*, RasterImage*> written[] = {
      {"one.pcx", &one}, {"four.pcx", &four}, {"eight.pcx", &eight}, {"colour.pcx", &colour}, {"rgba.pcx", &rgba}};
  for (const auto& [name, image] : written) {
    SCOPED_TRACE(name);
    WriteFile(*image, dir_ / name, kImagePcx);
    // netpbm has no four-plane colour; ImageMagick 6.9 reads one-bit PCX
    // files inverted (netpbm's as well).
    if (image != &rgba) {
      EXPECT_EQ(MaxDifference(ParsePnm(RunBinary("pcxtoppm " + Quote(dir_ / name))), FromRaster(*image)), 0);
    }
    if (image != &one) {
      EXPECT_EQ(MaxDifference(ImageMagickPixels(dir_ / name), FromRaster(*image)), 0);
    }
    RasterImage back(0);
    ASSERT_TRUE(back.LoadFile(dir_ / name, kImagePcx)) << back.LastError();
    // Alpha is compared here alone, as the ImageMagick check above looks at colour. Comparing
    // colours rather than indexes lets the one-bit picture pass although it was written turned
    // round.
    EXPECT_EQ(MaxDifference(FromRaster(back, image == &rgba), FromRaster(*image, image == &rgba)), 0);
  }
}

}  // namespace
