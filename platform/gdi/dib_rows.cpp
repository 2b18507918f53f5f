/*
 * Translates between stored DIB pixels and 0xFFRRGGBB values, and works out where rows and palette
 * entries lie. ReadDibFormat checks a header once and condenses it into a DibFormat; the row and
 * pixel functions rely on that and check neither coordinates nor depth again. Row functions have
 * direct loops for some depths and otherwise go pixel by pixel. No buffer length is passed in, so
 * callers must supply enough bytes for the rows they ask for.
 */
#include "platform/gdi/dib_rows.h"

#include <cstdlib>
#include <limits>

#include "platform/sys/byte_order.h"

namespace {

// BITMAPINFOHEADER as it is stored.
constexpr std::size_t kSizeField = 0;
constexpr std::size_t kWidthField = 4;
constexpr std::size_t kHeightField = 8;
constexpr std::size_t kPlanesField = 12;
constexpr std::size_t kBitCountField = 14;
constexpr std::size_t kCompressionField = 16;
constexpr std::size_t kSizeImageField = 20;
constexpr std::size_t kXPelsPerMeterField = 24;
constexpr std::size_t kYPelsPerMeterField = 28;
constexpr std::size_t kColoursUsedField = 32;
constexpr std::size_t kColoursImportantField = 36;

// A stride is at most 4 * width bytes, so an accepted picture fits in 2^30 bytes and its size fits
// a DWORD.
constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 28;

// The reserved byte is ignored and alpha is set to opaque.
std::uint32_t PixelOfQuad(const RGBQUAD& q) {
  return 0xFF000000u | (std::uint32_t{q.rgbRed} << 16) | (std::uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
}

// Squared distance over red, green and blue, without alpha; the maximum, 3 * 255 * 255 = 195075,
// fits an int.
int ColourDistance(std::uint32_t a, std::uint32_t b) {
  int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
  int db = int(a & 0xFF) - int(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// On a tie the lowest index wins, because only a strictly smaller distance replaces the best. An
// empty palette gives 0.
int NearestIndex(const std::vector<std::uint32_t>& palette, std::uint32_t pixel) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    int d = ColourDistance(palette[i], pixel);
    if (d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
      if (d == 0) break;
    }
  }
  return best;
}

// Repeats the top bits at the bottom so the range ends at full intensity: 31 becomes 248 | 7 =
// 255, 16 becomes 128 | 4 = 132.
std::uint32_t Expand5(unsigned v) { return (v << 3) | (v >> 2); }

}  // namespace

// Rounds up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, so 151 / 32 = 4 units or 16
// bytes. Widening first keeps the product out of int range trouble.
std::size_t DibStride(int width, int bits) {
  return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

int DibPaletteSize(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  int full = 1 << header.biBitCount;
  // Zero means a full palette, and so does a count too large for the depth: at 4 bits, 0 and 300
  // both give 16, while 10 stays 10.
  if (header.biClrUsed == 0 || header.biClrUsed > static_cast<DWORD>(full)) return full;
  return static_cast<int>(header.biClrUsed);
}

// The caller must ensure that the whole header is present at p. Nothing is validated here, biSize
// included.
BITMAPINFOHEADER ReadBitmapInfoHeader(const BYTE* p) {
  BITMAPINFOHEADER h;
  h.biSize = GetLE32(p + kSizeField);
  // The casts bring back the sign; a negative height marks top-down rows.
  h.biWidth = static_cast<LONG>(GetLE32(p + kWidthField));
  h.biHeight = static_cast<LONG>(GetLE32(p + kHeightField));
  h.biPlanes = GetLE16(p + kPlanesField);
  h.biBitCount = GetLE16(p + kBitCountField);
  h.biCompression = GetLE32(p + kCompressionField);
  h.biSizeImage = GetLE32(p + kSizeImageField);
  h.biXPelsPerMeter = static_cast<LONG>(GetLE32(p + kXPelsPerMeterField));
  h.biYPelsPerMeter = static_cast<LONG>(GetLE32(p + kYPelsPerMeterField));
  h.biClrUsed = GetLE32(p + kColoursUsedField);
  h.biClrImportant = GetLE32(p + kColoursImportantField);
  return h;
}

// The offset is biSize, not a fixed length, so longer headers work too; biSize must be set before
// the call.
RGBQUAD* DibPalette(BITMAPINFO* bmi) {
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(bmi) + bmi->bmiHeader.biSize);
}

const RGBQUAD* DibPalette(const BITMAPINFO* bmi) {
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(bmi) + bmi->bmiHeader.biSize);
}

