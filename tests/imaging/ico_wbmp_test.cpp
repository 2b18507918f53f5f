/*
 * Checks reading and writing of icon and WBMP pictures against independent decoders run as shell
 * commands, ImageMagick, icoutils and netpbm among them. Test pictures are generated, written to a
 * folder made for the test, converted by one side and decoded by the other, and the pixels are
 * then compared. Icons are compared as RGBA with tolerance for colours hidden by zero alpha, WBMP
 * files by plain colour. Icons and headers that the tools do not supply are assembled byte by byte
 * in memory.
 */
#include "imaging/ico_image.h"
#include "imaging/wbmp_image.h"

#include <gtest/gtest.h>

#include "platform/sys/byte_order.h"
#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

// The picture as RGBA, opaque where it has no alpha channel.
Pixels OpaqueOrAlpha(const RasterImage& image) {
  // With alpha requested the data has four bytes per pixel, so the alpha bytes sit at 3, 7, 11 and
  // so on. Filling them with 255 lets a picture without an alpha channel be compared with a
  // decoder that reports it as opaque.
  Pixels p = FromRaster(image, true);
  if (!image.AlphaChannel())
    for (std::size_t i = 3; i < p.data.size(); i += 4) p.data[i] = 255;
  return p;
}

// Largest difference of alpha everywhere and of colour where a pixel shows.
int VisibleDifference(const Pixels& a, const Pixels& b) {
  // Pictures of different shape give -1, which no caller's expected 0 can match. It also keeps the
  // loop below from indexing past the smaller picture.
  if (a.width != b.width || a.height != b.height || a.channels != 4 || b.channels != 4) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.data.size(); i += 4) {
    worst = std::max(worst, std::abs(a.data[i + 3] - b.data[i + 3]));
    // Alpha was compared just before, so a pixel hidden on one side only still counts: 255 against
    // 0 gives 255. When both are 0 the colour is invisible and decoders may store anything there.
    if (a.data[i + 3] == 0 && b.data[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.data[i + c] - b.data[i + c]));
  }
  return worst;
}

Pixels WinIconToPam(const fs::path& icon) {
  return ParsePnm(RunBinary("winicontopam " + Quote(icon) + " 2>/dev/null"));
}

// Probes for the codec by reading an empty stream as PNG. The read cannot succeed either way, so
// the error text decides: anything but the "unsupported" message means a PNG reader was reached.
// The comparison depends on that exact wording.
bool PngSupported() {
  RasterImage probe(0);
  MemoryImageStream empty(nullptr, 0);
  probe.ReadFormat(&empty, kImagePng);
  return std::string(probe.LastError()) != "Unsupported operation for this format";
}

// Gives each icon test a folder named after the test, so files with the same name in two tests do
// not collide.
class IconFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Decodes one icon and requires zero visible difference from both outside decoders. A `bits` of
  // 0 skips the depth check. A failed ASSERT here returns only from this helper, so a caller's
  // loop goes on to its next file; the trace names the file that failed.
  void ExpectMatchesCheckers(const fs::path& file, int bits) {
    SCOPED_TRACE(file.filename().string());
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, kImageIco)) << image.LastError();
    if (bits) {
      EXPECT_EQ(image.BitCount(), bits);
    }
    Pixels ours = OpaqueOrAlpha(image);
    EXPECT_EQ(VisibleDifference(ours, ImageMagickPixels(file, true)), 0);
    EXPECT_EQ(VisibleDifference(ours, WinIconToPam(file)), 0);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(IconFiles, ImageMagickIconsDecodeLikeTheCheckers) {
  // Without both tools there is nothing to compare with, so the test ends early and counts as
  // passed.
  if (!HaveTool("convert-im6.q16") || !HaveTool("winicontopam")) return;
  fs::path source = dir_ / "source.ppm";
  WritePnm(source, MakePattern(20, 12, 3));
  const std::string im = "convert-im6.q16 " + Quote(source) + " ";
  struct Variant {
    const char* name;
    std::string options;
    int bits;
  };
  // The alpha icon is expected to report 24 bits, not 32, because the reader keeps alpha in a
  // channel of its own beside the 24-bit colour. The masked icon has 0, so its depth is left open.
  const Variant variants[] = {
      {"four.ico", "-colors 16", 4},
      {"eight.ico", "-colors 200", 8},
      {"alpha.ico", "-alpha set -channel A -fx 'i/w' +channel", 24},
      {"masked.ico", "-colors 16 -fuzz 15% -transparent 'rgb(128,128,128)'", 0},
  };
  for (const Variant& v : variants) {
    fs::path file = dir_ / v.name;
    ASSERT_TRUE(RunCommand(im + v.options + " " + Quote(file)));
    ExpectMatchesCheckers(file, v.bits);
  }
}

