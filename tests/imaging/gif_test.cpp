/*
 * Checks GIF reading and writing in both directions: pictures written here are read back and given
 * to gif2rgb, giftext and ImageMagick, and files from ImageMagick or built byte by byte are
 * decoded here. The hand-made files go through Frame, which packs LZW codes, then Join and
 * HandMade, which add the screen, the global table and the trailer. Animation tests ask for one
 * frame at a time through frameToLoad and compare it with ImageMagick's picture of that frame.
 * Raster rows count from the bottom and reference pictures from the top, so many loops flip y.
 */
#include "imaging/gif_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

// The buffer must be null before the call. Its contents are copied to a vector, so the allocation
// can be freed here and callers own only the vector.
std::vector<BYTE> Encode(RasterImage& image) {
  BYTE* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_TRUE(image.WriteToBuffer(&buffer, &size, kImageGif)) << image.LastError();
  std::vector<BYTE> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

bool Decode(RasterImage& image, const std::vector<BYTE>& bytes, LONG frame = 0) {
  MemoryImageStream stream(bytes.data(), bytes.size());
  // Set before reading, because it tells the reader which frame to deliver.
  image.info.frameToLoad = frame;
  return image.ReadFormat(&stream, kImageGif);
}

// gif2rgb's picture of the whole screen, top-down RGB.
Pixels Gif2Rgb(const fs::path& gif, int width, int height) {
  fs::path out = gif.parent_path() / (gif.stem().string() + ".rgb");
  RunCommand("gif2rgb -1 -o " + Quote(out) + " " + Quote(gif));
  // The file is bare samples with no header, so the size has to come from the caller.
  return Pixels{width, height, 3, ReadFileBytes(out)};
}

// ImageMagick's coalesced frame n.
Pixels CoalescedFrame(const fs::path& gif, int n) {
  // Two steps are needed: the first convert builds every frame on top of those before it, and the
  // second picks number n from that stream. Picking it from the GIF directly would lose the
  // earlier frames.
  return ParsePnm(RunBinary("convert-im6.q16 " + Quote(gif) + " -coalesce -depth 8 -alpha off " +
                            "-type TrueColor ppm:- | convert-im6.q16 ppm:-[" + std::to_string(n) +
                            "] ppm:-"));
}

// A palette picture whose indexes follow `index(x, y)` (y from the top),
// with a palette that tells every entry apart.
template <class IndexOf>
void MakeIndexed(RasterImage& image, LONG width, LONG height, int bits, IndexOf index) {
  ASSERT_TRUE(image.Allocate(width, height, bits, kImageGif));
  for (DWORD i = 0; i < image.PaletteEntries(); ++i)
    image.SetPaletteEntry(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                          static_cast<BYTE>(i * 7));
  // The top row y = 0 goes to raster row height - 1, for example row 42 of a picture 43 high.
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x)
      image.SetPixelIndexAt(x, height - 1 - y, static_cast<BYTE>(index(x, y)));
}

// Compares indexes and not colours, so two entries of equal colour are still told apart. The sizes
// are checked first because the loops use those of `a` for both images.
void ExpectSameIndexes(const RasterImage& a, const RasterImage& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (LONG y = 0; y < a.Height(); ++y)
    for (LONG x = 0; x < a.Width(); ++x)
      ASSERT_EQ(a.PixelIndexAt(x, y), b.PixelIndexAt(x, y)) << "at " << x << "," << y;
}

class GifFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshProcessFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  fs::path dir_;
};

}  // namespace