// Refuses compressed data, odd depths, empty pictures and oversized ones. The palette is copied,
// so the result doesn't depend on bmi afterwards.
std::optional<DibFormat> ReadDibFormat(const BITMAPINFO* bmi, UINT usage) {
  if (!bmi || usage != DIB_RGB_COLORS) return std::nullopt;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < kBitmapInfoHeaderSize || h.biCompression != BI_RGB) return std::nullopt;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  // The smallest LONG has no positive counterpart, so std::abs could not represent its height.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
    return std::nullopt;
  DibFormat f;
  f.width = h.biWidth;
  f.height = std::abs(h.biHeight);
  if (std::int64_t{f.width} * f.height > kMaxDibPixels) return std::nullopt;
  f.topDown = h.biHeight < 0;
  f.bits = h.biBitCount;
  f.stride = DibStride(f.width, f.bits);
  const RGBQUAD* quads = DibPalette(bmi);
  // For 16 bits and up the size is 0 and nothing behind the header is read; otherwise bmi must
  // really hold n entries.
  for (int i = 0, n = DibPaletteSize(h); i < n; ++i) f.palette.push_back(PixelOfQuad(quads[i]));
  return f;
}

const BYTE* DibRow(const DibFormat& f, const void* bits, int y) {
  // In a bottom-up picture of 100 rows, y = 0 is stored row 99. y must lie in [0, height).
  int stored = f.topDown ? y : f.height - 1 - y;
  return static_cast<const BYTE*>(bits) + static_cast<std::size_t>(stored) * f.stride;
}

BYTE* DibRow(const DibFormat& f, void* bits, int y) {
  // The cast only restores the write access the caller's own pointer had.
  return const_cast<BYTE*>(DibRow(f, static_cast<const void*>(bits), y));
}

std::uint32_t GetDibPixel(const DibFormat& f, const BYTE* row, int x) {
  unsigned index = 0;
  switch (f.bits) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
    // Even x uses the high half of the byte, odd x the low half.
    case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
    case 8: index = row[x]; break;
    case 16: {
      // Low byte first, red in the upper five bits used: 0x7C00 decodes to 0xFFFF0000.
      unsigned v = row[2 * x] | (unsigned{row[2 * x + 1]} << 8);
      return 0xFF000000u | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) |
             Expand5(v & 31);
    }
    case 24:
    case 32: {
      // Bytes run blue, green, red; at 32 bits the fourth is ignored.
      const BYTE* p = row + x * (f.bits / 8);
      return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
  // A palette may be shorter than the depth allows, so an index past its end reads as black.
  return index < f.palette.size() ? f.palette[index] : 0xFF000000u;
}

void PutDibPixel(const DibFormat& f, BYTE* row, int x, std::uint32_t pixel) {
  switch (f.bits) {
    case 1: {
      BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      // Only this pixel's bit changes; the other seven pixels in the byte keep theirs.
      if (NearestIndex(f.palette, pixel)) row[x >> 3] |= bit; else row[x >> 3] &= ~bit;
      return;
    }
    case 4: {
      BYTE v = static_cast<BYTE>(NearestIndex(f.palette, pixel));
      BYTE& b = row[x >> 1];
      b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | (v << 4));
      return;
    }
    case 8: row[x] = static_cast<BYTE>(NearestIndex(f.palette, pixel)); return;
    case 16: {
      // Keeps the top five bits of each channel without rounding, so 135 is stored as 16 and reads
      // back as 132.
      unsigned v = (((pixel >> 19) & 31) << 10) | (((pixel >> 11) & 31) << 5) | ((pixel >> 3) & 31);
      row[2 * x] = static_cast<BYTE>(v);
      row[2 * x + 1] = static_cast<BYTE>(v >> 8);
      return;
    }
    case 24:
    case 32: {
      BYTE* p = row + x * (f.bits / 8);
      p[0] = static_cast<BYTE>(pixel);
      p[1] = static_cast<BYTE>(pixel >> 8);
      p[2] = static_cast<BYTE>(pixel >> 16);
      // Alpha isn't stored; the spare byte is written as zero.
      if (f.bits == 32) p[3] = 0;
      return;
    }
  }
}

// out is indexed by x, not by x - first, so it must point at the row's pixel 0 even for a partial
// range.
void DecodeDibRow(const DibFormat& f, const BYTE* row, std::uint32_t* out, int first, int last) {
  if (last < 0) last = f.width;
  if (f.bits == 24 || f.bits == 32) {
    int step = f.bits / 8;
    for (int x = first; x < last; ++x) {
      const BYTE* p = row + x * step;
      out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    return;
  }
  for (int x = first; x < last; ++x) out[x] = GetDibPixel(f, row, x);
}

// Both buffers are indexed from the row's pixel 0. At depths below 8 bits the neighbours sharing a
// byte outside the range are kept.
void EncodeDibRow(const DibFormat& f, const std::uint32_t* in, BYTE* row, int first, int last) {
  if (f.bits == 24) {
    for (int x = first; x < last; ++x) {
      BYTE* p = row + 3 * x;
      p[0] = static_cast<BYTE>(in[x]);
      p[1] = static_cast<BYTE>(in[x] >> 8);
      p[2] = static_cast<BYTE>(in[x] >> 16);
    }
    return;
  }
  for (int x = first; x < last; ++x) PutDibPixel(f, row, x, in[x]);
}

PixelSurface DecodeDibPicture(const DibFormat& f, const void* bits) {
  PixelSurface out(f.width, f.height);
  for (int y = 0; y < f.height; ++y) DecodeDibRow(f, DibRow(f, bits, y), out.row(y));
  return out;
}