// 32-bit icons with graded alpha from netpbm and icoutils, and one whose
// directory leaves the bit count at 0: the entry's own header and alpha
// bytes decide.
TEST_F(IconFiles, ThirtyTwoBitIconsOfOtherWritersKeepTheirAlpha) {
  if (!HaveTool("pamtowinicon") || !HaveTool("icotool") || !HaveTool("convert-im6.q16") ||
      !HaveTool("winicontopam"))
    return;
  Pixels pattern = MakePattern(32, 32, 4);
  // Alpha follows the column: i % 32 is x, so it runs from 0 at the left edge through 128 at x =
  // 16 to 248 at x = 31. Graded values show whether real alpha survived, which a one-bit mask
  // could not carry.
  for (int i = 0; i < 32 * 32; ++i) pattern.data[4 * i + 3] = static_cast<std::uint8_t>(i % 32 * 8);
  fs::path source = dir_ / "source.pam";
  WritePnm(source, pattern);
  fs::path netpbm = dir_ / "netpbm.ico", icoutils = dir_ / "icoutils.ico", png = dir_ / "source.png";
  ASSERT_TRUE(RunCommand("pamtowinicon " + Quote(source) + " > " + Quote(netpbm) + " 2>/dev/null"));
  ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(source) + " " + Quote(png)));
  ASSERT_TRUE(RunCommand("icotool -c -o " + Quote(icoutils) + " " + Quote(png)));
  std::vector<std::uint8_t> bytes = ReadFileBytes(icoutils);
  // 22 is the 6-byte file header plus one 16-byte directory entry, so the two bytes cleared below,
  // 12 and 13, are sure to exist.
  ASSERT_GT(bytes.size(), 22u);
  // The first directory entry's bit count, as many writers leave it.
  bytes[6 + 6] = bytes[6 + 7] = 0;
  fs::path zeroBits = dir_ / "zero-bits.ico";
  WriteFileBytes(zeroBits, bytes);
  for (const fs::path& file : {netpbm, icoutils, zeroBits}) {
    SCOPED_TRACE(file.filename().string());
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, kImageIco)) << image.LastError();
    // OpaqueOrAlpha would fill in 255 for a missing channel, so the channel itself is required
    // first to make a lost alpha plain in the failure.
    ASSERT_NE(image.AlphaChannel(), nullptr);
    EXPECT_EQ(VisibleDifference(OpaqueOrAlpha(image), WinIconToPam(file)), 0);
  }
}

TEST_F(IconFiles, LargestIconsHoldPngPictures) {
  if (!PngSupported()) GTEST_SKIP() << "no PNG codec in this build";
  if (!HaveTool("convert-im6.q16") || !HaveTool("winicontopam")) return;
  fs::path source = dir_ / "source.ppm";
  WritePnm(source, MakePattern(256, 256, 3));
  fs::path file = dir_ / "large.ico";
  // The alpha expression is row over height, so the top row is fully transparent and row 128 about
  // half. Size 256 is the largest an icon directory entry can state.
  ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(source) +
                               " -alpha set -channel A -fx 'j/h' +channel " + Quote(file)));
  ExpectMatchesCheckers(file, 0);
}

TEST_F(IconFiles, WrittenIconsReadBackInTheCheckers) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("winicontopam")) return;
  // 24 bits with alpha become a 32-bit icon whose mask clears alpha 0.
  Pixels pattern = MakePattern(15, 9, 4);
  // Clears the alpha of pixels 0, 7, 14, 21 and 28. At 15 pixels a row these are columns 0, 7 and
  // 14 of the first row and columns 6 and 13 of the second.
  for (int i = 0; i < 5; ++i) pattern.data[4 * (i * 7) + 3] = 0;
  RasterImage image(0);
  ToRaster(pattern, image);
  fs::path file = dir_ / "written32.ico";
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(out);
  {
    // The stream does not own the file, so `out` is closed by hand after the block. That must
    // happen before the checkers run, or buffered bytes could be missing from what they read.
    FileImageStream stream(out, false);
    ASSERT_TRUE(image.WriteFormat(&stream, kImageIco)) << image.LastError();
  }
  std::fclose(out);
  ExpectMatchesCheckers(file, 24);
  // The call above shows that the readers agree on the file; this one compares it with the source
  // picture, so a wrong but consistently readable file fails too.
  EXPECT_EQ(VisibleDifference(WinIconToPam(file), pattern), 0);

  // A palette picture with a transparent index.
  RasterImage palette(8, 6, 4, kImageIco);
  // The entries stay within a byte: entry 0 is (0, 255, 0) and entry 15 is (240, 15, 75).
  for (BYTE i = 0; i < 16; ++i) palette.SetPaletteEntry(i, i * 16, 255 - i * 16, i * 5);
  // x + y reaches at most 12 here, so each pixel's index is simply x + y. Index 3, the transparent
  // one, therefore falls at x = 3 in row 0, with index 4 right beside it.
  for (LONG y = 0; y < 6; ++y)
    for (LONG x = 0; x < 8; ++x) palette.SetPixelIndexAt(x, y, static_cast<BYTE>((x + y) % 16));
  palette.info.transparentIndex = 3;
  fs::path keyed = dir_ / "written4.ico";
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(palette.WriteToBuffer(&buffer, &size, kImageIco));
  // The buffer from WriteToBuffer belongs to the caller and is released with std::free once the
  // bytes are on disk.
  WriteFileBytes(keyed, std::vector<BYTE>(buffer, buffer + size));
  std::free(buffer);
  ExpectMatchesCheckers(keyed, 4);
  RasterImage back(0);
  ASSERT_TRUE(back.LoadFile(keyed, kImageIco));
  // Transparency keyed by index must return as alpha: 0 where the index was 3, 255 for its
  // neighbour.
  EXPECT_EQ(back.AlphaAt(3, 0), 0);
  EXPECT_EQ(back.AlphaAt(4, 0), 255);

  // An entry has one byte for the width, with 0 standing for 256, so 300 cannot be expressed and
  // the writer has to refuse.
  RasterImage wide(300, 2, 8, 0);
  MemoryImageStream sink;
  EXPECT_FALSE(wide.WriteFormat(&sink, kImageIco));
  EXPECT_STREQ(wide.LastError(), "Can't save this image as icon");
}