// Runs of every length, up to far past the 4,096-entry table, noise, and
// each depth: our reader and gif2rgb must give back the exact indexes.
TEST_F(GifFiles, WrittenPicturesReadBackExactly) {
  if (!HaveTool("gif2rgb")) return;
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  struct Case {
    const char* name;
    LONG width, height;
    int bits;
    // Called once for each pixel, so the noise cases draw a new number each time. The comparison
    // therefore uses the image's stored indexes and does not call this again.
    std::function<int(LONG, LONG)> index;
  };
  const Case cases[] = {
      {"flat8", 300, 200, 8, [](LONG, LONG) { return 5; }},
      {"flat1", 97, 300, 1, [](LONG, LONG) { return 1; }},
      {"noise8", 61, 43, 8, [&](LONG, LONG) { return static_cast<int>(random() % 256); }},
      {"noise4", 33, 17, 4, [&](LONG, LONG) { return static_cast<int>(random() % 16); }},
      {"runs8", 251, 90, 8,
       [](LONG x, LONG y) { return static_cast<int>(((x + 251 * y) / (1 + y % 37)) % 3); }},
      {"growing-runs4", 400, 120, 4,
       [](LONG x, LONG y) {
         // Takes off runs of 1, 2, 3 and so on until the pixel falls inside one. Pixel 0 is in run
         // 1, pixels 1 and 2 are in run 2, and pixel 3 starts run 3.
         LONG p = x + 400 * y, n = 1;
         while (p >= n) p -= n++;  // the n-th run is n pixels long
         // Neighbouring runs always get different indexes, so they do not merge into longer ones.
         return static_cast<int>(n % 16);
       }},
      {"stripes1", 200, 100, 1, [](LONG x, LONG) { return static_cast<int>((x / 3) & 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage image(kImageGif);
    MakeIndexed(image, c.width, c.height, c.bits, c.index);
    std::vector<BYTE> bytes = Encode(image);
    RasterImage back(0);
    ASSERT_TRUE(Decode(back, bytes)) << back.LastError();
    EXPECT_EQ(back.BitCount(), c.bits);
    ExpectSameIndexes(image, back);

    fs::path file = dir_ / (std::string(c.name) + ".gif");
    WriteFileBytes(file, bytes);
    // A second opinion from another decoder: a mistake shared by our writer and reader would pass
    // the check above but not this one.
    EXPECT_EQ(MaxDifference(Gif2Rgb(file, c.width, c.height), FromRaster(image)), 0);
  }
}

TEST_F(GifFiles, TrueColourPicturesBecomeAMosaicOfLocalTables) {
  if (!HaveTool("giftext") || !HaveTool("convert-im6.q16")) return;
  Pixels pattern = MakePattern(40, 20, 3);
  RasterImage image(0);
  ToRaster(pattern, image);
  std::vector<BYTE> bytes = Encode(image);
  fs::path file = dir_ / "mosaic.gif";
  WriteFileBytes(file, bytes);

  std::string listing;
  RunCommand("giftext " + Quote(file) + " | grep -c 'Image #'", &listing);
  // One image cannot hold more than 256 colours, so the writer splits the picture. Of the six
  // frames the last is number 5, and only there is the coalesced picture complete.
  EXPECT_EQ(std::stoi(listing), 6);
  // gif2rgb paints the whole screen with the last frame's table, so
  // ImageMagick judges the mosaic.
  EXPECT_EQ(MaxDifference(CoalescedFrame(file, 5), pattern), 0);

  // No global table and a first frame smaller than the screen: the reader
  // paints every frame onto a 24-bit canvas.
  RasterImage back(0);
  ASSERT_TRUE(Decode(back, bytes)) << back.LastError();
  EXPECT_EQ(back.BitCount(), 24);
  EXPECT_EQ(back.info.frameCount, 6);
  // Decode asked for frame 0, but the reader goes through all the tiles and reports the last one.
  EXPECT_EQ(back.info.frameToLoad, 5);
  EXPECT_EQ(MaxDifference(FromRaster(back), pattern), 0);
}

TEST_F(GifFiles, ImageMagickFilesDecodeLikeGif2RgbAndCoalesce) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("gif2rgb")) return;
  fs::path source = dir_ / "source.ppm";
  WritePnm(source, MakePattern(29, 21, 3));
  const std::string im = "convert-im6.q16 " + Quote(source) + " ";
  struct Variant {
    const char* name;
    std::string command;
    // The depth expected from our reader is 1, 4 or 8. The 60 and 100 colours of two variants do
    // not fit in 4 bits and so come out as 8.
    int bits;
  };
  const Variant variants[] = {
      {"plain.gif", im + "-colors 200", 8},
      {"interlaced.gif", im + "-colors 100 -interlace GIF", 8},
      {"sixteen.gif", im + "-colors 16", 4},
      {"two.gif", im + "-colors 2", 1},
      {"transparent.gif", im + "-colors 60 -transparent-color white -fuzz 20% -transparent "
                               "'rgb(128,128,128)'", 8},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    fs::path file = dir_ / v.name;
    ASSERT_TRUE(RunCommand(v.command + " " + Quote(file)));
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, kImageGif)) << image.LastError();
    EXPECT_EQ(image.BitCount(), v.bits);
    EXPECT_EQ(MaxDifference(FromRaster(image), Gif2Rgb(file, 29, 21)), 0);
  }
}

