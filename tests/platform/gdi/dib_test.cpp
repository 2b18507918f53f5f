/*
 * Checks device-independent bitmaps in both directions: painting them to a canvas, reading a
 * canvas back into one, and sharing memory through a DIB section. MakeDib encodes the picture that
 * PictureAt defines, and the painting tests compare the canvas with PictureAt again, so the
 * expected pixels never pass through the drawing code. The reading test decodes the returned bytes
 * itself. Rows are padded to four bytes and run from the bottom up unless the height is negative.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/gdi/canvas.h"

namespace {

// A DIB written the way the file format lays it out, independent of the code
// under test: header, palette, padded rows.
struct TestDib {
  std::vector<BYTE> info;  // header and palette
  std::vector<BYTE> bits;
  // The pointer refers into info, so it holds only while the TestDib lives and info is not
  // resized.
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// The first two entries serve as the whole palette at 1 bit. The colours must stay distinct,
// because MakeDib finds an index by looking up its colour.
const std::vector<std::uint32_t> kPalette = {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u,
                                             0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu};

// The picture: palette index (x + 2y) mod n, or at 24 bits a colour per pixel.
std::uint32_t PictureAt(int bits, int x, int y) {
  // Pixel (2, 1) gives red 80, green 70 and blue 27, that is 0xFF50461B. The factors keep each
  // channel below 256 for the small pictures used here; a larger x or y would spill into the next
  // channel.
  if (bits == 24) return 0xFF000000u | (x * 40) << 16 | (y * 70) << 8 | (x * 7 + y * 13);
  int n = bits == 1 ? 2 : static_cast<int>(kPalette.size());
  return kPalette[(x + 2 * y) % n];
}

TestDib MakeDib(int bits, int width, int height, bool topDown) {
  TestDib dib;
  // At 24 bits there is no palette, so the header alone fills info. At 4 and 8 bits the table has
  // seven entries, fewer than the depth allows, and biClrUsed states that.
  int colours = bits <= 8 ? (bits == 1 ? 2 : static_cast<int>(kPalette.size())) : 0;
  dib.info.resize(40 + 4 * colours);
  BITMAPINFOHEADER h;
  h.biWidth = width;
  // A negative height marks a DIB whose first stored row is the top one.
  h.biHeight = topDown ? -height : height;
  h.biBitCount = static_cast<WORD>(bits);
  h.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(dib.info.data(), &h, 40);
  for (int i = 0; i < colours; ++i) {
    BYTE* q = dib.info.data() + 40 + 4 * i;
    // Palette entries are stored blue, green, red; the fourth byte stays zero from the resize.
    q[0] = kPalette[i] & 0xFF;
    q[1] = (kPalette[i] >> 8) & 0xFF;
    q[2] = (kPalette[i] >> 16) & 0xFF;
  }
  // Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, giving 4 units or
  // 16 bytes, and at 1 bit they still take 4 bytes.
  std::size_t stride = ((width * bits + 31) / 32) * 4;
  dib.bits.assign(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    BYTE* row = dib.bits.data() + (topDown ? y : height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = PictureAt(bits, x, y);
      if (bits == 24) {
        row[3 * x] = c & 0xFF;
        row[3 * x + 1] = (c >> 8) & 0xFF;
        row[3 * x + 2] = (c >> 16) & 0xFF;
        continue;
      }
      // The search needs no end check, because below 24 bits PictureAt returns only colours from
      // kPalette.
      int index = 0;
      while (kPalette[index] != c) ++index;
      int bitPos = x * bits;
      // Pixels fill a byte from its high end: at 4 bits, x = 0 shifts by 4 and x = 1 by 0. OR-ing
      // the index in relies on the buffer starting as zeros.
      row[bitPos / 8] |= static_cast<BYTE>(index << (8 - bits - bitPos % 8));
    }
  }
  return dib;
}

}  // namespace

TEST(Dib, StretchDIBitsPaintsEveryDepthAndRowOrder) {
  const int w = 5, h = 3;
  for (int bits : {1, 4, 8, 24}) {
    for (bool topDown : {false, true}) {
      for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown << ", scale " << scale);
        TestDib dib = MakeDib(bits, w, h, topDown);
        // Scale 2 doubles the width but triples the height, giving 10 x 9, so swapped axes would
        // show up.
        int dw = w * scale, dh = h * (scale == 1 ? 1 : 3);
        // One spare pixel on each side, painted in a colour of its own, reveals drawing beyond the
        // target rectangle.
        Canvas c(dw + 2, dh + 2);
        c.Fill(0xFF123456u);
        // This mode drops or repeats whole pixels instead of blending them, which the exact
        // comparison below depends on.
        SetStretchBltMode(c.dc(), COLORONCOLOR);
        ASSERT_EQ(StretchDIBits(c.dc(), 1, 1, dw, dh, 0, 0, w, h, dib.bits.data(), dib.bmi(),
                                DIB_RGB_COLORS, SRCCOPY),
                  h);
        for (int y = 0; y < dh + 2; ++y) {
          for (int x = 0; x < dw + 2; ++x) {
            bool inside = x >= 1 && y >= 1 && x <= dw && y <= dh;
            // Maps back to the source pixel: at scale 2, x = 10 gives 9 * 5 / 10 = 4, the last
            // column, and y = 9 gives 8 * 3 / 9 = 2, the last row.
            std::uint32_t expected =
                inside ? PictureAt(bits, (x - 1) * w / dw, (y - 1) * h / dh) : 0xFF123456u;
            ASSERT_EQ(c.at(x, y), expected) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(Dib, SourceRectangleOfABottomUpDibCountsFromTheBottom) {
  for (bool topDown : {false, true}) {
    TestDib dib = MakeDib(24, 5, 3, topDown);
    Canvas c(2, 1);
    // Takes two pixels from x = 1 at source y = 0, which is the lowest row of the bottom-up
    // picture and the top row of the other.
    StretchDIBits(c.dc(), 0, 0, 2, 1, 1, 0, 2, 1, dib.bits.data(), dib.bmi(), DIB_RGB_COLORS, SRCCOPY);
    int row = topDown ? 0 : 2;
    EXPECT_EQ(c.at(0, 0), PictureAt(24, 1, row));
    EXPECT_EQ(c.at(1, 0), PictureAt(24, 2, row));
  }
}

TEST(Dib, SetDIBitsToDevicePaintsOnlyTheBandGiven) {
  TestDib dib = MakeDib(24, 3, 4, false);
  Canvas c(3, 4);
  c.Fill(0xFF010203u);
  // Scans 1 and 2 of a bottom-up picture are its rows 2 and 1 from the top.
  std::size_t stride = 12;
  // The bits pointer must address the first scan handed over, so it skips scan 0. The size still
  // names the whole 3 x 4 picture, yet the result counts just the 2 scans given.
  int lines = SetDIBitsToDevice(c.dc(), 0, 0, 3, 4, 0, 0, 1, 2, dib.bits.data() + stride, dib.bmi(),
                                DIB_RGB_COLORS);
  EXPECT_EQ(lines, 2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) {
      std::uint32_t expected = (y == 1 || y == 2) ? PictureAt(24, x, y) : 0xFF010203u;
      EXPECT_EQ(c.at(x, y), expected) << x << "," << y;
    }
  }
}

TEST(Dib, GetDIBitsWritesEveryDepthAndRowOrder) {
  const int w = 5, h = 3;
  const std::uint32_t colours[] = {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF0000FFu};
  for (int bits : {1, 4, 8, 24}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown);
      Canvas c(w, h);
      int n = bits == 1 ? 2 : 4;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.surface().row(y)[x] = colours[(x + y) % n];
      // GetDIBits also writes the palette after the header, so there is room for the 256 entries
      // that 8 bits can need.
      std::vector<BYTE> info(40 + 4 * 256);
      auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
      bmi->bmiHeader = BITMAPINFOHEADER{};
      bmi->bmiHeader.biWidth = w;
      bmi->bmiHeader.biHeight = topDown ? -h : h;
      bmi->bmiHeader.biBitCount = static_cast<WORD>(bits);
      std::size_t stride = ((w * bits + 31) / 32) * 4;
      // The filler makes pixel bytes that were left unwritten stand out.
      std::vector<BYTE> out(stride * h, 0xAA);
      ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, h, out.data(), bmi, DIB_RGB_COLORS), h);
      for (int y = 0; y < h; ++y) {
        const BYTE* row = out.data() + (topDown ? y : h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
          std::uint32_t got;
          if (bits == 24) {
            got = 0xFF000000u | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
          } else {
            int bitPos = x * bits;
            // Undoes the packing: at 4 bits, x = 1 starts at bit 4, so the shift is 0 and the mask
            // 15 keeps the low half of the byte.
            int index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1 << bits) - 1);
            // The index is looked up in the palette GetDIBits returned, so the test accepts any
            // order of entries.
            const BYTE* q = info.data() + 40 + 4 * index;
            got = 0xFF000000u | q[2] << 16 | q[1] << 8 | q[0];
          }
          ASSERT_EQ(got, colours[(x + y) % n]) << x << "," << y;
        }
      }
    }
  }
}

TEST(Dib, SectionBitsAndDrawingStayInStep) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = 3;
  bmi.bmiHeader.biHeight = 2;
  bmi.bmiHeader.biBitCount = 24;
  void* raw = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(section, nullptr);
  // The pixel memory belongs to the section and is valid until that is deleted. Three 24-bit
  // pixels need 9 bytes, padded to 12, so the top row starts at byte 12.
  auto* bits = static_cast<BYTE*>(raw);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  RECT r{0, 0, 1, 1};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  // The top-left pixel of a bottom-up section is the first of its last row.
  EXPECT_EQ(bits[12 + 0], 0);
  EXPECT_EQ(bits[12 + 1], 0);
  EXPECT_EQ(bits[12 + 2], 255);
  bits[3] = 255;  // bottom row, second pixel: blue
  SetPixel(dc, 2, 0, RGB(0, 255, 0));  // drawing on the top row keeps the bottom row's bits
  EXPECT_EQ(bits[3], 255);
  EXPECT_EQ(bits[12 + 7], 255);
  // A clip region on the source does not limit what is read from it.
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  SelectClipRgn(dc, rgn);
  DeleteObject(rgn);
  Canvas c(3, 2);
  BitBlt(c.dc(), 0, 0, 3, 2, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.at(2, 0), 0xFF00FF00u);
  // This pixel was set by writing bits[3] directly, so the blit has to see writes that no drawing
  // call made.
  EXPECT_EQ(c.at(1, 1), 0xFF0000FFu);
  EXPECT_EQ(c.at(2, 1), 0xFF000000u);
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(section);
  DeleteDC(dc);
}

TEST(Dib, UnsupportedFormatsAreRefused) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = 4;
  bmi.bmiHeader.biHeight = 4;
  bmi.bmiHeader.biBitCount = 8;
  bmi.bmiHeader.biCompression = BI_RLE8;
  BYTE bits[16] = {};
  Canvas c(4, 4);
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  // The compression is put back first, leaving the zero width as the reason for the next refusal.
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biWidth = 0;
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 4, 4, 0, 0, 4, 4, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
  bmi.bmiHeader.biWidth = 4;
  bmi.bmiHeader.biBitCount = 8;
  EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}