namespace {

// An icon file of 1-bit entries, each `size` pixels square (0 in the
// directory for 256), with the mask bits given per entry.
std::vector<BYTE> IconOfMonochromeEntries(const std::vector<int>& sizes,
                                          const std::vector<int>& setMaskBits) {
  // Header and directory are laid out first and the pictures appended behind them. With three
  // entries that is 6 + 48 = 54 bytes, the offset of the first picture.
  std::vector<BYTE> bytes(6 + 16 * sizes.size());
  PutLE16(bytes.data() + 2, 1);
  PutLE16(bytes.data() + 4, static_cast<std::uint32_t>(sizes.size()));
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int s = sizes[i];
    // Rows of both planes are padded to 32 bits: 5 and 16 pixels take 4 bytes, 256 pixels take 32.
    const std::size_t row = (s + 31) / 32 * 4;
    // A 40-byte header, two 4-byte palette entries, then colour plane and mask of equal size. For
    // 16 pixels this is 48 + 2 * 4 * 16 = 176 bytes.
    std::vector<BYTE> data(40 + 8 + 2 * row * s, 0);
    PutLE32(data.data(), 40);
    PutLE32(data.data() + 4, s);
    // The height in an icon's bitmap header counts the colour rows and the mask rows together,
    // hence twice the size.
    PutLE32(data.data() + 8, 2 * s);
    PutLE16(data.data() + 12, 1);
    PutLE16(data.data() + 14, 1);
    data[40 + 4] = data[40 + 5] = data[40 + 6] = 255;  // entry 1 white
    // 0xAA is 10101010 in binary, so even columns hold index 1 and odd columns index 0.
    for (std::size_t b = 0; b < row * s; ++b) data[48 + b] = 0xAA;
    // Sets the leftmost mask bit in the first setMaskBits[i] stored rows, which marks those pixels
    // transparent. The count must not exceed the entry's size.
    for (int m = 0; m < setMaskBits[i]; ++m) data[48 + row * s + m * row] |= 0x80;
    // Taken anew for each entry, because the insert at the end of the loop may move the buffer.
    BYTE* entry = bytes.data() + 6 + 16 * i;
    entry[0] = entry[1] = static_cast<BYTE>(s & 0xFF);
    entry[2] = 2;
    PutLE16(entry + 6, 1);
    PutLE32(entry + 8, static_cast<std::uint32_t>(data.size()));
    // The current end of `bytes` is where this picture will land, so the offset must be stored
    // before the insert. For sizes 16, 256 and 5 the offsets are 54, 230 and 16662.
    PutLE32(entry + 12, static_cast<std::uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  return bytes;
}

}  // namespace

TEST(IconReader, FramesMasksAndSizes) {
  std::vector<BYTE> bytes = IconOfMonochromeEntries({16, 256, 5}, {0, 0, 1});
  struct Case {
    LONG frame;
    bool ok;
    LONG size;
    bool alpha;
  };
  // A mask with no bit set must not create an alpha channel, so only the third frame has one.
  // Frames 3 and -1 lie just outside the valid range 0 to 2.
  const Case cases[] = {{0, true, 16, false}, {1, true, 256, false}, {2, true, 5, true},
                        {3, false, 0, false}, {-1, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    RasterImage image(0);
    image.info.frameToLoad = c.frame;
    MemoryImageStream stream(bytes.data(), bytes.size());
    ASSERT_EQ(image.ReadFormat(&stream, kImageIco), c.ok);
    // The count is expected even when the requested frame was refused, so a caller can learn the
    // valid range from a failed read.
    EXPECT_EQ(image.info.frameCount, 3);
    if (!c.ok) continue;
    EXPECT_EQ(image.Width(), c.size);
    EXPECT_EQ(image.Height(), c.size);
    EXPECT_EQ(image.AlphaChannel() != nullptr, c.alpha);
    EXPECT_EQ(image.PixelIndexAt(0, 0), 1);
    EXPECT_EQ(image.PixelIndexAt(1, 0), 0);
    if (c.alpha) {
      EXPECT_EQ(image.AlphaAt(0, 0), 0);
      EXPECT_EQ(image.AlphaAt(1, 0), 255);
    }
  }
}

// Widths and heights of 128 and more take two size bytes.
// Both palette orders of a 1-bit picture: white must stay white.
TEST(Wbmp, SizesBeyondOneByteMatchNetpbm) {
  if (!HaveTool("pbmtowbmp") || !HaveTool("wbmptopbm")) return;
  fs::path dir = FreshProcessFolder("wbmp");
  for (bool minIsWhite : {false, true}) {
    // Each size byte carries seven bits: 127 is the last width to fit in one, 128 becomes 0x81
    // 0x00 and 1000 becomes 0x87 0x68.
    for (LONG width : {1, 127, 128, 200, 1000}) {
      SCOPED_TRACE(testing::Message() << width << (minIsWhite ? " min-is-white" : " min-is-black"));
      // A height of 130 needs two bytes as well, while 3 puts a one-byte height after a two-byte
      // width.
      const LONG height = width == 1000 ? 3 : 130;
      RasterImage image(width, height, 1, kImageWbmp);
      image.SetGreyPalette();
      if (minIsWhite) {
        image.SetPaletteEntry(0, 255, 255, 255);
        image.SetPaletteEntry(1, 0, 0, 0);
      }
      for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) image.SetPixelIndexAt(x, y, static_cast<BYTE>((x * 3 + y) % 5 == 0));
      fs::path written = dir / ("ours" + std::to_string(width) + std::to_string(minIsWhite) + ".wbmp");
      BYTE* buffer = nullptr;
      std::size_t size = 0;
      ASSERT_TRUE(image.WriteToBuffer(&buffer, &size, kImageWbmp)) << image.LastError();
      WriteFileBytes(written, std::vector<BYTE>(buffer, buffer + size));
      std::free(buffer);
      // Scaling to a maximum of 255 puts netpbm's black and white on the same range as our pixels.
      Pixels netpbm = ParsePnm(RunBinary("wbmptopbm " + Quote(written) + " | pnmdepth 255 2>/dev/null"));
      Pixels ours = FromRaster(image);
      ASSERT_EQ(netpbm.width, width);
      ASSERT_EQ(netpbm.height, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(netpbm.at(x, y)[0], ours.at(x, y)[0]);

      fs::path theirs = dir / ("netpbm" + std::to_string(width) + std::to_string(minIsWhite) + ".wbmp");
      // Now the other direction: netpbm writes its own file from the same picture and our reader
      // must recover the colours.
      RunCommand("wbmptopbm " + Quote(written) + " | pbmtowbmp > " + Quote(theirs));
      RasterImage back(0);
      std::vector<BYTE> theirBytes = ReadFileBytes(theirs);
      MemoryImageStream stream(theirBytes.data(), theirBytes.size());
      ASSERT_TRUE(back.ReadFormat(&stream, kImageWbmp)) << back.LastError();
      EXPECT_EQ(MaxDifference(FromRaster(back), ours), 0);
    }
  }
}

TEST(Wbmp, BadHeadersAndDepths) {
  struct Case {
    std::vector<BYTE> bytes;
    const char* error;
  };
  // In order: the data ends before any size, the type byte is not 0, the width is 0, and the width
  // runs over six bytes, 42 bits in all.
  const Case cases[] = {
      {{0, 0}, "Not a WBMP"},
      {{1, 0, 2, 2, 0, 0}, "Unsupported WBMP type"},
      {{0, 0, 0, 2, 0, 0}, "Corrupted WBMP"},
      {{0, 0, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 1}, "Not a WBMP"},
  };
  for (const Case& c : cases) {
    RasterImage image(0);
    MemoryImageStream stream(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(image.ReadFormat(&stream, kImageWbmp));
    EXPECT_STREQ(image.LastError(), c.error);
  }
  RasterImage grey(4, 4, 8, 0);
  MemoryImageStream sink;
  EXPECT_FALSE(grey.WriteFormat(&sink, kImageWbmp));
  EXPECT_STREQ(grey.LastError(), "Can't save this image as WBMP");
}
