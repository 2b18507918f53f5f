/*
 * Checks JPEG reading and writing against djpeg and ImageMagick, and the reader's behaviour on
 * damaged or hostile-looking input. Fixture tests make files with outside tools from one small
 * source picture; the others build their bytes in memory and go through LoadBytes or a stream
 * directly. Decoding the same file must agree exactly with djpeg, while comparisons with a picture
 * before compression, or through CMYK, allow a small difference.
 */
#include "imaging/jpeg_image.h"

#include <gtest/gtest.h>

#include <fstream>

#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

class JpegFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    source_ = dir_ / "source.ppm";
    // Neither 37 nor 21 is a multiple of 8, so the right and bottom edges end in partly filled
    // blocks.
    WritePnm(source_, MakePattern(37, 21, 3));
  }
  fs::path dir_, source_;
};

bool LoadBytes(RasterImage& image, const std::vector<BYTE>& bytes) {
  MemoryImageStream stream(bytes.data(), bytes.size());
  return image.ReadFormat(&stream, kImageJpeg);
}

// AsRgb brings djpeg's grey output to three channels, so one comparison serves both grey and
// colour files.
Pixels Djpeg(const fs::path& file) {
  return AsRgb(ParsePnm(RunBinary("djpeg -pnm " + Quote(file))));
}

TEST_F(JpegFiles, DecodesEqualDjpeg) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg")) return;
  const std::pair<const char*, const char*> variants[] = {
      {"baseline.jpg", "-quality 85"},       {"progressive.jpg", "-progressive"},
      {"grey.jpg", "-grayscale"},            {"420.jpg", "-sample 2x2"},
      {"444.jpg", "-sample 1x1"},            {"restart.jpg", "-restart 1 -optimize"},
  };
  for (const auto& [name, options] : variants) {
    SCOPED_TRACE(name);
    fs::path file = dir_ / name;
    ASSERT_TRUE(RunCommand(std::string("cjpeg ") + options + " -outfile " + Quote(file) + " " + Quote(source_)));
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, kImageJpeg)) << image.LastError();
    // Zero is a fair demand although JPEG is lossy: both sides decode the same file, so the loss
    // is already in it.
    EXPECT_EQ(MaxDifference(FromRaster(image), Djpeg(file)), 0);
    EXPECT_EQ(image.info.format, kImageJpeg);
    if (std::string(name) == "grey.jpg") {
      EXPECT_EQ(image.BitCount(), 8);
      EXPECT_TRUE(image.HasGreyPalette());
    } else {
      EXPECT_EQ(image.BitCount(), 24);
    }
  }
}

TEST_F(JpegFiles, CmykFilesGoThroughTheBlackChannel) {
  if (!HaveTool("convert-im6.q16")) return;
  fs::path file = dir_ / "cmyk.jpg";
  ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(source_) + " -colorspace CMYK -quality 100 " + Quote(file)));
  RasterImage image(0);
  ASSERT_TRUE(image.LoadFile(file, kImageJpeg)) << image.LastError();
  EXPECT_EQ(image.BitCount(), 24);
  int difference = MaxDifference(FromRaster(image), ImageMagickPixels(file));
  // The lower bound keeps a negative result from passing as a small difference.
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, 3);
}

TEST(JpegReader, DensityUnits) {
  RasterImage picture(0);
  ToRaster(MakePattern(8, 8, 3), picture);
  picture.SetDpiX(300);
  picture.SetDpiY(300);
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(picture.WriteToBuffer(&buffer, &size, kImageJpeg));
  // A working copy of the file. Only its density fields are changed below, so the picture data
  // stays decodable in each case.
  std::vector<BYTE> bytes(buffer, buffer + size);
  std::free(buffer);
  // The JFIF segment: unit at 13, densities at 14 and 16 (big-endian).
  ASSERT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
  EXPECT_EQ(bytes[13], 1);
  EXPECT_EQ(bytes[14] << 8 | bytes[15], 300);
  // Unit 2 is dots per centimetre, converted to inches and cut to a whole number: 100 * 2.54 =
  // 254, and 118 * 2.54 = 299.72 gives 299. Unit 1 is already per inch. Unit 0 states only a
  // ratio, and its numbers are passed on unchanged.
  const struct {
    BYTE unit;
    int x, y, dpiX, dpiY;
  } cases[] = {{2, 100, 118, 254, 299}, {0, 1, 1, 1, 1}, {1, 96, 200, 96, 200}};
  for (const auto& c : cases) {
    bytes[13] = c.unit;
    bytes[14] = BYTE(c.x >> 8), bytes[15] = BYTE(c.x);
    bytes[16] = BYTE(c.y >> 8), bytes[17] = BYTE(c.y);
    RasterImage image(0);
    ASSERT_TRUE(LoadBytes(image, bytes)) << image.LastError();
    EXPECT_EQ(image.info.dpiX, c.dpiX);
    EXPECT_EQ(image.info.dpiY, c.dpiY);
  }
}

