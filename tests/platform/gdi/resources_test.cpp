/*
 * Checks the picture files that ship as resources, and the readers and writers behind them. The
 * first test walks the ResourcePictures table and loads each entry by the route its name and kind
 * call for. The last one writes its own files to a temporary folder, reads them back, then damages
 * them to see that the readers return null.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "platform/gdi/resource_pictures.h"
#include "platform/gdi/resources.h"
#include "tests/platform/gdi/canvas.h"

namespace fs = std::filesystem;

namespace {

// Turns a name such as "152.ico" into 152. The name must start with a digit, or std::stoi throws;
// the caller checks that first.
int IdOf(const std::string& name) { return std::stoi(name.substr(0, name.find('.'))); }

std::set<std::uint32_t> Colours(const PixelSurface& s) { return {s.pixels.begin(), s.pixels.end()}; }

}  // namespace

TEST(Resources, EveryPictureLoadsByIdAtItsSize) {
  for (const ResourcePicture& p : ResourcePictures()) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(FindResourceFile(p.name).has_value());
    // Names without a leading number have no id to load by, so they are just read as bitmap files.
    // The cast is needed because std::isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(p.name[0]))) {
      HBITMAP data = ReadBitmapFile(*FindResourceFile(p.name));
      ASSERT_NE(data, nullptr);
      DeleteObject(data);
      continue;
    }
    int id = IdOf(p.name);
    if (p.kind == PictureKind::Bitmap) {
      HBITMAP b = LoadBitmapResource(id);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->surface.width, p.width);
      EXPECT_EQ(b->surface.height, p.height);
      // State bitmaps stand on their transparent colour.
      std::uint32_t key = id == 144 || id == 145 || id == 160 || (id >= 149 && id <= 151) ? 0xFFFF00FFu : 0xFF0000FFu;
      EXPECT_EQ(b->surface.row(0)[0], key);
      // More than two colours means there is a real picture on the background, not a
      // single-coloured shape.
      EXPECT_GT(Colours(b->surface).size(), 2u);
      DeleteObject(b);
      continue;
    }
    HICON icon = p.kind == PictureKind::Icon ? LoadIconResource(id) : LoadCursorResource(id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->color->surface.width, 32);
    EXPECT_EQ(Colours(icon->mask->surface).size(), 2u);  // both transparent and drawn pixels
    if (p.kind == PictureKind::Cursor) {
      EXPECT_FALSE(icon->isIcon);
      EXPECT_EQ(icon->hotspot.x, p.hotspot.x);
      EXPECT_EQ(icon->hotspot.y, p.hotspot.y);
    } else {
      // An icon's hot spot is its centre, 32 / 2, whereas a cursor's comes from the table.
      EXPECT_EQ(icon->hotspot.x, 16);
    }
    DestroyIcon(icon);
  }
}

TEST(Resources, IconsComeInTheSizeAsked) {
  for (int size : {16, 24, 48}) {
    HICON icon = LoadIconResource(152, size, size);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->color->surface.width, size);
    EXPECT_EQ(icon->mask->surface.height, size);
    EXPECT_EQ(icon->hotspot.x, size / 2);
    DestroyIcon(icon);
  }
  EXPECT_EQ(LoadBitmapResource(9999), nullptr);
  EXPECT_EQ(LoadIconResource(132), nullptr);  // a bitmap id names no icon
}

TEST(PictureFiles, RoundTripAndMalformedFiles) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path folder = fs::temp_directory_path() / ("gdi_pictures_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  PixelSurface picture(5, 3);
  // The largest product, 14 * 0x0A1B2C, still fits in 24 bits, so all 15 pixels differ and a
  // misplaced one is noticed.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = 0xFF000000u | (i * 0x0A1B2Cu & 0xFFFFFF);
  ASSERT_TRUE(WriteBitmapFile(folder / "p.bmp", picture));
  HBITMAP b = ReadBitmapFile(folder / "p.bmp");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->surface.pixels, picture.pixels);
  DeleteObject(b);

  PixelSurface mask(4, 4, 0xFF000000u);
  mask.row(0)[0] = 0xFFFFFFFFu;
  PixelSurface color(4, 4, 0xFF3366CCu);
  ASSERT_TRUE(WriteIconFile(folder / "c.cur", {IconPicture{color, mask}}, true, POINT{3, 1}));
  SetResourceFolder(folder);
  // LoadCursorResource finds a file by its number, so the cursor is copied to a name made of the
  // id.
  fs::copy_file(folder / "c.cur", folder / "7.cur");
  HCURSOR cursor = LoadCursorResource(7);
  // The folder setting is changed back before the assertion, so a failed load cannot leave later
  // tests looking in the temporary folder.
  SetResourceFolder({});
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->hotspot.x, 3);
  EXPECT_EQ(cursor->hotspot.y, 1);
  EXPECT_EQ(cursor->mask->surface.pixels, mask.pixels);
  EXPECT_EQ(cursor->color->surface.row(0)[0], 0xFF000000u);  // transparent pixels are black
  EXPECT_EQ(cursor->color->surface.row(1)[1], 0xFF3366CCu);
  DestroyCursor(cursor);

  // Cut files, wrong magic numbers and offsets past the end are refused.
  auto truncated = [&](const fs::path& from, const char* name, std::size_t keep) {
    fs::path to = folder / name;
    // Works on a copy, because the whole files are needed again by the checks that follow.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::resize_file(to, keep);
    return to;
  };
  EXPECT_EQ(ReadBitmapFile(truncated(folder / "p.bmp", "cut.bmp", 60)), nullptr);
  // Ten bytes end inside the 14-byte file header, whereas the 60 kept above reach past it but
  // cannot hold the whole picture.
  EXPECT_EQ(ReadBitmapFile(truncated(folder / "p.bmp", "head.bmp", 10)), nullptr);
  EXPECT_EQ(ReadIconFile(truncated(folder / "c.cur", "cut.cur", 70), 0, 0), nullptr);
  EXPECT_EQ(ReadBitmapFile(folder / "c.cur"), nullptr);
  EXPECT_EQ(ReadIconFile(folder / "p.bmp", 0, 0), nullptr);
  {
    // The inner block closes the stream, so the changed bytes are on disk before ReadIconFile
    // opens the file.
    std::fstream f(folder / "c.cur", std::ios::in | std::ios::out | std::ios::binary);
    // Skips the 6-byte file header and 12 bytes of the first directory entry to reach its image
    // offset. The little-endian bytes written make it 0x7FFFFFFF, where adding even a small size
    // would overflow a signed 32-bit sum.
    f.seekp(6 + 12);
    f.put(char(0xFF)).put(char(0xFF)).put(char(0xFF)).put(char(0x7F));
  }
  EXPECT_EQ(ReadIconFile(folder / "c.cur", 0, 0), nullptr);
  EXPECT_EQ(ReadBitmapFile(folder / "missing.bmp"), nullptr);
  fs::remove_all(folder);
}
