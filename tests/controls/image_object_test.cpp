/*
 * Tests picture objects by themselves, without a canvas window: loading by file extension, hit
 * tests, drawing into memory and the stored byte layout. Generated pictures, red on the left and
 * blue on the right, make single pixels enough to check placement and scaling. The storage tests
 * first pin down the offsets of the fields, and the tests with cut or altered data build on those
 * offsets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "controls/image_object.h"
#include "imaging/image_stream.h"
#include "platform/archive/archive.h"
#include "tests/controls/picture_fixture.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart, but two instances in one process
// would share the folder, and the first to go would delete it. The name has no dot, as a dot in
// the folder would change the extensions found below.
class ScratchFolder {
 public:
  ScratchFolder() : path_(fs::temp_directory_path() / ("vp_image_object_" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteJpeg(const fs::path& path) {
  CImage picture;
  MakePicture(picture, 8, 6, false);
  BYTE* bytes = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(picture.WriteToBuffer(&bytes, &size, kImageJpeg));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  std::free(bytes);
}

TEST(ImageObject, ExtensionsChooseTheFormatAndOthersLoadNothing) {
  ScratchFolder scratch;
  fs::create_directories(scratch.path() / "holiday.v1");
  // These four hold the same valid JPEG, so a refusal can come only from the name.
  for (const char* name : {"photo.JPG", "photo", "photo.", "holiday.v1/photo"}) WriteJpeg(scratch.path() / name);
  struct Case {
    const char* name;
    std::string extension;
    int loads;
  } cases[] = {
      {"photo.JPG", "JPG", 1},
      {"photo", "", 0},
      {"photo.", "", 0},
      {"holiday.v1/photo", "v1/photo", 0},
      {"missing.jpeg", "jpeg", 0},
  };
  for (const Case& c : cases) {
    const std::string path = (scratch.path() / c.name).string();
    // The extension is what follows the last dot of the whole path, even across a slash:
    // "holiday.v1/photo" gives "v1/photo", which names no format.
    const std::string tail = GetFileExtension(path);
    EXPECT_EQ(tail, c.extension) << c.name;
    CImage image;
    MakePicture(image, 3, 2, false);
    EXPECT_EQ(image.LoadByExtension(path), c.loads) << c.name;
    // A refused extension leaves the picture as it was.
    EXPECT_EQ(image.Width(), c.loads ? 8 : 3) << c.name;
  }
}

// A handle reaches from 3 before its point to 2 after it: around x = 10 that is 7 to 12, so 13 and
// 6 miss. The middles of the wide picture are x = 60 and y = 45.
TEST(ImageObject, HandlesAreSixPixelSquaresAroundCornersAndMiddles) {
  CImage wide(RECT{10, 20, 110, 70});
  CImage thin(RECT{50, 50, 51, 90});
  // Its left, middle and right handles nearly coincide, and the lowest number wins. At the bottom
  // the middle handle, 5, therefore beats the left corner, 6, at x = 47, and the right corner is
  // reached at 53.
  struct Case {
    const CImage* object;
    int x, y;
    int handle;
  } cases[] = {
      {&wide, 10, 20, 0},  {&wide, 7, 17, 0},   {&wide, 13, 20, -1}, {&wide, 6, 20, -1},
      {&wide, 60, 22, 1},  {&wide, 112, 19, 2}, {&wide, 110, 45, 3}, {&wide, 110, 70, 4},
      {&wide, 60, 70, 5},  {&wide, 10, 72, 6},  {&wide, 8, 45, 7},   {&wide, 60, 45, -1},
      // One pixel wide: the left corner handle wins where both overlap, the
      // right one still answers beyond it.
      {&thin, 50, 50, 0},  {&thin, 53, 50, 2},  {&thin, 53, 90, 4},  {&thin, 47, 90, 5},  {&thin, 47, 60, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.object->HandleAtPoint(c.x, c.y), c.handle) << c.x << "," << c.y;
}

TEST(ImageObject, ContainsItsRectangleWithoutTheRightAndBottomEdges) {
  CImage image(RECT{10, 20, 30, 40});
  EXPECT_TRUE(image.ContainsPoint(10, 20));
  EXPECT_TRUE(image.ContainsPoint(29, 39));
  EXPECT_FALSE(image.ContainsPoint(30, 25));
  EXPECT_FALSE(image.ContainsPoint(15, 40));
  // Shares just the pixel (10, 20); the next rectangle starts at 30, where this one ends, and
  // shares none.
  EXPECT_TRUE(image.IntersectsRect(RECT{0, 0, 11, 21}));
  EXPECT_FALSE(image.IntersectsRect(RECT{30, 0, 50, 50}));
}

TEST(ImageObject, TakesTheNaturalSizeAtTheFirstDrawAndKeepsIt) {
  MemoryCanvas canvas(40, 30, 0xFFFFFF);
  // Built from a point, so it has no size until it is drawn.
  CImage image(POINT{5, 4});
  MakePicture(image, 10, 6, false);
  image.Draw(canvas.dc(), 0, 0);
  EXPECT_EQ(image.m_width, 10);
  EXPECT_EQ(image.m_height, 6);
  EXPECT_EQ(canvas.rgb(5, 4), 0xFF0000u);   // red half
  EXPECT_EQ(canvas.rgb(14, 9), 0x0000FFu);  // blue half
  // Ten pixels from x = 5 end at 14, so 15 is still background.
  EXPECT_EQ(canvas.rgb(15, 4), 0xFFFFFFu);
  MakePicture(image, 20, 20, false);
  image.Draw(canvas.dc(), 0, 0);
  // The new 20 x 20 picture is fitted into the size taken at the first draw.
  EXPECT_EQ(image.m_width, 10);
  EXPECT_EQ(image.m_height, 6);
}

TEST(ImageObject, TransparencyBlendsWithWhatIsBelow) {
  MemoryCanvas canvas(20, 10, 0xFFFFFF);
  CImage image(RECT{0, 0, 10, 10});
  MakePicture(image, 10, 10, false);
  // The scale runs from 0, opaque, to 255, invisible. This draw leaves the page white, which the
  // next one needs as its background.
  image.m_transparency = 255;
  image.Draw(canvas.dc(), 0, 0);
  EXPECT_EQ(canvas.rgb(2, 2), 0xFFFFFFu);
  image.m_transparency = 127;
  image.Draw(canvas.dc(), 0, 0);
  const std::uint32_t half = canvas.rgb(2, 2);
  // Red over white keeps full red, while blue falls from 255 to about 255 x 127 / 255 = 127.
  EXPECT_GE(half >> 16, 0xFEu);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 127, 2);
}

TEST(ImageObject, BlendsOntoASurfaceAtItsUnzoomedPlace) {
  std::vector<BYTE> rows(static_cast<std::size_t>(12 * 3) * 8, 0xFF);  // 12 x 8, white, rows of 36 bytes
  const BlendSurface surface{rows.data(), 12, 8};
  CImage image(POINT{2, 1});
  MakePicture(image, 4, 2, false);
  image.m_transparency = 0;
  image.DrawBlended(surface, 0);
  EXPECT_EQ(image.m_width, 4);
  // Display row 1 is the surface's row 6 from the bottom; blue, green, red.
  auto pixel = [&](int x, int y) {
    // Rows are stored bottom up: display row 1 starts at byte 6 x 36 = 216.
    const BYTE* p = rows.data() + static_cast<std::size_t>(7 - y) * 36 + 3 * x;
    return RGB(p[2], p[1], p[0]);
  };
  // The picture covers x 2 to 5 and y 1 to 2. The first two pixels checked are its opposite
  // corners, the last two lie just outside.
  EXPECT_EQ(pixel(2, 1), RGB(255, 0, 0));
  EXPECT_EQ(pixel(5, 2), RGB(0, 0, 255));
  EXPECT_EQ(pixel(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(pixel(2, 3), RGB(255, 255, 255));
}

TEST(ImageObject, StoredBytesFollowTheLayoutFieldByField) {
  CImage image(RECT{-3, 4, 17, 14});
  MakePicture(image, 20, 10, true);
  image.m_selected = 1;
  image.m_locked = 1;
  image.m_transparency = 40;
  image.info.dpiX = 72;
  BYTE block[kRasterImageInfoSize];
  StoreRasterImageInfo(image.info, block);
  const std::string bytes = Stored(image);

  const struct {
    // Fields are little-endian 32-bit numbers: position, size (17 - -3 = 20 wide), selected and
    // locked flags, and the transparency at 28. The picture's info block starts at 36, and the
    // length of the encoded picture is at 392.
    std::size_t offset;
    std::uint32_t value;
  } fields[] = {{0, static_cast<std::uint32_t>(-3)}, {4, 4},  {8, 20},  {12, 10}, {16, 1}, {20, 1},
                {24, 0},                             {28, 40}, {32, 1}, {384, 1}, {388, 0}};
  for (const auto& f : fields) EXPECT_EQ(LE32(bytes, f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(bytes.substr(36, kRasterImageInfoSize), std::string(reinterpret_cast<char*>(block), sizeof block));
  // With alpha the picture goes as PNG, then the alpha bytes end the record.
  const std::uint32_t pngLength = LE32(bytes, 392);
  EXPECT_EQ(bytes.substr(396, 4), "\x89PNG");
  // One alpha byte per pixel, 200 in all, with nothing after them.
  ASSERT_EQ(bytes.size(), 396 + pngLength + 20 * 10);
  EXPECT_EQ(bytes.substr(396 + pngLength), std::string(reinterpret_cast<char*>(image.AlphaChannel()), 200));
}

TEST(ImageObject, LoadsBackTheSameObjectWithItsAlphaBytes) {
  CImage image(RECT{1, 2, 21, 12});
  MakePicture(image, 20, 10, true);
  image.m_transparency = 9;
  image.m_locked = 1;
  std::istringstream in(Stored(image));
  CArchive archive(in);
  CImage loaded;
  loaded.Serialize(archive);
  EXPECT_EQ(loaded.m_x, 1);
  EXPECT_EQ(loaded.m_width, 20);
  EXPECT_EQ(loaded.m_height, 10);
  EXPECT_EQ(loaded.m_locked, 1);
  EXPECT_EQ(loaded.m_transparency, 9);
  ASSERT_TRUE(loaded.AlphaChannel());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.AlphaChannel()), 200),
            std::string(reinterpret_cast<char*>(image.AlphaChannel()), 200));
  // The two edges and the two columns on either side of the colour boundary; PNG is lossless, so
  // they must match exactly.
  for (LONG x : {0, 9, 10, 19}) EXPECT_TRUE(SameQuad(loaded.PixelColorAt(x, 3), image.PixelColorAt(x, 3))) << x;
  EXPECT_EQ(loaded.info.stride, image.info.stride);
  // The pixel pointer in the loaded info must lead to the loaded object's own first row.
  EXPECT_EQ(loaded.Row(0), loaded.info.pixels);
}

TEST(ImageObject, TruncatedStoredObjectsAreRefused) {
  CImage image(RECT{0, 0, 20, 10});
  MakePicture(image, 20, 10, true);
  const std::string bytes = Stored(image);
  const std::size_t pngLength = LE32(bytes, 392);
  // Cuts fall inside a number (10, 35, 390), between fields (28, 384), in the info block (200), in
  // the middle of the PNG, after the first alpha byte and before the last one.
  const std::size_t cuts[] = {0,   10,  28,  35,  200, 384, 390,
                              396 + pngLength / 2, 396 + pngLength + 1, bytes.size() - 1};
  for (std::size_t cut : cuts) {
    std::istringstream in(bytes.substr(0, cut));
    CArchive archive(in);
    CImage loaded;
    EXPECT_THROW(loaded.Serialize(archive), CArchiveException) << "cut at " << cut;
  }
}

TEST(ImageObject, AStoredBufferLengthBeyondTheArchiveIsRefused) {
  CImage image(RECT{0, 0, 4, 4});
  MakePicture(image, 4, 4, true);
  std::string bytes = Stored(image);
  // Makes the length 0x7FFFFFFF, the largest positive 32-bit number, so a test for negative
  // lengths alone would not stop it.
  bytes[392] = bytes[393] = bytes[394] = '\xFF';
  bytes[395] = '\x7F';
  std::istringstream in(bytes);
  CArchive archive(in);
  CImage loaded;
  EXPECT_THROW(loaded.Serialize(archive), CArchiveException);
}

}  // namespace

namespace {

// A picture stretched far past a small page draws what shows of it: its far
// left (red) or far right (blue) edge, the stored clip rectangle cut to the
// page.
TEST(ImageObject, HugeStretchDrawsTheVisiblePartOfThePicture) {
  struct Case {
    LONG left;
    std::uint32_t colour;
  } cases[] = {{-100, 0xFF0000u}, {-(16384 - 200), 0x0000FFu}};
  // Ten pixels stretched to 16384 make each about 1638 wide. With the left edge at -100 the page
  // shows 100 to 163 of the stretched picture, its first column, red. With the left edge at -16184
  // it shows 16184 to 16247, its last column, blue.
  for (const Case& c : cases) {
    MemoryCanvas canvas(64, 48, 0xFFFFFF);
    CImage image(RECT{c.left, -100, c.left + 16384, 16284});
    MakePicture(image, 10, 10, false);
    image.m_clipRect = RECT{0, 0, 16384, 16384};
    image.Draw(canvas.dc(), 0, 0);
    // Opposite corners of the page, so the picture must fill it completely.
    EXPECT_EQ(canvas.rgb(0, 0), c.colour) << c.left;
    EXPECT_EQ(canvas.rgb(63, 47), c.colour) << c.left;
  }
}

}  // namespace