TEST(JpegReader, EmptyTruncatedAndForeignStreams) {
  RasterImage empty(0);
  EXPECT_FALSE(LoadBytes(empty, {}));
  EXPECT_STREQ(empty.LastError(), "Empty input file");

  RasterImage picture(0);
  ToRaster(MakePattern(64, 48, 3), picture);
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(picture.WriteToBuffer(&buffer, &size, kImageJpeg));
  std::vector<BYTE> bytes(buffer, buffer + size);
  std::free(buffer);
  // Half a file still has its header, so the read succeeds with the full 64 by 48 size.
  bytes.resize(bytes.size() / 2);
  RasterImage cut(0);
  EXPECT_TRUE(LoadBytes(cut, bytes));
  EXPECT_EQ(cut.Width(), 64);
  EXPECT_EQ(cut.Height(), 48);

  RasterImage foreign(2, 2, 24, 0);
  // The pixel pointer is remembered to show that a refused read leaves an existing picture in
  // place.
  BYTE* before = foreign.Dib();
  EXPECT_FALSE(LoadBytes(foreign, {'B', 'M', 0, 0, 0, 0}));
  EXPECT_STREQ(foreign.LastError(), "Not a JPEG file: starts with 0x42 0x4d");
  EXPECT_EQ(foreign.Dib(), before);
}

// A marker that claims 64 KB where the file ends: the reader stops at the
// end instead of asking the stream again for every two bytes it skips.
TEST(JpegReader, SkipPastTheEndStopsThere) {
  // Counts the Read calls that reach the stream, so the test can measure how the reader skips
  // data.
  struct CountingStream : MemoryImageStream {
    using MemoryImageStream::MemoryImageStream;
    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
      ++reads;
      return MemoryImageStream::Read(buffer, size, count);
    }
    int reads = 0;
  };
  // A start marker, then a segment whose length 0xFFFF promises 65533 bytes after the length
  // field, of which only four exist. Skipping the rest two bytes at a time would take over 30000
  // reads.
  const std::vector<BYTE> bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f'};
  CountingStream stream(bytes.data(), bytes.size());
  RasterImage image(0);
  EXPECT_FALSE(image.ReadFormat(&stream, kImageJpeg));
  EXPECT_LT(stream.reads, 10);
}

