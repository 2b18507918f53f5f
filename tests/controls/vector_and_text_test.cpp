/*
 * Checks metafile pictures, text objects and thumbnails in two ways. Drawing tests paint into a
 * white memory canvas and read single pixels or count inked ones. Storing tests look at fixed
 * offsets in the archive bytes, then load the bytes into a fresh object and compare fields or draw
 * it. Damaged lengths and extreme font heights go through the same loading path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "controls/text_object.h"
#include "controls/thumbnail_object.h"
#include "controls/vector_image.h"
#include "platform/archive/archive.h"
#include "platform/gdi/text.h"
#include "tests/controls/picture_fixture.h"

namespace {

HENHMETAFILE BlueRectangle() { return FilledShape(false, 100, 50, RGB(0, 0, 255)); }

TEST(PlaceInRect, AlignsFitsAndClipsTheNaturalSize) {
  // Mode 5 centres: 100 x 50 in 300 x 300 starts at (300 - 100) / 2 = 100 and (300 - 50) / 2 =
  // 125. Mode 11 scales by the smaller ratio, min(3, 6) = 3, to 300 x 150 and centres that, so the
  // top is 75. Modes 1 and 9 keep the size at the top left and bottom right; 0 and 10 fill the
  // target.
  struct Case {
    RECT in;
    LONG width, height;
    int mode;
    RECT out;
  } cases[] = {
      {{0, 0, 300, 300}, 100, 50, 5, {100, 125, 200, 175}},
      {{0, 0, 300, 300}, 100, 50, 9, {200, 250, 300, 300}},
      {{0, 0, 300, 300}, 100, 50, 11, {0, 75, 300, 225}},
      {{0, 0, 300, 300}, 50, 100, 11, {75, 0, 225, 300}},
      {{0, 0, 300, 300}, 100, 50, 1, {0, 0, 100, 50}},
      // Larger than the target: clipped to it.
      {{10, 10, 60, 40}, 100, 50, 1, {10, 10, 60, 40}},
      {{10, 10, 60, 40}, 100, 50, 9, {10, 10, 60, 40}},
      {{0, 0, 300, 300}, 100, 50, 10, {0, 0, 300, 300}},
      {{0, 0, 300, 300}, 100, 50, 0, {0, 0, 300, 300}},
      // No natural size: nothing to fit to.
      {{0, 0, 300, 300}, 0, 0, 11, {0, 0, 300, 300}},
      {{0, 0, 300, 300}, 0, 0, 5, {150, 150, 150, 150}},
  };
  for (const Case& c : cases) {
    // A copy, because PlaceInRect changes the rectangle it is given.
    RECT r = c.in;
    CVectorMetaFile::PlaceInRect(&r, c.width, c.height, c.mode);
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
              (std::array{c.out.left, c.out.top, c.out.right, c.out.bottom}))
        << "mode " << c.mode << " for " << c.width << "x" << c.height;
  }
}

TEST(VectorMetaFile, PlaysByTheHeadersNaturalSizeOrStretchedWithoutUnits) {
  CVectorMetaFile metafile;
  RECT target{0, 0, 300, 300};
  {
    MemoryCanvas canvas(300, 300);
    // Without a metafile nothing is played and the result is 0.
    EXPECT_EQ(metafile.PlayInRect(canvas.dc(), &target, 5), 0);
  }
  metafile.m_metafile = BlueRectangle();
  ASSERT_TRUE(metafile.m_metafile);
  {
    // Units per inch 0: stretched over the whole rectangle whatever the mode.
    MemoryCanvas canvas(300, 300);
    EXPECT_NE(metafile.PlayInRect(canvas.dc(), &target, 5), 0);
    // The canvas gives colours with red in the high byte, so blue is 0x0000FF here, while RGB(0,
    // 0, 255) as a COLORREF is 0xFF0000.
    EXPECT_EQ(canvas.rgb(2, 2), 0x0000FFu);
    EXPECT_EQ(canvas.rgb(297, 297), 0x0000FFu);
  }
  // A box of 1000 x 500 units at 2540 units per inch: 100 x 50, centred.
  metafile.m_header.right = 1000;
  metafile.m_header.bottom = 500;
  metafile.m_header.unitsPerInch = 2540;
  MemoryCanvas canvas(300, 300);
  metafile.PlayInRect(canvas.dc(), &target, 5);
  // The centred box covers x 100 to 200 and y 125 to 175. The first two points lie inside it,
  // (150, 120) just above and (95, 150) just left of it.
  EXPECT_EQ(canvas.rgb(150, 150), 0x0000FFu);
  EXPECT_EQ(canvas.rgb(102, 127), 0x0000FFu);
  EXPECT_EQ(canvas.rgb(150, 120), 0xFFFFFFu);
  EXPECT_EQ(canvas.rgb(95, 150), 0xFFFFFFu);
}

TEST(VectorImage, StoresItsMetafileAndLoadsItBack) {
  CVectorImage image;
  image.m_x = 10;
  image.m_y = 20;
  image.m_width = 40;
  image.m_height = 30;
  image.m_metaFile.m_header.key = 0x9AC6CDD7;
  image.m_metaFile.m_header.left = -5;
  image.m_metaFile.m_header.unitsPerInch = 1440;
  image.m_metaFile.m_metafile = BlueRectangle();
  const std::string bytes = Stored(image);
  // With no buffer the call only returns the size needed.
  const UINT bits = GetEnhMetaFileBits(image.m_metaFile.m_metafile, 0, nullptr);
  // 28 bytes of the base object, 24 of the metafile header, 4 for the length, then the metafile's
  // bits. The offsets below follow from this.
  ASSERT_EQ(bytes.size(), 28 + 24 + 4 + bits);
  EXPECT_EQ(LE32(bytes, 28), 0x9AC6CDD7u);
  // The 32-bit read covers the handle in its low half and left in its high half; -5 in 16 bits is
  // 0xFFFB.
  EXPECT_EQ(LE32(bytes, 32) >> 16, 0xFFFBu);  // left, after the 16-bit handle
  EXPECT_EQ(LE32(bytes, 52), bits);
  EXPECT_EQ(LE32(bytes, 56), 1u);  // the metafile's header record

  std::istringstream in(bytes);
  CArchive archive(in);
  CVectorImage loaded;
  loaded.Serialize(archive);
  EXPECT_EQ(loaded.m_metaFile.m_header.left, -5);
  EXPECT_EQ(loaded.m_metaFile.m_header.unitsPerInch, 1440);
  MemoryCanvas canvas(60, 60);
  loaded.Draw(canvas.dc(), 0, 0);
  // The object's rectangle was stored too: it spans x 10 to 50 and y 20 to 50, so (52, 22) lies
  // just right of it.
  EXPECT_EQ(canvas.rgb(12, 22), 0x0000FFu);
  EXPECT_EQ(canvas.rgb(48, 48), 0x0000FFu);
  EXPECT_EQ(canvas.rgb(52, 22), 0xFFFFFFu);
}

TEST(VectorImage, BitsThatAreNoMetafileLeaveItWithoutOneAndASizeBeyondTheFileIsRefused) {
  CVectorImage image;
  std::string bytes = Stored(image);
  // Offset 52 holds the length of the bits. It becomes 8, the size of the text appended next, so
  // the data is complete but is no metafile. The count of 4 is needed because the literal contains
  // zero bytes.
  bytes.replace(52, 4, std::string("\x08\0\0\0", 4));
  bytes += "garbage!";
  {
    std::istringstream in(bytes);
    CArchive archive(in);
    CVectorImage loaded;
    loaded.Serialize(archive);
    EXPECT_EQ(loaded.m_metaFile.m_metafile, nullptr);
    MemoryCanvas canvas(10, 10);
    // Drawing without a metafile must simply come back.
    loaded.Draw(canvas.dc(), 0, 0);
  }
  // Little-endian 0x7FFFFFFF: over two billion bytes are announced where 8 follow.
  bytes.replace(52, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  std::istringstream in(bytes);
  CArchive archive(in);
  CVectorImage loaded;
  EXPECT_THROW(loaded.Serialize(archive), CArchiveException);
}

TEST(TextObject, DrawsCentredWrappedTextAndRestoresTheContext) {
  MemoryCanvas canvas(200, 80);
  CText text(RECT{0, 0, 200, 80}, RGB(255, 0, 0), "your text here");
  // Values that differ from what the text draws with, so that a missing restore would show.
  SetTextColor(canvas.dc(), RGB(1, 2, 3));
  SetBkMode(canvas.dc(), OPAQUE);
  text.Draw(canvas.dc(), 0, 0);
  int red = 0, leftmost = 200;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x)
      if (canvas.rgb(x, y) != 0xFFFFFFu) {
        ++red;
        leftmost = std::min(leftmost, x);
      }
  EXPECT_GT(red, 20);
  EXPECT_GT(leftmost, 20);  // centred
  EXPECT_EQ(GetTextColor(canvas.dc()), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);

  MemoryCanvas hiddenCanvas(200, 80);
  text.m_hidden = 1;
  SetTextColor(hiddenCanvas.dc(), RGB(1, 2, 3));
  text.Draw(hiddenCanvas.dc(), 0, 0);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(hiddenCanvas.rgb(x, y), 0xFFFFFFu);
  EXPECT_EQ(GetTextColor(hiddenCanvas.dc()), RGB(1, 2, 3));
  // Not set on this canvas: OPAQUE is the mode a new context starts with.
  EXPECT_EQ(GetBkMode(hiddenCanvas.dc()), OPAQUE);
}

TEST(TextObject, StoresColourTextFlagsAndFontAndLoadsThemBack) {
  // 300 letters, a space and 5 bytes of UTF-8 make 306 bytes, too long for a length in a single
  // byte.
  CText text(RECT{5, 6, 105, 56}, RGB(10, 20, 30), std::string(300, 'x') + " \xC3\xA9t\xC3\xA9");
  text.m_hidden = 1;
  text.m_format = DT_VCENTER;
  const std::string bytes = Stored(text);
  EXPECT_EQ(LE32(bytes, 28), RGB(10, 20, 30));
  EXPECT_EQ(static_cast<unsigned char>(bytes[32]), 0xFFu);  // a long text's length tag
  // The tag 0xFF and a 16-bit length take 3 bytes, so the text ends at 32 + 3 + 306 = 341. The
  // hidden flag and the format follow with 4 bytes each, then the 60-byte font, whose face name
  // starts 28 bytes in.
  const std::size_t afterText = 32 + 3 + text.m_text.size();
  EXPECT_EQ(LE32(bytes, afterText), 1u);
  EXPECT_EQ(LE32(bytes, afterText + 8), 16u);  // the font's height
  EXPECT_EQ(bytes.substr(afterText + 8 + 28, 5), std::string("Arial", 5));
  ASSERT_EQ(bytes.size(), afterText + 8 + 60);

  std::istringstream in(bytes);
  CArchive archive(in);
  CText loaded;
  loaded.Serialize(archive);
  EXPECT_EQ(loaded.m_text, text.m_text);
  EXPECT_EQ(loaded.m_color, text.m_color);
  EXPECT_EQ(loaded.m_format, DT_VCENTER);
  EXPECT_EQ(loaded.m_font.lfHeight, 16);
  EXPECT_STREQ(loaded.m_font.lfFaceName, "Arial");
}

// A stored font height at the ends of the integers is held to the largest
// drawn size on loading, and a word of 100,000 characters in a box 10 pixels
// wide still draws its first lines.
TEST(TextObject, HostileStoredTextsLoadHeldAndDraw) {
  // The lowest LONG has no positive counterpart, so the absolute value is taken only after loading
  // has held the height.
  for (LONG height : {std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()}) {
    CText text(RECT{0, 0, 10, 40}, RGB(255, 0, 0), std::string(100000, 'm'));
    text.m_font.lfHeight = height;
    std::istringstream in(Stored(text));
    CArchive archive(in);
    CText loaded;
    loaded.Serialize(archive);
    EXPECT_EQ(std::abs(loaded.m_font.lfHeight), kMaxFontHeight);
    MemoryCanvas huge(40, 40);
    loaded.Draw(huge.dc(), 0, 0);  // its glyphs lie below the page
    // An ordinary height again, so that the long word's first lines fall on the canvas.
    loaded.m_font.lfHeight = 16;
    MemoryCanvas canvas(40, 40);
    loaded.Draw(canvas.dc(), 0, 0);
    int red = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) red += canvas.rgb(x, y) != 0xFFFFFFu;
    EXPECT_GT(red, 5);
  }
}

TEST(ThumbnailObject, DrawsOnlyItsPartsAtTheirOffsets) {
  MemoryCanvas canvas(120, 120);
  CThumbNailObj empty;
  empty.m_width = 100;
  empty.m_height = 100;
  empty.Draw(canvas.dc(), 0, 0);
  for (int y = 0; y < 120; y += 7)
    for (int x = 0; x < 120; x += 7) ASSERT_EQ(canvas.rgb(x, y), 0xFFFFFFu);

  // The same canvas serves again; the empty thumbnail has left it white, so ink found below comes
  // from the caption.
  CThumbNailObj thumbnail;
  thumbnail.m_x = 4;
  thumbnail.m_y = 2;
  thumbnail.m_width = 100;
  thumbnail.m_caption = new CText(RECT{}, RGB(0, 0, 0), "Caption");
  thumbnail.Draw(canvas.dc(), 0, 0);
  // The caption was made with an empty rectangle; Draw gives it the thumbnail's left edge and
  // width, a top of 2 + 82 = 84 and a height of 20. Its ink must therefore stay in rows 84 to 103.
  EXPECT_EQ(thumbnail.m_caption->m_x, 4);
  EXPECT_EQ(thumbnail.m_caption->m_y, 84);
  EXPECT_EQ(thumbnail.m_caption->m_width, 100);
  EXPECT_EQ(thumbnail.m_caption->m_height, 20);
  int inked = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if (canvas.rgb(x, y) != 0xFFFFFFu) {
        ++inked;
        ASSERT_GE(y, 84);
        ASSERT_LT(y, 104);
      }
  EXPECT_GT(inked, 10);
}

}  // namespace