namespace {

// A hand-built GIF: screen, global table of `entries`, then the frames'
// bytes as given.
std::vector<BYTE> HandMade(int width, int height, int entries, const std::vector<BYTE>& body) {
  // The header stores the table size as a power of two: 4 entries give the field 1, and 256 give
  // 7. The table is always written at the full size the field states.
  int sizeField = 0;
  while ((2 << sizeField) < entries) ++sizeField;
  // Width and height get only their low byte, so hand-made screens are limited to 255. These are
  // 13 bytes, which is why tests that want other colours overwrite the table from offset 13.
  std::vector<BYTE> bytes = {'G', 'I', 'F', '8', '9', 'a', static_cast<BYTE>(width), 0,
                             static_cast<BYTE>(height), 0, static_cast<BYTE>(0x80 | sizeField), 0,
                             0};
  for (int i = 0; i < (2 << sizeField); ++i) bytes.insert(bytes.end(), {BYTE(i), BYTE(i), BYTE(i)});
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.push_back(0x3B);
  return bytes;
}

// The sizes and offsets are 16-bit values with a zero high byte. The last byte holds the flags;
// zero means no local colour table and no interlacing.
std::vector<BYTE> Descriptor(int width, int height, int left = 0, int top = 0) {
  return {0x2C, static_cast<BYTE>(left), 0, static_cast<BYTE>(top), 0, static_cast<BYTE>(width), 0,
          static_cast<BYTE>(height), 0, 0};
}

// A frame of the given size whose code stream is `codes` at fixed width.
std::vector<BYTE> Frame(int width, int height, int minimum, const std::vector<int>& codes,
                        int codeWidth, int left = 0, int top = 0) {
  std::vector<BYTE> bytes = Descriptor(width, height, left, top);
  bytes.push_back(static_cast<BYTE>(minimum));
  std::vector<BYTE> data;
  std::uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    // Codes are packed from the low bit up. With 3-bit codes, 4, 1, 2 make 4 + 8 + 128 = 0x8C for
    // the first byte, and the ninth bit waits for the next one.
    acc |= static_cast<std::uint32_t>(code) << bits;
    bits += codeWidth;
    while (bits >= 8) {
      data.push_back(static_cast<BYTE>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  // The last byte may be only partly filled; its remaining high bits are zero.
  if (bits) data.push_back(static_cast<BYTE>(acc));
  // The data goes out in sub-blocks of at most 255 bytes, as the length in front of each is a
  // single byte. The zero after the loop ends the chain.
  for (std::size_t i = 0; i < data.size(); i += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - i);
    bytes.push_back(static_cast<BYTE>(n));
    bytes.insert(bytes.end(), data.begin() + i, data.begin() + i + n);
  }
  bytes.push_back(0);
  return bytes;
}

std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Codes of 2-bit pixels at a fixed 3-bit width: a clear code before every
// pair keeps the decoder's table from growing.
std::vector<int> PixelCodes(const std::vector<int>& pixels) {
  std::vector<int> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // With 2-bit pixels, 4 is the clear code, 5 the end code and 6 the first free entry. Two
    // pixels after a clear add at most entry 6, so the width stays at 3 bits. The pixels 1, 2, 3,
    // 0 become 4, 1, 2, 4, 3, 0, 5.
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(pixels[i]);
  }
  codes.push_back(5);
  return codes;
}

// A negative `transparent` means none and leaves the flag bit clear. Control(1, 2) gives the flags
// 4 + 1 = 5. The delay is fixed at 7, which the animation test expects in frameDelay.
std::vector<BYTE> Control(int disposal, int transparent) {
  return {0x21, 0xF9, 4, static_cast<BYTE>((disposal << 2) | (transparent >= 0 ? 1 : 0)), 7, 0,
          static_cast<BYTE>(transparent < 0 ? 0 : transparent), 0};
}

}  // namespace