// The bytes of the first scan (its SOS segment and entropy-coded data) of a
// JPEG file, and where they start.
std::pair<std::size_t, std::vector<BYTE>> FirstScan(const std::vector<BYTE>& jpeg) {
  // Starts behind the two-byte start marker and hops from segment to segment. A length field
  // counts itself but not its marker, hence the 2 added: a segment at 2 with length 16 leads to
  // 20.
  std::size_t start = 2;
  while (start + 4 <= jpeg.size() && !(jpeg[start] == 0xFF && jpeg[start + 1] == 0xDA))
    start += 2 + (jpeg[start + 2] << 8 | jpeg[start + 3]);
  std::size_t end = start + 2 + (jpeg[start + 2] << 8 | jpeg[start + 3]);
  // Within scan data 0xFF 0x00 is a stuffed byte and 0xFF 0xD0 to 0xD7 are restart markers, so
  // both are stepped over. Any other byte after 0xFF begins the next segment and ends the scan.
  while (end + 1 < jpeg.size() &&
         !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
    ++end;
  return {start, std::vector<BYTE>(jpeg.begin() + start, jpeg.begin() + end)};
}

TEST_F(JpegFiles, AbsurdScanCountsAreRefused) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg")) return;
  fs::path progressive = dir_ / "progressive.jpg";
  ASSERT_TRUE(RunCommand("cjpeg -progressive -outfile " + Quote(progressive) + " " + Quote(source_)));
  // The first scan repeated 600 times: a file the library still decodes
  // (with warnings, so djpeg exits 2), after spinning through every scan.
  std::vector<BYTE> bytes = ReadFileBytes(progressive);
  auto [at, scan] = FirstScan(bytes);
  ASSERT_FALSE(scan.empty());
  // The copies go in ahead of the original, at its offset. `scan` is a separate vector, so growing
  // `bytes` does not disturb it.
  for (int i = 0; i < 600; ++i) bytes.insert(bytes.begin() + at, scan.begin(), scan.end());
  fs::path file = dir_ / "many.jpg";
  WriteFileBytes(file, bytes);
  // The closing `true` hides djpeg's exit status; the width of 37 shows that a picture came out
  // all the same.
  EXPECT_EQ(ParsePnm(RunBinary("djpeg -pnm " + Quote(file) + " 2>/dev/null; true")).width, 37);
  RasterImage image(0);
  EXPECT_FALSE(image.LoadFile(file, kImageJpeg));
  EXPECT_STREQ(image.LastError(), "Too many scans in JPEG file");
  // The unaltered file must still load, which ties the refusal to the number of scans and not to
  // progressive coding.
  RasterImage fine(0);
  EXPECT_TRUE(fine.LoadFile(progressive, kImageJpeg));
}

TEST_F(JpegFiles, WrittenFilesPassDjpegAndReadBack) {
  if (!HaveTool("djpeg") || !HaveTool("convert-im6.q16")) return;
  // Smooth colours: what JPEG keeps well.
  Pixels smooth{37, 21, 3, {}};
  // The largest values are 216, 200 and 156, so no channel wraps around and breaks the smooth
  // gradient.
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) smooth.data.insert(smooth.data.end(), {BYTE(x * 6), BYTE(y * 10), BYTE(100 + x + y)});
  RasterImage colour(0);
  ToRaster(smooth, colour);
  colour.info.quality = 95;
  RasterImage grey(37, 21, 8, 0);
  grey.SetGreyPalette();
  for (LONG y = 0; y < 21; ++y)
    for (LONG x = 0; x < 37; ++x) grey.SetPixelIndexAt(x, y, BYTE(x * 6 + y));
  for (RasterImage* image : {&colour, &grey}) {
    fs::path file = dir_ / (image == &grey ? "grey.jpg" : "colour.jpg");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // This stream owns the file. Close has to come before djpeg opens it, so that all bytes are on
    // disk.
    FileImageStream stream(out, true);
    ASSERT_TRUE(image->WriteFormat(&stream, kImageJpeg)) << image->LastError();
    stream.Close();
    Pixels decoded = Djpeg(file);
    EXPECT_EQ(MaxDifference(decoded, ImageMagickPixels(file)), 0);
    // Here the loss of compression does count, so up to 8 steps per channel are accepted.
    int difference = MaxDifference(decoded, FromRaster(*image));
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
  }
}

TEST(JpegWriter, RefusesPicturesItCannotStore) {
  RasterImage bilevel(4, 4, 1, 0);
  RasterImage colourPalette(4, 4, 8, 0);
  // One coloured entry, (200, 0, 0), is enough to stop the 8-bit palette from being grey.
  colourPalette.SetPaletteEntry(3, 200, 0, 0);
  for (RasterImage* image : {&bilevel, &colourPalette}) {
    MemoryImageStream stream;
    EXPECT_FALSE(image->WriteFormat(&stream, kImageJpeg));
    EXPECT_STREQ(image->LastError(), "JPEG can save only RGB or GreyScale images");
    // The refusal must come before any output, leaving the caller's stream empty.
    EXPECT_EQ(stream.Length(), 0);
  }
}

}  // namespace
