/*
 * Builds Windows and enhanced metafiles record by record in memory, loads them through the picture
 * reader and checks which pixels come out. Each writer gathers records first and wraps them in a
 * header last, because the header holds sizes and counts taken from the records. Expected results
 * are either boxes and colours worked out by hand or the output of external tools, and the tests
 * that need those tools return early without them. Pixels taken from FromRaster count rows from
 * the top, while PixelColorAt counts them from the bottom.
 */
#include "imaging/wmf_image.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/sys/byte_order.h"
#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace picturetest;

namespace {

// A COLORREF keeps red in its low byte and blue in the third.
constexpr std::uint32_t kRed = 0x0000FF;  // COLORREF

// ---- Windows metafiles

struct WmfWriter {
  std::vector<BYTE> records;
  // Object slots announced in the header. Four are enough for the two brushes and two pens of
  // RedRectangleWmf; a caller that creates more raises this before calling Placeable.
  int objects = 4;
  void Record(WORD function, std::initializer_list<int> words) { Record(function, std::vector<int>(words)); }
  void Record(WORD function, const std::vector<int>& words) {
    const std::size_t at = records.size();
    records.resize(at + 6 + 2 * words.size());
    // Size and function take three words themselves: a rectangle with four parameters is 7 words,
    // or 14 bytes.
    PutLE32(&records[at], static_cast<std::uint32_t>(3 + words.size()));
    PutLE16(&records[at + 4], function);
    std::size_t i = at + 6;
    for (int w : words) {
      // Only the low 16 bits are stored, so -32768 goes in as 0x8000.
      PutLE16(&records[i], static_cast<std::uint32_t>(w));
      i += 2;
    }
  }
  // A placeable file around the records, with its bounding box and units.
  std::vector<BYTE> Placeable(int left, int top, int right, int bottom, int inch) {
    // The end record goes in before any size is taken, so that the header counts it. It stays in
    // the writer: a second call on the same writer adds another one.
    Record(0, {});
    std::vector<BYTE> bytes(22 + 18);
    PutLE32(&bytes[0], 0x9AC6CDD7);
    PutLE16(&bytes[6], static_cast<std::uint32_t>(left));
    PutLE16(&bytes[8], static_cast<std::uint32_t>(top));
    PutLE16(&bytes[10], static_cast<std::uint32_t>(right));
    PutLE16(&bytes[12], static_cast<std::uint32_t>(bottom));
    PutLE16(&bytes[14], static_cast<std::uint32_t>(inch));
    WORD sum = 0;
    // The checksum is the exclusive or of the first ten words, so it has to follow the box and the
    // units. Its own field, the eleventh word, is left out.
    for (int i = 0; i < 10; ++i) sum ^= static_cast<WORD>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    PutLE16(&bytes[20], sum);
    BYTE* h = &bytes[22];
    PutLE16(h, 1);
    PutLE16(h + 2, 9);
    PutLE16(h + 4, 0x300);
    // Counted in words from the start of the 18-byte header, without the 22-byte placeable header
    // before it.
    PutLE32(h + 6, static_cast<std::uint32_t>((18 + records.size()) / 2));
    PutLE16(h + 10, static_cast<std::uint32_t>(objects));
    std::uint32_t largest = 0;
    // Walks the records by their own sizes to find the largest. The walk ends because Record never
    // writes a size below three words; the three low bytes read here hold any size these tests
    // produce.
    for (std::size_t at = 0; at + 6 <= records.size();) {
      std::uint32_t words = records[at] | (records[at + 1] << 8) | (records[at + 2] << 16);
      largest = std::max(largest, words);
      at += 2 * words;
    }
    PutLE32(h + 12, largest);
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
  }
};

// A white page with a red rectangle (red pen) a quarter in from each side.
// The page gives libwmf, which sizes its picture by what is drawn, the same
// picture as the placeable header.
std::vector<BYTE> RedRectangleWmf(int width, int height, int inch) {
  // Records carry a colour as two words, low first: red becomes 0xFF and 0.
  const int red[2] = {static_cast<int>(kRed & 0xFFFF), static_cast<int>(kRed >> 16)};
  WmfWriter w;
  w.Record(0x020B, {0, 0});
  // The window is as large as the placeable box, so record units fill the page exactly.
  w.Record(0x020C, {height, width});
  // A new object takes the lowest free slot. The four created here get slots 0 to 3 in order,
  // which are the numbers the select records use.
  w.Record(0x02FC, {0, 0xFFFF, 0xFF, 0});  // white brush
  w.Record(0x012D, {0});
  w.Record(0x02FA, {5, 0, 0, 0, 0});  // null pen
  w.Record(0x012D, {1});
  w.Record(0x041B, {height, width, 0, 0});
  w.Record(0x02FC, {0, red[0], red[1], 0});
  w.Record(0x012D, {2});
  w.Record(0x02FA, {0, 1, 0, red[0], red[1]});
  w.Record(0x012D, {3});
  // For a page of 2160 by 1440 the sides are left 540, top 360, right 1620 and bottom 1080.
  w.Record(0x041B, {height * 3 / 4, width * 3 / 4, height / 4, width / 4});
  return w.Placeable(0, 0, width, height, inch);
}

// ---- enhanced metafiles

struct EmfWriter {
  std::vector<BYTE> records;
  // Starts at one because the header that File puts in front is itself a record.
  int count = 1;
  void Record(std::uint32_t type, std::initializer_list<std::int32_t> fields) {
    Record(type, std::vector<std::int32_t>(fields));
  }
  void Record(std::uint32_t type, const std::vector<std::int32_t>& fields) {
    const std::size_t at = records.size();
    records.resize(at + 8 + 4 * fields.size());
    PutLE32(&records[at], type);
    PutLE32(&records[at + 4], static_cast<std::uint32_t>(8 + 4 * fields.size()));
    std::size_t i = at + 8;
    for (std::int32_t f : fields) {
      PutLE32(&records[i], static_cast<std::uint32_t>(f));
      i += 4;
    }
    ++count;
  }
  // Bounds in pixels; a reference device of 4 pixels per millimetre.
  std::vector<BYTE> File(int width, int height) {
    // The end record comes first so that the file size and the record count below include it.
    Record(14, {0, 16, 0});
    std::vector<BYTE> bytes(88);
    PutLE32(&bytes[0], 1);
    PutLE32(&bytes[4], 88);
    PutLE32(&bytes[16], static_cast<std::uint32_t>(width));
    PutLE32(&bytes[20], static_cast<std::uint32_t>(height));
    // The frame is in hundredths of a millimetre. At 4 pixels per millimetre a pixel is 25 of
    // them, so 100 pixels give 2500, or 25 mm.
    PutLE32(&bytes[32], static_cast<std::uint32_t>(width * 25));
    PutLE32(&bytes[36], static_cast<std::uint32_t>(height * 25));
    PutLE32(&bytes[40], 0x464D4520);
    PutLE32(&bytes[44], 0x10000);
    PutLE32(&bytes[48], static_cast<std::uint32_t>(88 + records.size()));
    PutLE32(&bytes[52], static_cast<std::uint32_t>(count));
    // Handle 0 is reserved, which leaves 1 to 3 for the objects the tests create.
    PutLE16(&bytes[56], 4);
    // A device of 1000 pixels over 250 mm gives the 4 pixels per millimetre that the frame is
    // computed with.
    PutLE32(&bytes[72], 1000);
    PutLE32(&bytes[76], 1000);
    PutLE32(&bytes[80], 250);
    PutLE32(&bytes[84], 250);
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
  }
};

// Both kinds of metafile go through the same format number, so the reader has to tell them apart
// by their bytes. The stream is given the vector's own data, which therefore has to outlive the
// call.
bool Load(RasterImage& image, const std::vector<BYTE>& bytes) {
  MemoryImageStream stream(bytes.data(), bytes.size());
  return image.ReadFormat(&stream, kImageWmf);
}

// The limits accept slightly blended reds but not an even mix of red and white, about (255, 128,
// 128).
bool IsRed(const std::uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

// The box of the red pixels: left, top, right, bottom (exclusive).
std::array<int, 4> RedBox(const Pixels& p) {
  // The box starts inside out. With no red pixel it stays at width, height, 0, 0, which matches no
  // box expected here, so an empty picture cannot pass.
  std::array<int, 4> box{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (IsRed(p.at(x, y))) box = {std::min(box[0], x), std::min(box[1], y),
                                    std::max(box[2], x + 1), std::max(box[3], y + 1)};
  return box;
}

}  // namespace

TEST(Metafiles, PlaceableRectangleLandsWhereLibwmfDrawsIt) {
  if (!HaveTool("convert-im6.q16")) return;
  fs::path dir = FreshProcessFolder("wmf");
  fs::path file = dir / "red.wmf";
  // 1.5 by 1 inch at 1,440 units per inch: 144 by 96 pixels at 96 dpi.
  WriteFileBytes(file, RedRectangleWmf(2160, 1440, 1440));
  RasterImage image(0);
  ASSERT_TRUE(image.LoadFile(file, kImageWmf)) << image.LastError();
  ASSERT_EQ(image.Width(), 144);
  ASSERT_EQ(image.Height(), 96);
  Pixels ours = FromRaster(image);
  Pixels theirs = ParsePnm(RunBinary("convert-im6.q16 -density 96 " + Quote(file) +
                                     " -depth 8 -alpha off -type TrueColor ppm:-"));
  ASSERT_EQ(theirs.width, 144);
  std::array<int, 4> a = RedBox(ours), b = RedBox(theirs);
  // One pixel of difference is allowed between the two renderers; the exact checks below hold our
  // own left and top edges.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1) << "edge " << i;
  // The left side at 540 units is 540 / 1440 of an inch, 36 pixels at 96 dpi; the top at 360 units
  // is 24.
  EXPECT_EQ(a[0], 36);
  EXPECT_EQ(a[1], 24);
  // The mask drops the fourth byte of the quad. The corner is white because the page rectangle was
  // drawn, not because white is the background.
  EXPECT_EQ(QuadValue(image.PixelColorAt(0, 0)) & 0xFFFFFF, 0xFFFFFFu);
}

// Inkscape counts the 22-byte placeable header in the metafile's size; a
// size past even that is refused, never read past the end.
TEST(Metafiles, SizeCountingThePlaceableHeaderLoads) {
  const std::vector<BYTE> plain = RedRectangleWmf(2160, 1440, 1440);
  // Each call changes a fresh copy, so the additions do not build up. The size field lies 6 bytes
  // into the header that follows the 22 placeable bytes.
  auto withSize = [&](std::uint32_t extraWords) {
    std::vector<BYTE> bytes = plain;
    PutLE32(&bytes[22 + 6], GetLE32(&bytes[22 + 6]) + extraWords);
    return bytes;
  };
  RasterImage reference(0), counted(0), beyond(0);
  ASSERT_TRUE(Load(reference, plain)) << reference.LastError();
  // Eleven words are the 22 bytes of the placeable header. Twelve, tried last, claim one word more
  // than the file has.
  ASSERT_TRUE(Load(counted, withSize(11))) << counted.LastError();
  EXPECT_EQ(MaxDifference(FromRaster(counted), FromRaster(reference)), 0);
  EXPECT_FALSE(Load(beyond, withSize(12)));
}

TEST(Metafiles, UndrawnPixelsStayMagenta) {
  EmfWriter w;
  // The rectangle covers only the top-left corner, so the pixel tested at x 30 lies well outside
  // it.
  w.Record(43, {0, 0, 10, 10});
  RasterImage image(0);
  ASSERT_TRUE(Load(image, w.File(40, 20))) << image.LastError();
  // Magenta has equal red and blue, so this value reads the same in either byte order.
  EXPECT_EQ(QuadValue(image.PixelColorAt(30, 5)) & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(QuadValue(image.info.transparentColor) & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(image.info.transparentIndex, -1);
}

TEST(Metafiles, EnhancedMetafilesMapTheirRecords) {
  struct Case {
    const char* name;
    std::function<void(EmfWriter&)> records;
    std::array<int, 4> box;  // red pixels expected, top-down
  };
  // The null pen matters: the default pen would draw a black outline over the edge pixels and
  // shrink the red box. Handles with the top bit set name stock objects, which need no create
  // record.
  auto redBrushNoPen = [](EmfWriter& w) {
    w.Record(39, {1, 0, static_cast<std::int32_t>(kRed), 0});
    w.Record(37, {1});
    w.Record(37, {static_cast<std::int32_t>(0x80000008)});
  };
  const Case cases[] = {
      {"rectangle", [&](EmfWriter& w) { redBrushNoPen(w); w.Record(43, {20, 10, 60, 30}); },
       {20, 10, 60, 30}},
      {"anisotropic",
       [&](EmfWriter& w) {
         redBrushNoPen(w);
         // The mapping has to be set before the rectangle is drawn. A window of 200 by 100 on a
         // viewport of 100 by 50 halves coordinates: 20, 10, 60, 30 becomes 10, 5, 30, 15.
         w.Record(17, {8});
         w.Record(9, {200, 100});
         w.Record(11, {100, 50});
         w.Record(43, {20, 10, 60, 30});
       },
       {10, 5, 30, 15}},
      {"polygon16",
       [&](EmfWriter& w) {
         redBrushNoPen(w);
         // Four 16-bit points of a square 40..80 x 20..40.
         w.Record(86, {0, 0, 0, 0, 4, 40 | (20 << 16), 80 | (20 << 16), 80 | (40 << 16), 40 | (40 << 16)});
       },
       {40, 20, 80, 40}},
      {"pen outline",
       [&](EmfWriter& w) {
         // With the null brush the red comes from the outline alone. The box still ends at 15 and
         // 25, so the last line drawn is at x 14 and y 24.
         w.Record(38, {1, 0, 1, 0, static_cast<std::int32_t>(kRed)});
         w.Record(37, {1});
         w.Record(37, {static_cast<std::int32_t>(0x80000005)});
         w.Record(43, {5, 5, 15, 25});
       },
       {5, 5, 15, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter w;
    c.records(w);
    RasterImage image(0);
    ASSERT_TRUE(Load(image, w.File(100, 50))) << image.LastError();
    ASSERT_EQ(image.Width(), 100);
    ASSERT_EQ(image.Height(), 50);
    EXPECT_EQ(RedBox(FromRaster(image)), c.box);
  }
}

TEST(Metafiles, EllipsesFillTheirInsideOnly) {
  EmfWriter w;
  w.Record(39, {1, 0, static_cast<std::int32_t>(kRed), 0});
  w.Record(37, {1});
  w.Record(42, {10, 10, 90, 40});
  RasterImage image(0);
  ASSERT_TRUE(Load(image, w.File(100, 50)));
  Pixels p = FromRaster(image);
  EXPECT_TRUE(IsRed(p.at(50, 25)));
  // Inside the bounding box but outside the curve: with centre (50, 25) and radii 40 and 15 the
  // ellipse sum is about 0.90 + 0.75, above 1.
  EXPECT_FALSE(IsRed(p.at(12, 12)));
  EXPECT_FALSE(IsRed(p.at(88, 38)));
  // Near the left tip but inside: (35 / 40) squared is about 0.77.
  EXPECT_TRUE(IsRed(p.at(15, 25)));
}

// Extents that would scale without end, records that claim more bytes than
// the file holds and coordinates far off the picture all end quickly.
TEST(Metafiles, DegenerateAndHostileInputEndQuickly) {
  WmfWriter far;
  // With a window of one unit each way, every unit is as large as the page, which throws the
  // 16-bit limits used below tens of thousands of page widths away.
  far.Record(0x020C, {1, 1});
  far.Record(0x0325, {2, -32768, -32768, 32767, 32767});
  far.Record(0x041B, {32767, 32767, -32768, -32768});
  WmfWriter zeroWindow;
  // A window without size leaves nothing to divide by when units are scaled to pixels.
  zeroWindow.Record(0x020C, {0, 0});
  zeroWindow.Record(0x041B, {10, 10, 0, 0});
  std::vector<BYTE> overlong = RedRectangleWmf(1440, 1440, 1440);
  // The first record starts after the 22 and 18 header bytes, and its size comes first. The
  // picture must still load, although this record claims far more than the file holds.
  PutLE32(&overlong[22 + 18], 0x7FFFFFFF);
  EmfWriter noMillimetres;
  noMillimetres.Record(43, {0, 0, 10, 10});
  std::vector<BYTE> noMm = noMillimetres.File(50, 50);
  // Clears the device width in millimetres, from which the pixel size would be worked out.
  PutLE32(&noMm[80], 0);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    bool ok;
    const char* error;
  };
  // "Below a pixel" is one unit of 2540 per inch, about 0.04 pixels at 96 dpi. "Far coordinates"
  // has a page of about 302 pixels, so only its records go out of range, not its size.
  const Case cases[] = {
      {"zero width", RedRectangleWmf(0, 1440, 1440), false, "empty WMF"},
      {"below a pixel", RedRectangleWmf(1, 1, 2540), false, "empty WMF"},
      {"negative box", far.Placeable(100, 100, 0, 0, 96), false, "empty WMF"},
      {"far coordinates", far.Placeable(0, 0, 8000, 8000, 2540), true, ""},
      {"zero window", zeroWindow.Placeable(0, 0, 96, 96, 96), true, ""},
      {"overlong record", overlong, true, ""},
      {"no millimetres", noMm, true, ""},
      {"garbage", std::vector<BYTE>(200, 0x41), false, "corrupted WMF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    RasterImage image(0);
    EXPECT_EQ(Load(image, c.bytes), c.ok);
    if (c.ok) {
      EXPECT_LE(std::max(image.Width(), image.Height()), 4000);
    } else {
      EXPECT_STREQ(image.LastError(), c.error);
    }
    // The time covers loading and the checks on the result, so an endless or very long drawing
    // loop shows up as a failure for the named case.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST(Metafiles, LargePicturesAreLimitedAndWritingIsRefused) {
  // 50 inches wide at 96 dpi is 4,800 pixels: held to 4,000, the height
  // scaled alike.
  RasterImage image(0);
  ASSERT_TRUE(Load(image, RedRectangleWmf(50 * 72, 10 * 72, 72))) << image.LastError();
  EXPECT_EQ(image.Width(), 4000);
  // The height of 10 inches would be 960 pixels; 960 * 4000 / 4800 is 800.
  EXPECT_EQ(image.Height(), 800);

  MemoryImageStream sink;
  EXPECT_FALSE(image.WriteFormat(&sink, kImageWmf));
  EXPECT_STREQ(image.LastError(), "Save WMF not supported");

  WmfImage cancelled;
  // The flag is set before reading starts. ReadImage is called on the WmfImage itself, so the flag
  // in its info block is the one in force.
  cancelled.info.cancel = 1;
  std::vector<BYTE> bytes = RedRectangleWmf(1440, 1440, 1440);
  MemoryImageStream stream(bytes.data(), bytes.size());
  EXPECT_FALSE(cancelled.ReadImage(&stream));
  EXPECT_STREQ(cancelled.LastError(), "Cancelled");
}

namespace {

// A packed 24-bit DIB (header, then rows bottom first) as record words; the
// picture's quarters are red, green, blue and yellow from the top left.
std::vector<int> QuarterDibWords(int width, int height) {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16. That
  // also keeps the total even, as the pairing into words below needs.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::vector<BYTE> bytes(40 + stride * height);
  PutLE32(&bytes[0], 40);
  PutLE32(&bytes[4], static_cast<std::uint32_t>(width));
  PutLE32(&bytes[8], static_cast<std::uint32_t>(height));
  PutLE16(&bytes[12], 1);
  PutLE16(&bytes[14], 24);
  static const BYTE kQuarters[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};  // blue, green, red
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The row half picks 0 or 2 and the column half adds 0 or 1: top left is entry 0, red, and
      // bottom right entry 3, yellow.
      const BYTE* c = kQuarters[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      // The row is turned over on the way in: y 0, the top row, is stored last.
      std::memcpy(&bytes[40 + (height - 1 - y) * stride + 3 * x], c, 3);
    }
  std::vector<int> words;
  // The low byte comes first, so that writing these words as little-endian parameters gives back
  // the same bytes.
  for (std::size_t i = 0; i < bytes.size(); i += 2) words.push_back(bytes[i] | (bytes[i + 1] << 8));
  return words;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int kPageWidth = 160, kPageHeight = 120;
const int kRedWords[2] = {static_cast<int>(kRed & 0xFFFF), static_cast<int>(kRed >> 16)};

// A white page of 160 x 120 pixels (objects 0 and 1: white brush, null pen)
// with the records after it.
std::vector<BYTE> PageWmf(const std::function<void(WmfWriter&)>& body) {
  WmfWriter w;
  // The page's brush and pen keep slots 0 and 1, so the first object a body creates gets slot 2.
  // The bodies below rely on that number.
  w.objects = 8;
  w.Record(0x020B, {0, 0});
  w.Record(0x020C, {kPageHeight, kPageWidth});
  w.Record(0x02FC, {0, 0xFFFF, 0xFF, 0});
  w.Record(0x012D, {0});
  w.Record(0x02FA, {5, 0, 0, 0, 0});
  w.Record(0x012D, {1});
  w.Record(0x041B, {kPageHeight, kPageWidth, 0, 0});
  body(w);
  // At 96 units per inch one unit is one pixel at 96 dpi, so the coordinates in the bodies can be
  // read as pixels.
  return w.Placeable(0, 0, kPageWidth, kPageHeight, 96);
}

// The share of pixels whose colours differ by more than a quarter, with
// `theirs` moved by up to `shift` pixels either way for the best match (hatch
// and pattern cells may start elsewhere); a margin of `shift` is left out.
double DifferingShare(const Pixels& ours, const Pixels& theirs, int shift) {
  // Pictures of different size count as wholly different, which fails any tolerance.
  if (ours.width != theirs.width || ours.height != theirs.height) return 1;
  double best = 1;
  for (int dy = -shift; dy <= shift; ++dy)
    for (int dx = -shift; dx <= shift; ++dx) {
      int differing = 0, all = 0;
      // The margin keeps x + dx and y + dy inside `theirs`. A part of 80 by 60 with a shift of 4
      // compares 72 by 52 pixels; parts must be larger than twice the shift to leave any.
      for (int y = shift; y < ours.height - shift; ++y)
        for (int x = shift; x < ours.width - shift; ++x) {
          ++all;
          const std::uint8_t *a = ours.at(x, y), *b = theirs.at(x + dx, y + dy);
          for (int c = 0; c < 3; ++c)
            if (std::abs(a[c] - b[c]) > 64) {
              ++differing;
              break;
            }
        }
      best = std::min(best, double(differing) / all);
    }
  return best;
}

Pixels Crop(const Pixels& p, const RECT& r) {
  Pixels out{r.right - r.left, r.bottom - r.top, p.channels, {}};
  // The pointer to the right edge ends the copied row, one past the last pixel wanted. Rows are
  // copied top to bottom into one unbroken block.
  for (int y = r.top; y < r.bottom; ++y) out.data.insert(out.data.end(), p.at(r.left, y), p.at(r.right, y));
  return out;
}

Pixels RenderedByImageMagick(const fs::path& file) {
  return ParsePnm(RunBinary("convert-im6.q16 -density 96 " + Quote(file) + " -depth 8 -alpha off -type TrueColor ppm:-"));
}

double Attribute(const std::string& element, const std::string& name) {
  // The leading space keeps a short name such as x from matching the end of a longer one. The
  // value starts after the space, the name, the equals sign and the quote; stod stops at the
  // closing quote.
  const std::size_t at = element.find(" " + name + "=\"");
  return at == std::string::npos ? -1 : std::stod(element.substr(at + name.size() + 3));
}

// The pictures wmf2svg places (its boxes and the pictures it writes out)
// against ours: the share of our pixels inside the boxes, less a pixel at the
// edges, that differ from the nearest pixel of its pictures.
double PictureDifference(const fs::path& file, const Pixels& ours, int& pictures) {
  const fs::path svg = file.parent_path() / (file.stem().string() + ".svg");
  // The tool runs inside the file's folder because the picture names in its output are resolved
  // against that folder below. A failed run counts as a full difference.
  if (!RunCommand("cd " + Quote(file.parent_path()) + " && wmf2svg -o " + Quote(svg) + " " + Quote(file))) return 1;
  std::string text;
  RunCommand("cat " + Quote(svg), &text);
  int differing = 0, all = 0;
  pictures = 0;
  for (std::size_t at = text.find("<image"); at != std::string::npos; at = text.find("<image", at + 1)) {
    const std::string element = text.substr(at, text.find("/>", at) - at);
    const std::size_t href = element.find("xlink:href=\"") + 12;
    const fs::path png = file.parent_path() / element.substr(href, element.find('"', href) - href);
    const Pixels picture = AsRgb(ParsePnm(RunBinary("convert-im6.q16 " + Quote(png) + " -alpha off -depth 8 ppm:-")));
    const double bx = Attribute(element, "x"), by = Attribute(element, "y");
    const double bw = Attribute(element, "width"), bh = Attribute(element, "height");
    ++pictures;
    // A box from 20 to 140 is compared over 21 to 138, so blended edge pixels do not count.
    for (int y = int(std::ceil(by)) + 1; y < int(by + bh) - 1; ++y)
      for (int x = int(std::ceil(bx)) + 1; x < int(bx + bw) - 1; ++x) {
        // Maps the pixel's centre into the picture: 4 pixels stretched over 120 from x 20 give
        // column 0 at x 21 and column 3 at x 138. The minimum keeps rounding from going past the
        // last column.
        const int px = std::min(picture.width - 1, int((x + 0.5 - bx) * picture.width / bw));
        const int py = std::min(picture.height - 1, int((y + 0.5 - by) * picture.height / bh));
        ++all;
        for (int c = 0; c < 3; ++c)
          if (std::abs(ours.at(x, y)[c] - picture.at(px, py)[c]) > 64) {
            ++differing;
            break;
          }
      }
  }
  // With nothing compared the result is 1, so output without pictures cannot pass as a match.
  return all ? double(differing) / all : 1;
}

}  // namespace

// Pictures, pattern and hatched brushes and clip regions in Windows
// metafiles, against libwmf: its own rendering through ImageMagick where it
// draws the records (hatches and patterns may start their cells elsewhere),
// the pictures wmf2svg writes out and places, and ImageMagick's rendering of
// the same page in plain rectangles where libwmf passes the records over
// (clip regions).
TEST(Metafiles, RecordFamiliesDrawAsLibwmfDrawsThem) {
  if (!HaveTool("convert-im6.q16") || !HaveTool("wmf2svg")) return;
  // Deleting the brush frees slot 2 again, so calls can follow one another. It must not be used
  // while something else holds slot 2, since the select and delete records name that slot.
  auto fillRed = [](WmfWriter& w, int left, int top, int right, int bottom) {
    w.Record(0x02FC, {0, kRedWords[0], kRedWords[1], 0});
    w.Record(0x012D, {2});
    w.Record(0x041B, {bottom, right, top, left});
    w.Record(0x01F0, {2});
  };
  // The reference says what ours is held against: the same file rendered by ImageMagick, the
  // pictures wmf2svg extracts, or a second file that draws the expected result in plain
  // rectangles.
  struct Case {
    const char* name;
    std::function<void(WmfWriter&)> records;
    enum Reference { Itself, Pictures, Equivalent } reference;
    int shift;
    std::function<void(WmfWriter&)> equivalent;
    std::vector<RECT> parts;  // compared apart; the whole page when none
    double tolerance = 0.03;  // of the pixels
  };
  std::vector<RECT> hatchBoxes;
  for (int style = 0; style < 6; ++style) {
    // Three boxes to a row: style 4 is at x 56, y 64. Each box is 48 pixels square.
    const int x = 8 + (style % 3) * 48, y = 8 + (style / 3) * 56;
    hatchBoxes.push_back(RECT{x, y, x + 48, y + 48});
  }
  const Case cases[] = {
      {"stretched picture",
       [](WmfWriter& w) {
         // After the copy operation and colour usage come the source height, width, y and x, then
         // the destination in the same order: 120 by 100 pixels at (20, 10).
         w.Record(0x0F43, Join({0x0020, 0x00CC, 0, 4, 4, 0, 0, 100, 120, 10, 20}, QuarterDibWords(4, 4)));
       },
       Case::Pictures, 0, {}},
      {"blitted pictures",
       [](WmfWriter& w) {
         // Three record types place the same 40 by 30 picture without overlap: stretched to 60 by
         // 60 at (10, 10), copied to (100, 80) and set directly at (100, 20).
         w.Record(0x0B41, Join({0x0020, 0x00CC, 30, 40, 0, 0, 60, 60, 10, 10}, QuarterDibWords(40, 30)));
         w.Record(0x0940, Join({0x0020, 0x00CC, 0, 0, 30, 40, 80, 100}, QuarterDibWords(40, 30)));
         w.Record(0x0D33, Join({0, 30, 0, 0, 0, 30, 40, 20, 100}, QuarterDibWords(40, 30)));
       },
       Case::Pictures, 0, {}},
      {"pattern brush",
       [](WmfWriter& w) {
         w.Record(0x0142, Join({5, 0}, QuarterDibWords(8, 8)));
         w.Record(0x012D, {2});
         w.Record(0x041B, {104, 144, 16, 16});
       },
       // libwmf's page is a pixel short of ours, so its cells drift across
       // the page, blended where they meet: compared a quarter at a time.
       Case::Itself, 4, {}, {{0, 0, 80, 60}, {80, 0, 160, 60}, {0, 60, 80, 120}, {80, 60, 160, 120}}, 0.06},
      {"hatched brushes",
       [&](WmfWriter& w) {
         // Each brush is deleted after its box, so every style is created in slot 2 and the select
         // number stays the same.
         for (int style = 0; style < 6; ++style) {
           w.Record(0x02FC, {2, kRedWords[0], kRedWords[1], style});
           w.Record(0x012D, {2});
           const RECT& r = hatchBoxes[style];
           w.Record(0x041B, {r.bottom, r.right, r.top, r.left});
           w.Record(0x01F0, {2});
         }
       },
       Case::Itself, 4, {}, hatchBoxes},
      {"clip region",
       [](WmfWriter& w) {
         // Scans 10..40 (20..60 and 80..140) and 60..110 (40..100).
         w.Record(0x06FF, {0, 6, 0, 0, 34, 2, 4, 20, 10, 140, 110,  //
                           4, 10, 40, 20, 60, 80, 140, 4,           //
                           2, 60, 110, 40, 100, 2});
         // The region took slot 2, so the brush created next gets slot 3. The fill then covers the
         // whole page and only the clip shapes it.
         w.Record(0x012C, {2});
         w.Record(0x02FC, {0, kRedWords[0], kRedWords[1], 0});
         w.Record(0x012D, {3});
         w.Record(0x041B, {kPageHeight, kPageWidth, 0, 0});
       },
       Case::Equivalent, 0,
       [&](WmfWriter& w) {
         fillRed(w, 20, 10, 60, 40);
         fillRed(w, 80, 10, 140, 40);
         fillRed(w, 40, 60, 100, 110);
       }},
      {"clip rectangles",
       [&](WmfWriter& w) {
         // The first record keeps 20..140 x 20..100 and the second cuts 60..100 x 40..80 out of
         // it, so the page fill leaves a red frame.
         w.Record(0x0416, {100, 140, 20, 20});
         w.Record(0x0415, {80, 100, 40, 60});
         fillRed(w, 0, 0, kPageWidth, kPageHeight);
       },
       Case::Itself, 0, {}},
  };
  fs::path dir = FreshProcessFolder("wmf-families");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / (std::string(c.name) + ".wmf");
    WriteFileBytes(file, PageWmf(c.records));
    RasterImage image(0);
    ASSERT_TRUE(image.LoadFile(file, kImageWmf)) << image.LastError();
    const Pixels ours = FromRaster(image);
    ASSERT_EQ(ours.width, kPageWidth);
    if (c.reference == Case::Pictures) {
      int pictures = 0;
      EXPECT_LT(PictureDifference(file, ours, pictures), c.tolerance);
      // The share alone does not show whether any picture was found, so the number is checked too.
      EXPECT_GT(pictures, 0);
      continue;
    }
    fs::path reference = file;
    if (c.reference == Case::Equivalent) {
      reference = dir / (std::string(c.name) + ".plain.wmf");
      WriteFileBytes(reference, PageWmf(c.equivalent));
    }
    const Pixels theirs = RenderedByImageMagick(reference);
    std::vector<RECT> parts = c.parts;
    // Each part is matched with its own best shift, so hatch cells may start differently from box
    // to box.
    if (parts.empty()) parts.push_back(RECT{0, 0, ours.width, ours.height});
    for (const RECT& part : parts)
      EXPECT_LT(DifferingShare(Crop(ours, part), Crop(theirs, part), c.shift), c.tolerance)
          << part.left << "," << part.top;
  }
}

namespace {

// Fields of a record holding a 2 x 2 24-bit DIB (red, green over blue,
// yellow) after `before` fields: header, then the bits; the offsets count
// from the record's start.
struct EmfDib {
  std::vector<std::int32_t> header, bits;
};

EmfDib QuarterDib() {
  EmfDib d;
  // Ten fields make the 40-byte header; the fourth packs one plane and 24 bits per pixel.
  d.header = {40, 2, 2, 1 | (24 << 16), 0, 0, 0, 0, 0, 0};
  // Bottom row first: blue, yellow; then red, green (BGR, rows of 8 bytes).
  const BYTE rows[16] = {255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  // Four bytes go into each field, low byte first. Fields 0 and 1 are the bottom row and 2 and 3
  // the top row, which the band case below picks out.
  for (int i = 0; i < 16; i += 4) d.bits.push_back(rows[i] | (rows[i + 1] << 8) | (rows[i + 2] << 16) | (rows[i + 3] << 24));
  return d;
}

std::vector<std::int32_t> Concat(std::initializer_list<std::vector<std::int32_t>> parts) {
  std::vector<std::int32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The mask keeps a negative x from spilling into the half that holds y.
std::int32_t Point16(int x, int y) { return (x & 0xFFFF) | (y << 16); }

bool IsColour(const std::uint8_t* p, int r, int g, int b) {
  return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
}

int RedCount(const Pixels& p, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += IsRed(p.at(x, y));
  return n;
}

}  // namespace

// Paths, Bézier curves (32- and 16-bit), clip paths and regions, pictures
// and brushes in enhanced metafiles written record by record, against the
// pixels they must cover.
TEST(Metafiles, EnhancedRecordFamiliesCoverTheirPixels) {
  const std::int32_t red = static_cast<std::int32_t>(kRed);
  // The brush uses handle 1 and the pen helper handle 2, so the two never claim the same handle.
  auto redBrush = [&](EmfWriter& w) {
    w.Record(39, {1, 0, red, 0});
    w.Record(37, {1});
    w.Record(37, {static_cast<std::int32_t>(0x80000008)});  // null pen
  };
  auto redPen = [&](EmfWriter& w) {
    w.Record(38, {2, 0, 1, 0, red});
    w.Record(37, {2});
    w.Record(37, {static_cast<std::int32_t>(0x80000005)});  // null brush
  };
  // Outer square 10..90 x 5..45 and inner 30..70 x 15..35, both clockwise.
  auto nestedSquares = [](EmfWriter& w) {
    w.Record(59, {});
    w.Record(27, {10, 5});
    w.Record(6, {0, 0, 0, 0, 3, 90, 5, 90, 45, 10, 45});
    w.Record(61, {});
    w.Record(27, {30, 15});
    w.Record(89, {0, 0, 0, 0, 3, Point16(70, 15), Point16(70, 35), Point16(30, 35)});
    w.Record(61, {});
    w.Record(60, {});
  };
  // The curve from (10, 40) through (10, 10) and (90, 10) to (90, 40): its
  // top is at y 17.5.
  const std::int32_t curve32[] = {10, 40, 10, 10, 90, 10, 90, 40};
  struct Case {
    const char* name;
    std::function<void(EmfWriter&)> records;
    std::function<void(const Pixels&)> check;
  };
  auto box = [](std::array<int, 4> expected) {
    // The expected box is captured by value because the returned check runs after this call has
    // ended.
    return [expected](const Pixels& p) { EXPECT_EQ(RedBox(p), expected); };
  };
  // Right and bottom are exclusive, so ends at x 90 and y 40 give 91 and 41. The pixel at (50, 30)
  // lies under the arch and must stay empty, since the curve is only stroked.
  auto curveCheck = [&](const Pixels& p) {
    const std::array<int, 4> b = RedBox(p);
    EXPECT_NEAR(b[0], 10, 1);
    EXPECT_NEAR(b[1], 17, 1);
    EXPECT_NEAR(b[2], 91, 1);
    EXPECT_NEAR(b[3], 41, 1);
    EXPECT_TRUE(IsRed(p.at(50, 17)) || IsRed(p.at(50, 18)));
    EXPECT_FALSE(IsRed(p.at(50, 30)));
  };
  const EmfDib dib = QuarterDib();
  // Offsets count from the record's start: 8 bytes of type and size plus 18 fields of 4 make 80,
  // and the bits follow the 40-byte header.
  const std::int32_t dibAt = 80, bitsAt = 80 + 40;
  const Case cases[] = {
      {"filled path",
       [&](EmfWriter& w) {
         redBrush(w);
         w.Record(59, {});
         w.Record(27, {20, 10});
         w.Record(54, {60, 10});
         w.Record(54, {60, 30});
         w.Record(54, {20, 30});
         w.Record(61, {});
         w.Record(60, {});
         w.Record(62, {0, 0, 0, 0});
       },
       box({20, 10, 60, 30})},
      {"alternate fill leaves the hole",
       [&](EmfWriter& w) {
         redBrush(w);
         // No fill mode is set, so the default alternate rule applies: a point in the inner square
         // is inside two figures and stays unfilled.
         nestedSquares(w);
         w.Record(62, {0, 0, 0, 0});
       },
       [](const Pixels& p) {
         EXPECT_TRUE(IsRed(p.at(20, 25)));
         EXPECT_FALSE(IsRed(p.at(50, 25)));
         EXPECT_EQ(RedBox(p), (std::array<int, 4>{10, 5, 90, 45}));
       }},
      {"winding fill covers it",
       [&](EmfWriter& w) {
         redBrush(w);
         // In winding mode the squares, drawn in the same direction, add up to two in the middle
         // instead of cancelling, so all 3200 pixels of the outer square are red.
         w.Record(19, {2});
         nestedSquares(w);
         w.Record(62, {0, 0, 0, 0});
       },
       [](const Pixels& p) { EXPECT_EQ(RedCount(p, 0, 0, 100, 50), 80 * 40); }},
      {"stroked path",
       [&](EmfWriter& w) {
         redPen(w);
         nestedSquares(w);
         w.Record(64, {0, 0, 0, 0});
       },
       [](const Pixels& p) {
         EXPECT_TRUE(IsRed(p.at(10, 25)));
         EXPECT_TRUE(IsRed(p.at(30, 25)));
         EXPECT_FALSE(IsRed(p.at(20, 25)));
         EXPECT_FALSE(IsRed(p.at(50, 25)));
       }},
      {"stroked and filled path",
       [&](EmfWriter& w) {
         w.Record(39, {1, 0, 0x00FF00, 0});
         w.Record(37, {1});
         w.Record(38, {2, 0, 1, 0, red});
         w.Record(37, {2});
         nestedSquares(w);
         w.Record(63, {0, 0, 0, 0});
       },
       [](const Pixels& p) {
         EXPECT_TRUE(IsRed(p.at(10, 25)));
         // The pen colours the edges and the green brush the ring between the squares; the middle
         // must stay free of green under the default fill rule.
         EXPECT_TRUE(IsColour(p.at(20, 25), 0, 255, 0));
         EXPECT_FALSE(IsColour(p.at(50, 25), 0, 255, 0));
       }},
      {"bezier",
       [&](EmfWriter& w) {
         redPen(w);
         w.Record(2, Concat({{0, 0, 0, 0, 4}, {std::begin(curve32), std::end(curve32)}}));
       },
       curveCheck},
      {"bezier 16",
       [&](EmfWriter& w) {
         redPen(w);
         w.Record(85, {0, 0, 0, 0, 4, Point16(10, 40), Point16(10, 10), Point16(90, 10), Point16(90, 40)});
       },
       curveCheck},
      {"bezier to 16",
       [&](EmfWriter& w) {
         redPen(w);
         // The curve starts from the current position, so the record after it holds three points
         // instead of four.
         w.Record(27, {10, 40});
         w.Record(88, {0, 0, 0, 0, 3, Point16(10, 10), Point16(90, 10), Point16(90, 40)});
       },
       curveCheck},
      {"bezier to, filled as a path",
       [&](EmfWriter& w) {
         redBrush(w);
         w.Record(59, {});
         w.Record(27, {10, 40});
         w.Record(5, {0, 0, 0, 0, 3, 10, 10, 90, 10, 90, 40});
         w.Record(60, {});
         w.Record(62, {0, 0, 0, 0});
       },
       [](const Pixels& p) {
         // Filling joins the curve's ends along y 40, so this point is now inside, while the
         // stroked cases leave it empty.
         EXPECT_TRUE(IsRed(p.at(50, 30)));
         EXPECT_FALSE(IsRed(p.at(50, 15)));
         EXPECT_FALSE(IsRed(p.at(12, 12)));
       }},
      {"clip path",
       [&](EmfWriter& w) {
         // A triangle (20, 10), (80, 10), (20, 40) clips a fill of the page.
         w.Record(59, {});
         w.Record(27, {20, 10});
         w.Record(6, {0, 0, 0, 0, 2, 80, 10, 20, 40});
         w.Record(61, {});
         w.Record(60, {});
         // The path has to be ended before it can become the clip. It is used up by that, and the
         // later page fill only shows through the triangle.
         w.Record(67, {5});
         redBrush(w);
         w.Record(43, {0, 0, 100, 50});
       },
       [](const Pixels& p) {
         // The box ends at 79, not 80: in the first row, at y 10.5, the slanted side has already
         // moved in to x 79.
         EXPECT_EQ(RedBox(p), (std::array<int, 4>{20, 10, 79, 40}));
         EXPECT_TRUE(IsRed(p.at(25, 15)));
         EXPECT_FALSE(IsRed(p.at(70, 35)));
       }},
      {"clip region and rectangles",
       [&](EmfWriter& w) {
         // Rectangles 10..30 x 10..20 and 50..70 x 30..40, less 60..100 x 0..50.
         w.Record(75, {64, 5, 32, 1, 2, 32, 10, 10, 70, 40, 10, 10, 30, 20, 50, 30, 70, 40});
         w.Record(29, {60, 0, 100, 50});
         redBrush(w);
         w.Record(43, {0, 0, 100, 50});
       },
       [](const Pixels& p) {
         // The excluded strip removes x 60..70 from the second rectangle, leaving 200 + 100
         // pixels.
         EXPECT_EQ(RedCount(p, 0, 0, 100, 50), 20 * 10 + 10 * 10);
         EXPECT_EQ(RedBox(p), (std::array<int, 4>{10, 10, 60, 40}));
       }},
      {"pictures and lines inside a clip region",
       [&](EmfWriter& w) {
         // The same two rectangles; the picture's red quarter covers the
         // page's left half, a red line crosses the page at y 35.
         w.Record(75, {64, 5, 32, 1, 2, 32, 10, 10, 70, 40, 10, 10, 30, 20, 50, 30, 70, 40});
         // The 2 by 2 picture fills the page, so each of its pixels covers 50 by 25. It is drawn
         // before the line, which would otherwise be covered.
         w.Record(81, Concat({{0, 0, 0, 0, 0, 0, 0, 0, 2, 2, dibAt, 40, bitsAt, 16, 0, 0x00CC0020, 100, 50},
                              dib.header, dib.bits}));
         redPen(w);
         w.Record(27, {0, 35});
         w.Record(54, {100, 35});
       },
       [](const Pixels& p) {
         // The first rectangle lies in the red quarter and gives 200 pixels. The second lies in
         // the yellow one, so only the 20 pixels of the line across it are red.
         EXPECT_EQ(RedCount(p, 0, 0, 100, 50), 20 * 10 + 20);
         EXPECT_TRUE(IsRed(p.at(15, 15)));
         EXPECT_TRUE(IsRed(p.at(60, 35)));
         EXPECT_FALSE(IsRed(p.at(40, 35)));
         EXPECT_FALSE(IsRed(p.at(40, 15)));
       }},
      {"saved clip comes back",
       [&](EmfWriter& w) {
         w.Record(33, {});
         w.Record(30, {10, 10, 20, 20});
         // Minus one restores the most recent save, which drops the small clip set after it. If
         // the clip stayed, only 10..20 would be red.
         w.Record(34, {-1});
         redBrush(w);
         w.Record(43, {0, 0, 100, 50});
       },
       box({0, 0, 100, 50})},
      {"stretched picture",
       [&](EmfWriter& w) {
         // Each source pixel becomes 20 by 10 pixels, so red covers 20..40 x 10..20.
         w.Record(81, Concat({{0, 0, 0, 0, 20, 10, 0, 0, 2, 2, dibAt, 40, bitsAt, 16, 0, 0x00CC0020, 40, 20},
                              dib.header, dib.bits}));
       },
       [](const Pixels& p) {
         EXPECT_TRUE(IsRed(p.at(25, 15)));
         EXPECT_TRUE(IsColour(p.at(55, 15), 0, 255, 0));
         EXPECT_TRUE(IsColour(p.at(25, 25), 0, 0, 255));
         EXPECT_TRUE(IsColour(p.at(55, 25), 255, 255, 0));
         EXPECT_EQ(RedBox(p), (std::array<int, 4>{20, 10, 40, 20}));
       }},
      {"blits and brush operations",
       [&](EmfWriter& w) {
         // StretchBlt of the picture's right column onto 10..30 x 10..40,
         // then a PATCOPY with a red brush over 60..70 x 0..10.
         const std::int32_t at = 108, bits = 108 + 40;
         w.Record(77, Concat({{0, 0, 0, 0, 10, 10, 20, 30, 0x00CC0020, 1, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0,
                               0xFFFFFF, 0, at, 40, bits, 16, 1, 2},
                              dib.header, dib.bits}));
         w.Record(39, {1, 0, red, 0});
         w.Record(37, {1});
         // No picture follows and its offsets are zero: the operation takes its colour from the
         // selected brush alone.
         w.Record(76, {0, 0, 0, 0, 60, 0, 10, 10, static_cast<std::int32_t>(0x00F00021), 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0});
       },
       [](const Pixels& p) {
         EXPECT_TRUE(IsColour(p.at(20, 15), 0, 255, 0));
         EXPECT_TRUE(IsColour(p.at(20, 35), 255, 255, 0));
         EXPECT_EQ(RedBox(p), (std::array<int, 4>{60, 0, 70, 10}));
       }},
      {"picture to the device in a band",
       [&](EmfWriter& w) {
         // Only the top scan line (the second of a bottom-up picture) is held.
         w.Record(80, Concat({{0, 0, 0, 0, 30, 20, 0, 1, 2, 1, 76, 40, 116, 8, 0, 1, 1}, dib.header,
                              {dib.bits[2], dib.bits[3]}}));
       },
       [](const Pixels& p) {
         EXPECT_TRUE(IsRed(p.at(30, 20)));
         EXPECT_TRUE(IsColour(p.at(31, 20), 0, 255, 0));
         EXPECT_EQ(RedBox(p), (std::array<int, 4>{30, 20, 31, 21}));
       }},
      {"hatched and pattern brushes",
       [&](EmfWriter& w) {
         w.Record(39, {1, 2, red, 0});  // horizontal hatch
         w.Record(37, {1});
         w.Record(37, {static_cast<std::int32_t>(0x80000008)});
         w.Record(43, {0, 0, 40, 40});
         // The fixed part is 8 bytes plus 6 fields, so the header starts at 32 and the bits at 72.
         // The null pen selected earlier stays in force for this fill as well.
         w.Record(94, Concat({{3, 0, 32, 40, 72, 16}, dib.header, dib.bits}));
         w.Record(37, {3});
         w.Record(43, {60, 0, 100, 40});
       },
       [](const Pixels& p) {
         EXPECT_EQ(RedCount(p, 0, 0, 40, 40), 40 * 40 / 8);
         // The hatch line is the last row of each 8-row cell: rows 7, 15, 23, 31 and 39, five full
         // rows of 40, which make the 200 pixels above.
         for (int y = 0; y < 40; ++y) EXPECT_EQ(RedCount(p, 0, y, 40, y + 1) == 40, y % 8 == 7) << y;
         // The 2 x 2 picture repeats from the device's origin.
         EXPECT_EQ(RedCount(p, 60, 0, 100, 40), 40 * 40 / 4);
         EXPECT_TRUE(IsRed(p.at(60, 0)));
         EXPECT_TRUE(IsColour(p.at(61, 1), 255, 255, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter w;
    c.records(w);
    RasterImage image(0);
    ASSERT_TRUE(Load(image, w.File(100, 50))) << image.LastError();
    c.check(FromRaster(image));
  }
}