// Frames after the first overlay what came before when they keep it
// (disposal 1), with their transparent pixels left out.
TEST_F(GifFiles, AnimationFramesMatchCoalescedFrames) {
  if (!HaveTool("convert-im6.q16")) return;
  std::vector<int> first, second, third;
  for (int i = 0; i < 6 * 5; ++i) first.push_back(i % 4);
  // Index 2 is this frame's transparent one. In the 3 x 3 square only the corners, i = 0, 2, 6 and
  // 8, get index 3, and the cross between them lets the first frame show through.
  for (int i = 0; i < 3 * 3; ++i) second.push_back(i % 3 == 1 ? 2 : 3 - i % 2);
  // Two columns of indexes 0 and 1, placed at x = 4 and y = 0, so they cover the right column of
  // the second frame.
  for (int i = 0; i < 2 * 4; ++i) third.push_back(i % 2);
  std::vector<BYTE> bytes =
      HandMade(6, 5, 4, Join({Control(1, -1), Frame(6, 5, 2, PixelCodes(first), 3),
                              Control(1, 2), Frame(3, 3, 2, PixelCodes(second), 3, 2, 1),
                              Control(1, -1), Frame(2, 4, 2, PixelCodes(third), 3, 4, 0)}));
  // Distinct colours for the four entries.
  const BYTE colours[12] = {10, 20, 30, 200, 40, 40, 90, 250, 0, 255, 255, 0};
  std::copy(colours, colours + 12, bytes.begin() + 13);
  fs::path file = dir_ / "animation.gif";
  WriteFileBytes(file, bytes);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    RasterImage image(0);
    image.info.frameToLoad = n;
    ASSERT_TRUE(image.LoadFile(file, kImageGif)) << image.LastError();
    EXPECT_EQ(image.info.frameCount, 3);
    EXPECT_EQ(image.info.frameDelay, 7);
    EXPECT_EQ(MaxDifference(FromRaster(image), CoalescedFrame(file, n)), 0);
  }
  RasterImage image(0);
  // Frames count from 0, so 3 is one past the last. The load fails, yet the number of frames is
  // still reported.
  image.info.frameToLoad = 3;
  EXPECT_FALSE(image.LoadFile(file, kImageGif));
  EXPECT_EQ(image.info.frameCount, 3);
}

TEST(GifReader, EmptyFramesArePassedOver) {
  // Clear, 1, 2, clear, 3, 0, end at 3 bits: a 2 x 2 frame.
  std::vector<BYTE> frame = Frame(2, 2, 2, {4, 1, 2, 4, 3, 0, 5}, 3);
  // Its width is 0, so it has a code stream but no place for a pixel.
  std::vector<BYTE> empty = Frame(0, 5, 2, {4, 1, 5}, 3);
  std::vector<BYTE> bytes = HandMade(2, 2, 4, Join({empty, frame}));
  RasterImage image(0);
  ASSERT_TRUE(Decode(image, bytes)) << image.LastError();
  // The empty frame is not counted, and frame 0 is the first one with pixels.
  EXPECT_EQ(image.info.frameCount, 1);
  // The codes run from the top row down, so 1 and 2 are found in raster row 1, and 3 and 0 in row
  // 0.
  EXPECT_EQ(image.PixelIndexAt(0, 1), 1);
  EXPECT_EQ(image.PixelIndexAt(1, 1), 2);
  EXPECT_EQ(image.PixelIndexAt(0, 0), 3);
  EXPECT_EQ(image.PixelIndexAt(1, 0), 0);
}

