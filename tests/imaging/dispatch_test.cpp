/*
 * Tests the ways a picture reaches a codec: by file extension, by format number, through a memory
 * buffer and through Serialize. Store and LoadInto call the same Serialize, and the kind of stream
 * under the CArchive decides whether it writes or reads. The stored form starts with a 4-byte
 * length followed by a DIB block, or with a zero, a second length and an encoded JPEG or PNG. The
 * last tests build or damage such bytes by hand and check that a refused load keeps the picture
 * already there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/sys/byte_order.h"
#include "imaging/image_format.h"
#include "imaging/raster_image.h"
#include "picture_checks.h"
#include "platform/archive/archive.h"

namespace {

// Case does not matter, and the whole text after the last dot must match, so "wbmp" is not taken
// for "bmp". A dot in a folder name does not count. In this table -1 stands for an empty optional.
TEST(ImageFormat, ExtensionMap) {
  const std::pair<const char*, int> cases[] = {
      {"a.bmp", kImageBmp}, {"dir/b.GIF", kImageGif}, {"c.JPG", kImageJpeg}, {"c.jpeg", kImageJpeg},
      {"d.Png", kImagePng}, {"e.ico", kImageIco},     {"f.tif", kImageTiff}, {"f.TIFF", kImageTiff},
      {"g.tga", kImageTga}, {"h.pcx", kImagePcx},     {"i.wmf", kImageWmf},  {"x.jpe", -1},
      {"noext", -1},        {"ends.", -1},            {"my.pics/file", -1},  {"w.wbmp", -1},
  };
  for (const auto& [path, format] : cases) {
    std::optional<ImageFormat> found = FormatFromExtension(path);
    EXPECT_EQ(found ? int(*found) : -1, format) << path;
  }
}

TEST(FormatDispatch, UnknownFormatsAndMissingFiles) {
  RasterImage image(4, 4, 24, 0);
  BYTE* before = image.Dib();
  MemoryImageStream stream;
  for (LONG format : {10, -1}) {
    // Cleared on each pass, so the text checked below must come from this pass's call and not from
    // the one before.
    image.info.lastError[0] = 0;
    EXPECT_FALSE(image.ReadFormat(&stream, format));
    EXPECT_STREQ(image.LastError(), "Unsupported operation for this format");
    EXPECT_FALSE(image.WriteFormat(&stream, format));
  }
  EXPECT_EQ(image.Dib(), before);
  // A file that cannot be opened returns false but sets no text, which shows only if the message
  // is emptied first.
  image.info.lastError[0] = 0;
  EXPECT_FALSE(image.LoadFile("/nonexistent/picture.bmp", kImageBmp));
  EXPECT_STREQ(image.LastError(), "");
}

TEST(FormatDispatch, WriteToBufferAndReadBack) {
  RasterImage image(0);
  picturetest::ToRaster(picturetest::MakePattern(5, 4, 3), image);
  // Any pointer that is not null will do for this check, since the call has to refuse it.
  BYTE* buffer = reinterpret_cast<BYTE*>(&image);
  std::size_t size = 0;
  EXPECT_FALSE(image.WriteToBuffer(&buffer, &size, kImageBmp));  // must start null
  buffer = nullptr;
  ASSERT_TRUE(image.WriteToBuffer(&buffer, &size, kImageBmp));
  // Five 24-bit pixels take 15 bytes, padded to 16, so the file is 14 + 40 + 64 = 118 bytes.
  EXPECT_EQ(size, 14u + 40 + 16 * 4);
  MemoryImageStream stream(buffer, size);
  RasterImage back(0);
  ASSERT_TRUE(back.ReadFormat(&stream, kImageBmp));
  EXPECT_EQ(picturetest::MaxDifference(picturetest::FromRaster(back), picturetest::FromRaster(image)), 0);
  // The buffer belongs to the caller once it is returned and is released with free, here after the
  // last read from it.
  std::free(buffer);
}

// A palette picture whose palette is not the grey ramp.
void ColourPalettePicture(RasterImage& image) {
  ASSERT_TRUE(image.Allocate(7, 3, 8, 0));
  for (int i = 0; i < 256; ++i) image.SetPaletteEntry(BYTE(i), BYTE(i), BYTE(255 - i), BYTE(i / 2));
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 7; ++x) image.SetPixelIndexAt(x, y, BYTE(x * 30 + y));
  // A value other than the 96 seen elsewhere, so that the loading test can tell that the header
  // field came through.
  image.SetDpiX(300);
}

// The string is taken while the archive is still alive, so everything Serialize wrote must have
// reached the stream by the time it returns.
std::string Store(RasterImage& image, bool lossless) {
  std::ostringstream out;
  CArchive archive(out);
  image.Serialize(archive, lossless);
  return out.str();
}

// Exceptions from Serialize pass through to the caller, and the last test relies on that.
void LoadInto(RasterImage& image, const std::string& bytes, bool lossless) {
  std::istringstream in(bytes);
  CArchive archive(in);
  image.Serialize(archive, lossless);
}

TEST(Serialize, PalettePictureStoresItsDibBlock) {
  RasterImage image(0);
  ColourPalettePicture(image);
  std::string stored = Store(image, false);
  // The length field counts only the block and not its own 4 bytes. The block itself is the
  // image's memory, byte for byte.
  ASSERT_EQ(stored.size(), 4 + image.DibSize());
  EXPECT_EQ(GetLE32(reinterpret_cast<const BYTE*>(stored.data())), image.DibSize());
  EXPECT_EQ(std::memcmp(stored.data() + 4, image.Dib(), image.DibSize()), 0);

  RasterImage back(0);
  LoadInto(back, stored, false);
  ASSERT_TRUE(back.HasPicture());
  EXPECT_EQ(back.Width(), 7);
  EXPECT_EQ(back.info.dpiX, 300);
  EXPECT_EQ(std::memcmp(back.PaletteData(), image.PaletteData(), 1024), 0);
  EXPECT_EQ(picturetest::MaxDifference(picturetest::FromRaster(back), picturetest::FromRaster(image)), 0);
}

// Asking for lossless or enabling transparency leads to PNG, and otherwise JPEG is used. The grey
// ramp picture takes the JPEG route although it has a palette, unlike the coloured palette picture
// above.
TEST(Serialize, OtherPicturesStoreJpegOrPng) {
  RasterImage colour(9, 7, 24, 0);  // smooth, as JPEG keeps it
  for (LONG y = 0; y < 7; ++y)
    for (LONG x = 0; x < 9; ++x) colour.SetPixelColorAt(x, y, RGB(BYTE(x * 20), BYTE(y * 30), 90));
  RasterImage grey(9, 7, 8, 0);
  grey.SetGreyPalette();
  for (LONG x = 0; x < 9; ++x) grey.SetPixelIndexAt(x, 3, BYTE(x * 20));
  struct Case {
    RasterImage* image;
    bool lossless, transparency;
    const char* magic;
  } cases[] = {
      {&colour, false, false, "\xFF\xD8"}, {&colour, true, false, "\x89PNG"},
      {&colour, false, true, "\x89PNG"},    {&grey, false, false, "\xFF\xD8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lossless " << c.lossless << " transparency " << c.transparency);
    // Set again for each case because storing leaves it at 100, as checked below. Without this,
    // the later cases would start from 100 already.
    c.image->info.quality = 75;
    c.image->info.transparencyEnabled = c.transparency;
    std::string stored = Store(*c.image, c.lossless);
    EXPECT_EQ(c.image->info.quality, 100);  // stays so
    const BYTE* p = reinterpret_cast<const BYTE*>(stored.data());
    ASSERT_GT(stored.size(), 8u);
    // The zero in the place of a block length marks the encoded form. The real length follows at
    // offset 4 and the encoded bytes start at offset 8.
    EXPECT_EQ(GetLE32(p), 0u);
    EXPECT_EQ(GetLE32(p + 4), stored.size() - 8);
    EXPECT_EQ(stored.compare(8, std::strlen(c.magic), c.magic), 0);

    RasterImage back(0);
    // The loading image gets the same transparency flag as the stored one, and LoadInto the same
    // lossless choice.
    back.info.transparencyEnabled = c.transparency;
    LoadInto(back, stored, c.lossless);
    ASSERT_TRUE(back.HasPicture());
    EXPECT_EQ(back.Width(), 9);
    EXPECT_EQ(back.BitCount(), c.image->BitCount());
    int difference = picturetest::MaxDifference(picturetest::FromRaster(back), picturetest::FromRaster(*c.image));
    EXPECT_GE(difference, 0);
    // PNG has to come back exactly, while JPEG may be off by up to 16 in a sample.
    EXPECT_LE(difference, c.lossless || c.transparency ? 0 : 16);  // JPEG halves chroma
  }
}

TEST(Serialize, BitfieldBlocksConvertTo24Bits) {
  // A stored 32-bit block: header, three masks, rows of blue, green, red, 0.
  std::string block(40 + 12 + 2 * 4, '\0');
  BYTE* p = reinterpret_cast<BYTE*>(block.data());
  BITMAPINFOHEADER h;
  h.biWidth = 2;
  h.biHeight = 1;
  h.biBitCount = 32;
  h.biCompression = BI_BITFIELDS;
  StoreInfoHeader(h, p);
  // The masks for red, green and blue follow the 40-byte header, and the rows start at 52. They
  // describe pixels stored as blue, green, red and an unused byte.
  PutLE32(p + 40, 0xFF0000);
  PutLE32(p + 44, 0xFF00);
  PutLE32(p + 48, 0xFF);
  const BYTE rows[] = {10, 20, 30, 0, 40, 50, 60, 0};
  std::memcpy(p + 52, rows, sizeof rows);
  std::string archive(4, '\0');
  // The block is 40 + 12 + 8 = 60 bytes, and that is the length a stored block carries in front.
  PutLE32(reinterpret_cast<BYTE*>(archive.data()), block.size());
  RasterImage image(0);
  LoadInto(image, archive + block, false);
  ASSERT_TRUE(image.HasPicture());
  EXPECT_EQ(image.BitCount(), 24);
  // The second pixel is 40, 50, 60, 0, so its red is the third byte.
  EXPECT_EQ(image.PixelColorAt(1, 0).rgbRed, 60);
  EXPECT_EQ(image.PixelColorAt(0, 0).rgbBlue, 10);
}

TEST(Serialize, StoredLengthsThatDisagreeAreRefused) {
  RasterImage source(0);
  ColourPalettePicture(source);
  const std::string stored = Store(source, false);
  // Cuts the stored bytes to `keep` and then overwrites the length field, so the stated and the
  // actual size can be set apart. `keep` must be at least 4 to leave room for that field.
  auto withLength = [&](DWORD length, std::size_t keep) {
    std::string s = stored.substr(0, keep);
    PutLE32(reinterpret_cast<BYTE*>(s.data()), length);
    return s;
  };
  std::string badHeader = stored;
  // The block starts after the 4-byte length, so its biSize is at offset 4 and its biWidth at 8.
  PutLE32(reinterpret_cast<BYTE*>(badHeader.data()) + 4, 1000);  // biSize
  std::string wider = stored;
  PutLE32(reinterpret_cast<BYTE*>(wider.data()) + 8, 5000);  // biWidth
  // In the last case the encoded length reads as 0xFFFF, or 65535, with three bytes behind it. Its
  // explicit size of 11 is needed because the text starts with a null.
  const std::pair<const char*, std::string> cases[] = {
      {"archive shorter than its length", stored.substr(0, stored.size() - 1)},
      {"length beyond everything", withLength(0x7FFFFFF0, stored.size())},
      {"block shorter than its header", withLength(20, 24)},
      {"length one short of the block", withLength(DWORD(source.DibSize() - 1), stored.size() - 1)},
      {"header of another size", badHeader},
      {"header wider than the block", wider},
      {"encoded length beyond the archive", std::string("\0\0\0\0\xFF\xFF\0\0abc", 11)},
  };
  for (const auto& [name, bytes] : cases) {
    RasterImage image(3, 3, 24, 0);
    BYTE* before = image.Dib();
    LoadInto(image, bytes, false);
    EXPECT_EQ(image.Dib(), before) << name;
  }
  RasterImage image(0);
  // Two bytes cannot fill even the length field. This throws, whereas the cases above return
  // normally and keep the old picture.
  EXPECT_THROW(LoadInto(image, std::string("\x01\x00", 2), false), CArchiveException);
}

}  // namespace