// Corrupt code streams end their frame; they never run away or write past
// the decoder's tables.
TEST(GifReader, HostileCodeStreamsEndTheFrame) {
  // 256 is the clear code for 8-bit pixels, sent at the starting width of 9 bits. The codes that
  // follow are 511, 510 and 509 in turn, while the first free entry is only 258.
  std::vector<int> selfLinked = {256};
  // Codes far above the next free slot make the table link to itself.
  for (int i = 0; i < 5000; ++i) selfLinked.push_back(511 - (i % 3));
  std::vector<int> longChains = {256, 7};
  // Counts up from 258, the first free entry, and stays at 4095, the largest 12-bit code, from i =
  // 3837 on.
  for (int i = 0; i < 4000; ++i) longChains.push_back(258 + i < 4095 ? 258 + i : 4095);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  };
  // GIF pictures start from code sizes 2 to 8, so 1 and 11 lie on either side of that range.
  const Case cases[] = {
      {"self-linked", HandMade(64, 64, 256, Frame(64, 64, 8, selfLinked, 9))},
      {"long-chains", HandMade(255, 255, 256, Frame(255, 255, 8, longChains, 12))},
      {"code size 1", HandMade(4, 4, 4, Frame(4, 4, 1, {2, 1, 3}, 2))},
      {"code size 11", HandMade(4, 4, 4, Frame(4, 4, 11, {2048, 1, 2049}, 12))},
      {"truncated", [] {
         auto b = HandMade(30, 30, 4, Frame(30, 30, 2, std::vector<int>(400, 1), 3));
         // The 400 codes fill 150 data bytes. The cut removes the trailer, the closing zero and 58
         // of those bytes, so the sub-block promises more than the file holds.
         b.resize(b.size() - 60);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    RasterImage image(0);
    // The result is not checked, as either outcome is acceptable; what counts is that decoding
    // returns within two seconds.
    Decode(image, c.bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST(GifReader, BrokenExtensionsEndTheFile) {
  std::vector<BYTE> frame = Frame(2, 2, 2, {4, 1, 2, 4, 3, 0, 5}, 3);
  // A control block has to state a length of 4, and here it says 5. The application block below
  // states 4 for its loop data where 3 is expected.
  std::vector<BYTE> badControl = {0x21, 0xF9, 5, 1, 0, 0, 0, 0};
  std::vector<BYTE> badApplication = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                      'E', '2', '.', '0', 4, 1, 0, 0, 0, 0};
  for (const auto& extension : {badControl, badApplication}) {
    RasterImage image(0);
    // Reading reports success although the wrong length stopped it before the frame; the missing
    // picture is the only sign.
    ASSERT_TRUE(Decode(image, HandMade(2, 2, 4, Join({extension, frame}))));
    EXPECT_FALSE(image.HasPicture());
  }
  // A good application block sets the loop count and lets the frame through.
  std::vector<BYTE> loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                            'E', '2', '.', '0', 3, 1, 5, 1, 0};
  // Uses the codec class directly, because the loop count is asked of it and not of the plain
  // image.
  GifImage gif;
  std::vector<BYTE> bytes = HandMade(2, 2, 4, Join({loop, frame}));
  MemoryImageStream stream(bytes.data(), bytes.size());
  ASSERT_TRUE(gif.ReadImage(&stream));
  // The count is stored low byte first: 5 + 1 x 256 = 261.
  EXPECT_EQ(gif.LoopCount(), 261);
  EXPECT_TRUE(gif.HasPicture());
}

TEST(GifReader, TransparentIndexGivesWhiteToUnusedEntries) {
  // Names entry 9 as transparent, although the global table has only four colours.
  std::vector<BYTE> control = {0x21, 0xF9, 4, 1, 0, 0, 9, 0};
  RasterImage image(0);
  ASSERT_TRUE(Decode(image, HandMade(2, 2, 4, Join({control, Frame(2, 2, 2, {4, 1, 2, 4, 3, 0, 5}, 3)}))));
  EXPECT_EQ(image.info.transparentIndex, 9);
  // The table alone would fit in 2 bits, but index 9 needs 4, so the picture has 16 entries and
  // those past the table include the white one checked here.
  EXPECT_EQ(image.BitCount(), 4);
  RGBQUAD white = image.GetPaletteEntry(9);
  EXPECT_EQ(QuadValue(white) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(GifWriter, CommentsAndNullStreams) {
  GifImage gif;
  gif.Allocate(3, 2, 8, kImageGif);
  // Without a stream the call fails with a message, and the same object can still write
  // afterwards.
  EXPECT_FALSE(gif.WriteImage(nullptr));
  EXPECT_STREQ(gif.LastError(), "Can't open GIF for writing");
  std::string text(300, 'c');
  gif.SetComment(text.c_str());
  MemoryImageStream out;
  ASSERT_TRUE(gif.WriteImage(&out));
  GifImage back;
  MemoryImageStream in(out.Data(), static_cast<std::size_t>(out.Length()));
  ASSERT_TRUE(back.ReadImage(&in));
  // Of the 300 characters 255 come back, which is as much as one sub-block can hold.
  EXPECT_EQ(std::string(back.Comment()), std::string(255, 'c'));
}

namespace {

// A picture of `channels` channels whose pixels follow `pixel(x, y)`.
template <class PixelOf>
Pixels Painted(int width, int height, int channels, PixelOf pixel) {
  Pixels p{width, height, channels, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // `pixel` must return at least `channels` values; extra ones are dropped.
      std::vector<std::uint8_t> value = pixel(x, y);
      p.data.insert(p.data.end(), value.begin(), value.begin() + channels);
    }
  return p;
}

}  // namespace

// Each frame has its own graphic control block: only the last of three is
// transparent, and the first two must not take its index.
TEST_F(GifFiles, EachFrameTakesItsOwnTransparentIndex) {
  if (!HaveTool("convert-im6.q16")) return;
  WritePnm(dir_ / "f0.ppm", Painted(12, 8, 3, [](int x, int y) {
             return (x + y) % 2 ? std::vector<std::uint8_t>{200, std::uint8_t(x * 20), 0} : std::vector<std::uint8_t>{0, 0, 255};
           }));
  WritePnm(dir_ / "f1.ppm", Painted(12, 8, 3, [](int x, int y) {
             return std::vector<std::uint8_t>{std::uint8_t(x * 20), std::uint8_t(y * 30), 100};
           }));
  // The four left columns have alpha 0. The file is a PAM because it needs a fourth channel, which
  // PPM lacks.
  WritePnm(dir_ / "f2.pam", Painted(12, 8, 4, [](int x, int) {
             return std::vector<std::uint8_t>{50, 200, 50, std::uint8_t(x < 4 ? 0 : 255)};
           }));
  fs::path file = dir_ / "last-transparent.gif";
  ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(dir_ / "f0.ppm") + " " + Quote(dir_ / "f1.ppm") + " " +
                         Quote(dir_ / "f2.pam") + " " + Quote(file)));
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    RasterImage image(0);
    image.info.frameToLoad = n;
    ASSERT_TRUE(image.LoadFile(file, kImageGif)) << image.LastError();
    // Takes the frame by itself and not coalesced, so its alpha comes only from its own control
    // block. The [n] has to be inside the quotes with the path.
    Pixels reference = ParsePnm(RunBinary("convert-im6.q16 '" + file.string() + "[" + std::to_string(n) +
                                          "]' -depth 8 -alpha on -type TrueColorAlpha pam:-"));
    ASSERT_EQ(reference.width, image.Width());
    ASSERT_EQ(reference.height, image.Height());
    if (n < 2) EXPECT_EQ(image.info.transparentIndex, -1);
    for (int y = 0; y < reference.height; ++y)
      for (int x = 0; x < reference.width; ++x) {
        // The flag alone is not enough: when the index is -1 no pixel may count as transparent.
        const bool transparent = image.info.transparentIndex != -1 &&
                                 image.PixelIndexAt(x, image.Height() - 1 - y) == image.info.transparentIndex;
        ASSERT_EQ(transparent, reference.at(x, y)[3] == 0) << "at " << x << "," << y;
      }
  }
}

// Frames laid over the picture so far (disposal 1), each with its own colour
// table and a transparent pixel or column: the colours are those of
// ImageMagick's coalesced frames.
TEST_F(GifFiles, KeptFramesWithTheirOwnTablesOverlayByColour) {
  if (!HaveTool("convert-im6.q16")) return;
  WritePnm(dir_ / "base.ppm", Painted(12, 8, 3, [](int x, int y) {
             return (x + y) % 2 ? std::vector<std::uint8_t>{200, std::uint8_t(x * 20), 0} : std::vector<std::uint8_t>{0, 0, 255};
           }));
  WritePnm(dir_ / "s1.pam", Painted(6, 4, 4, [](int x, int y) {
             return std::vector<std::uint8_t>{250, 250, std::uint8_t(x * 40), std::uint8_t(x == 0 && y == 0 ? 0 : 255)};
           }));
  WritePnm(dir_ / "s2.pam", Painted(5, 5, 4, [](int x, int y) {
             return std::vector<std::uint8_t>{10, std::uint8_t(y * 50), 240, std::uint8_t(x == 4 ? 0 : 255)};
           }));
  fs::path file = dir_ / "kept.gif";
  // -dispose none comes before the pictures so that it applies to all three. The second covers x 3
  // to 8 and y 2 to 5, the third x 6 to 10 and y 3 to 7, so they overlap.
  ASSERT_TRUE(RunCommand("convert-im6.q16 -dispose none " + Quote(dir_ / "base.ppm") + " -page +3+2 " +
                         Quote(dir_ / "s1.pam") + " -page +6+3 " + Quote(dir_ / "s2.pam") + " " + Quote(file)));
  std::string listing;
  if (HaveTool("giftext")) {
    ASSERT_TRUE(RunCommand("giftext " + Quote(file), &listing));
    // Makes sure that the file really has local tables; with one shared table the test would not
    // reach the case it is about.
    ASSERT_NE(listing.find("Image Has Color Map"), std::string::npos) << listing;
  }
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    RasterImage image(0);
    image.info.frameToLoad = n;
    ASSERT_TRUE(image.LoadFile(file, kImageGif)) << image.LastError();
    EXPECT_EQ(MaxDifference(FromRaster(image), CoalescedFrame(file, n)), 0);
  }
}

namespace {

// A frame's bytes given a local table of four colours.
std::vector<BYTE> WithLocalTable(std::vector<BYTE> frame, const std::vector<BYTE>& colours) {
  // Position of the flags in the image descriptor, so `frame` must start with the descriptor and
  // not with a control block.
  constexpr std::size_t kFlags = 9;
  // The high bit announces a local table and the low bits give its size, 2 << 1 = 4 entries.
  // `colours` therefore has to be 12 bytes, placed between the descriptor and the code size.
  frame[kFlags] = 0x81;
  frame.insert(frame.begin() + kFlags + 1, colours.begin(), colours.end());
  return frame;
}

// Where the picture shows nothing: its transparent index, or its key colour
// once it holds colours.
bool ClearAt(const RasterImage& image, LONG x, LONG y) {
  if (image.info.transparentIndex == -1) return false;
  // With a palette the index decides, so an opaque pixel of the same colour under another index
  // does not count as clear.
  if (image.PaletteEntries() != 0) return image.PixelIndexAt(x, y) == image.info.transparentIndex;
  // A picture without a palette has only colours to compare. The mask leaves out the top byte,
  // which is not part of the colour.
  return (QuadValue(image.PixelColorAt(x, y)) & 0xFFFFFF) == (QuadValue(image.TransparentColor()) & 0xFFFFFF);
}

}  // namespace

// Frame 0 leaves its transparent index 1 (red) clear and has an opaque red
// of its own at index 3; later frames kept beneath the next one (disposal 1)
// paint red squares opaquely, from a table of their own or the global one.
// Every frame's clear and opaque pixels are ImageMagick's coalesced frame's.
TEST_F(GifFiles, OpaquePixelsOfTheFirstFramesTransparentColourStay) {
  if (!HaveTool("convert-im6.q16")) return;
  constexpr int kWidth = 16, kHeight = 14;
  // Lists the indexes row by row from the top, the order in which a frame stores them, and returns
  // them as codes.
  auto pixels = [](int width, int height, auto index) {
    std::vector<int> p;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p.push_back(index(x, y));
    return PixelCodes(p);
  };
  // The left eight columns are clear. On the right, rows 0, 3, 6, 9 and 12 are the opaque red of
  // index 3 and the others are blue.
  const std::vector<BYTE> first = Join(
      {Control(1, 1), Frame(kWidth, kHeight, 2, pixels(kWidth, kHeight, [](int x, int y) { return x < 8 ? 1 : y % 3 ? 0 : 3; }), 3)});
  // A 10 x 10 red square whose first column is clear.
  const std::vector<BYTE> square = Frame(10, 10, 2, pixels(10, 10, [](int x, int) { return x == 0 ? 2 : 1; }), 3, 1, 2);
  // Red is entry 1 here as in the global table, so the same square can be used with either.
  const std::vector<BYTE> localRed = {0, 200, 0, 255, 0, 0, 9, 9, 9, 40, 80, 120};
  // A 4 x 4 chequer in the lower left corner, overlapping the square. Its index 2 is clear in the
  // first file but opaque grey in the second, where index 0 is the transparent one.
  const std::vector<BYTE> corner = Frame(4, 4, 2, pixels(4, 4, [](int x, int y) { return (x + y) % 2 ? 1 : 2; }), 3, 0, 10);
  const struct {
    const char* name;
    std::vector<BYTE> later;
    int frames;
  } files[] = {
      {"local-table.gif", Join({Control(1, 2), WithLocalTable(square, localRed), Control(1, 2), corner}), 3},
      {"global-table.gif", Join({Control(1, 2), square, Control(1, 0), corner}), 3},
  };
  // Global entries: blue, red (transparent in frame 0), grey, red again.
  const BYTE global[12] = {0, 0, 255, 255, 0, 0, 128, 128, 128, 255, 0, 0};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::vector<BYTE> bytes = HandMade(kWidth, kHeight, 4, Join({first, f.later}));
    // Replaces the grey ramp that HandMade wrote after its 13 header bytes.
    std::copy(global, global + 12, bytes.begin() + 13);
    const fs::path file = dir_ / f.name;
    WriteFileBytes(file, bytes);
    const fs::path frames = dir_ / (std::string(f.name) + "-%d.pam");
    ASSERT_TRUE(RunCommand("convert-im6.q16 " + Quote(file) + " -coalesce -depth 8 -alpha on -type TrueColorAlpha " +
                           Quote(frames)));
    for (int n = 0; n < f.frames; ++n) {
      SCOPED_TRACE(n);
      char name[64];
      // Repeats the pattern given to ImageMagick, which wrote one file for each frame, such as
      // local-table.gif-0.pam.
      std::snprintf(name, sizeof name, (std::string(f.name) + "-%d.pam").c_str(), n);
      const Pixels reference = ParsePnm(ReadFileBytes(dir_ / name));
      RasterImage image(0);
      ASSERT_TRUE(Decode(image, bytes, n)) << image.LastError();
      ASSERT_EQ(image.Width(), reference.width);
      ASSERT_EQ(image.Height(), reference.height);
      const Pixels colours = FromRaster(image);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const std::uint8_t* want = reference.at(x, y);
          // ClearAt takes raster rows from the bottom, so y = 0 is asked for as row 13, while both
          // Pixels count from the top.
          const bool clear = ClearAt(image, x, kHeight - 1 - y);
          ASSERT_EQ(clear, want[3] == 0) << "at " << x << "," << y;
          // Colours are compared for opaque pixels only, since the colour beneath a clear pixel
          // does not show.
          if (!clear) ASSERT_TRUE(std::equal(want, want + 3, colours.at(x, y))) << "at " << x << "," << y;
        }
    }
  }
}
