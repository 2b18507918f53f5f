/*
 * Keeps a picture in a single heap block of header, palette and bottom-up rows, and gives
 * bounds-checked access to its colours, pixels, alpha and selection mask. Allocate sets the
 * geometry in the header member, and the size, palette and pixel functions work from that member
 * rather than from the copy at the head of the block. Row relies on info.pixels and info.stride,
 * which Allocate sets too, so a picture must be allocated, copied, taken or shared before its rows
 * are touched. An object either owns its buffers or is a view onto another's, told apart by
 * info.viewOwner, and the freeing code depends on that. The static row helpers at the end work on
 * plain buffers and need no picture.
 */
#include "imaging/raster_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/sys/byte_order.h"

// Fields are written one at a time in little-endian order, so the stored layout doesn't depend on
// the host's byte order or struct padding. Signed fields pass through DWORD and come back
// unchanged in LoadInfoHeader, negative values included.
void StoreInfoHeader(const BITMAPINFOHEADER& h, BYTE* p) {
  PutLE32(p, h.biSize);
  PutLE32(p + 4, static_cast<DWORD>(h.biWidth));
  PutLE32(p + 8, static_cast<DWORD>(h.biHeight));
  PutLE16(p + 12, h.biPlanes);
  PutLE16(p + 14, h.biBitCount);
  PutLE32(p + 16, h.biCompression);
  PutLE32(p + 20, h.biSizeImage);
  PutLE32(p + 24, static_cast<DWORD>(h.biXPelsPerMeter));
  PutLE32(p + 28, static_cast<DWORD>(h.biYPelsPerMeter));
  PutLE32(p + 32, h.biClrUsed);
  PutLE32(p + 36, h.biClrImportant);
}

// Reads 40 bytes from p without checking for null or length, so the caller must know that many are
// there. The values come back as stored, with no test that they describe a usable picture.
BITMAPINFOHEADER LoadInfoHeader(const BYTE* p) {
  BITMAPINFOHEADER h;
  h.biSize = GetLE32(p);
  h.biWidth = static_cast<LONG>(GetLE32(p + 4));
  h.biHeight = static_cast<LONG>(GetLE32(p + 8));
  h.biPlanes = GetLE16(p + 12);
  h.biBitCount = GetLE16(p + 14);
  h.biCompression = GetLE32(p + 16);
  h.biSizeImage = GetLE32(p + 20);
  h.biXPelsPerMeter = static_cast<LONG>(GetLE32(p + 24));
  h.biYPelsPerMeter = static_cast<LONG>(GetLE32(p + 28));
  h.biClrUsed = GetLE32(p + 32);
  h.biClrImportant = GetLE32(p + 36);
  return h;
}

// ---- construction and buffers

RasterImage::RasterImage(LONG format) { ResetInfo(format); }

// ResetInfo has to come first: header has no initializer of its own, and Allocate consults the
// view flag and the old pointers. If Allocate refuses the size, the object exists without a
// picture, which HasPicture tells.
RasterImage::RasterImage(LONG width, LONG height, LONG bitCount, LONG format) {
  ResetInfo(format);
  Allocate(width, height, bitCount, format);
}

RasterImage::RasterImage(const RasterImage& source, bool copyPixels, bool copySelection,
                         bool copyAlpha) {
  ResetInfo(source.info.format);
  CopyFrom(source, copyPixels, copySelection, copyAlpha);
}

RasterImage::~RasterImage() { FreeData(); }

// Clears the buffer pointers without freeing them, so it suits a new object or one whose buffers
// have already been released.
void RasterImage::ResetInfo(LONG format) {
  dib = selectionMask = alphaChannel = nullptr;
  header = BITMAPINFOHEADER{};
  header.biPlanes = 0;
  info = RasterImageInfo{};
  header.biSize = kBitmapInfoHeaderSize;
  info.format = format;
  info.quality = 75;
  info.alphaMax = 255;
  info.transparentIndex = -1;
  info.paintingEnabled = 1;
  // The resolution is set after info and header have been cleared, because the setters write to
  // both. 72 dpi becomes 2835 pixels per metre in the header.
  SetDpiX(72);
  SetDpiY(72);
  scaledCache = nullptr;
  info.alphaEnabled = 1;
  info.transparencyEnabled = 0;
}

// Asks for the block first, since the header can keep its width and height when there is no block,
// as after FreeData.
std::size_t RasterImage::PixelCount() const {
  if (!dib) return 0;
  return static_cast<std::size_t>(header.biWidth) * static_cast<std::size_t>(header.biHeight);
}

// Replaces whatever the object held with a zeroed block and returns it, or null if the size is
// refused or memory runs out. The old picture is gone in either case. Depths are rounded up to one
// the class stores.
BYTE* RasterImage::Allocate(LONG width, LONG height, LONG bitCount, LONG format) {
  if (IsView()) {
    // A view only forgets the buffers it shows.
    dib = selectionMask = alphaChannel = nullptr;
    // From here the object owns its buffers. With the owner still set, the new block would be
    // treated as borrowed and FreeData would not release it.
    info.viewOwner = nullptr;
  }
  // The side buffers describe the old geometry: they go with the old block.
  if (selectionMask) DeleteSelectionMask();
  if (alphaChannel) DeleteAlphaChannel();
  std::free(dib);
  dib = nullptr;
  info.pixels = nullptr;
  cachedScaleWidth = width;
  cachedScaleHeight = height;
  // The sides are tested for sign before the product is formed in 64 bits, so neither a negative
  // side nor a 32-bit overflow can slip under the limit.
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels)
    return nullptr;

  // A depth of 2 becomes 4, and 16 or 32 becomes 24, so a reader with such data has to convert its
  // rows to the depth chosen here.
  WORD bits = bitCount <= 1 ? 1 : bitCount <= 4 ? 4 : bitCount <= 8 ? 8 : 24;
  DWORD entries = bits == 24 ? 0 : DWORD{1} << bits;
  // Rows are rounded up to whole 32-bit units. Five pixels at 24 bits are 120 bits; (120 + 31) /
  // 32 gives 4 units, so 16 bytes.
  std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = BI_RGB;
  // The pixel limit keeps this within 32 bits: even a one-pixel-wide picture of 2^28 rows takes 4
  // bytes a row, which is 2^30 bytes.
  header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::uint64_t>(height));
  header.biClrUsed = entries;
  header.biClrImportant = 0;
  info.stride = static_cast<DWORD>(stride);
  info.format = format;
  info.colorType = bits < 9 ? 1 : 2;

  // Zeroed whole: a reader that meets short data leaves black rows, never
  // stale memory.
  dib = static_cast<BYTE*>(std::calloc(1, DibSize()));
  // The header already describes the new size at this point although there is no block, so success
  // must be judged by the returned pointer, not by Width or Height.
  if (!dib) return nullptr;
  header.biSize = kBitmapInfoHeaderSize;
  // The block gets a copy of the header as it is now. SetDpiX and SetDpiY later change only the
  // member, so the two can differ in resolution.
  StoreInfoHeader(header, dib);
  info.pixels = PixelBits();
  return dib;
}

// A view drops its pointers and leaves the buffers to their owner. The header keeps the old size,
// so code that runs afterwards must test dib.
void RasterImage::FreeData() {
  if (!IsView()) {
    std::free(selectionMask);
    std::free(alphaChannel);
    std::free(dib);
  }
  selectionMask = alphaChannel = dib = nullptr;
  info.pixels = nullptr;
  // The scaled cache is freed for views as well, because ShareBuffersOf does not share it and each
  // object has its own.
  std::free(scaledCache);
  scaledCache = nullptr;
}

// Rebuilds this object with the source's geometry, then copies the parts asked for. Without
// copyPixels the rows stay zero but the palette is still carried over. A side buffer that can't be
// allocated is left out silently.
void RasterImage::CopyFrom(const RasterImage& source, bool copyPixels, bool copySelection,
                           bool copyAlpha) {
  if (IsView()) {
    dib = selectionMask = alphaChannel = nullptr;
    info.viewOwner = nullptr;
  }
  info = source.info;
  // This must precede Allocate, which would otherwise take the object for a view and forget its
  // old block without freeing it.
  info.viewOwner = nullptr;  // a copy owns what it holds
  // The resolution is set before Allocate so that it is included in the header copy Allocate
  // writes into the block.
  header.biXPelsPerMeter = source.header.biXPelsPerMeter;
  header.biYPelsPerMeter = source.header.biYPelsPerMeter;
  if (!Allocate(source.Width(), source.Height(), source.BitCount(), source.info.format)) return;
  if (copyPixels && source.dib)
    std::memcpy(dib, source.dib, DibSize());
  else if (source.HasPalette())
    SetPaletteFromQuads(source.PaletteData(), 256);
  std::size_t n = PixelCount();
  if (copySelection && source.selectionMask) {
    selectionMask = static_cast<BYTE*>(std::malloc(n));
    if (selectionMask) std::memcpy(selectionMask, source.selectionMask, n);
  }
  if (copyAlpha && source.alphaChannel) {
    alphaChannel = static_cast<BYTE*>(std::malloc(n));
    if (alphaChannel) std::memcpy(alphaChannel, source.alphaChannel, n);
  }
}

void RasterImage::CopyInfoIfEmpty(const RasterImage& source) {
  if (!dib) info = source.info;
}

// Moves the buffers over without copying pixels and leaves the source with an empty header and no
// picture. Because info moves too, taking from a view makes this object a view of the same owner.
void RasterImage::TakeBuffersFrom(RasterImage& source) {
  if (!IsView()) {
    std::free(dib);
    std::free(selectionMask);
    std::free(alphaChannel);
  }
  header = source.header;
  info = source.info;
  dib = source.dib;
  selectionMask = source.selectionMask;
  alphaChannel = source.alphaChannel;
  source.header = BITMAPINFOHEADER{};
  source.info = RasterImageInfo{};
  source.dib = source.selectionMask = source.alphaChannel = nullptr;
  std::free(scaledCache);
  scaledCache = nullptr;
  cachedScaleWidth = header.biWidth;
  cachedScaleHeight = header.biHeight;
}

// Makes this object a view by copying pointers, so changes to pixels show in both. The source must
// outlive the view, and if it reallocates or frees its buffers the view's pointers go stale. Any
// buffers already held here are overwritten, not freed.
void RasterImage::ShareBuffersOf(RasterImage* source) {
  if (!source) return;
  header = source->header;
  info = source->info;
  dib = source->dib;
  selectionMask = source->selectionMask;
  alphaChannel = source->alphaChannel;
  // Set after info has been copied, since that assignment replaces viewOwner with the source's own
  // value.
  info.viewOwner = source;
}

// Valid once the header has its palette count and image size, which is why Allocate fills those in
// before it asks for the block size.
std::size_t RasterImage::DibSize() const {
  return kBitmapInfoHeaderSize + std::size_t{PaletteBytes()} + header.biSizeImage;
}

BYTE* RasterImage::PixelBits() const {
  return dib ? dib + kBitmapInfoHeaderSize + PaletteBytes() : nullptr;
}

// ---- resolution

namespace {
constexpr double kInchesPerMetre = 39.37007874015748;
}

// Adding a half before floor rounds to the nearest whole value, so 2835 pixels per metre gives
// 72.009 and comes back as 72 dpi.
LONG DpiFromPixelsPerMetre(LONG pixelsPerMetre) {
  return static_cast<LONG>(std::floor(pixelsPerMetre * 0.0254 + 0.5));
}

namespace {
// Resolutions from files can be anything; the header keeps what fits.
LONG PixelsPerMetre(LONG dpi) {
  // The clamp comes before the cast because converting an out-of-range double to an integer is
  // undefined. It takes effect above roughly 54.5 million dpi.
  return static_cast<LONG>(std::clamp(std::floor(dpi * kInchesPerMetre + 0.5),
                                      double{std::numeric_limits<LONG>::min()},
                                      double{std::numeric_limits<LONG>::max()}));
}
}  // namespace

void RasterImage::SetDpiX(LONG dpi) {
  info.dpiX = dpi;
  header.biXPelsPerMeter = PixelsPerMetre(dpi);
}

void RasterImage::SetDpiY(LONG dpi) {
  info.dpiY = dpi;
  header.biYPelsPerMeter = PixelsPerMetre(dpi);
}

// ---- palette

RGBQUAD* RasterImage::PaletteData() const {
  return HasPalette() ? reinterpret_cast<RGBQUAD*>(dib + kBitmapInfoHeaderSize) : nullptr;
}

// An index past the palette gives an all-zero quad, the same as a genuine black entry.
// GetPaletteRgb reports the difference through its result.
RGBQUAD RasterImage::GetPaletteEntry(BYTE index) const {
  if (!HasPalette() || index >= header.biClrUsed) return RGBQUAD{};
  return PaletteData()[index];
}

void RasterImage::SetPaletteEntry(BYTE index, BYTE red, BYTE green, BYTE blue, BYTE alpha) {
  SetPaletteEntry(index, RGBQUAD{blue, green, red, alpha});
}

void RasterImage::SetPaletteEntry(BYTE index, RGBQUAD quad) {
  if (HasPalette() && index < header.biClrUsed) PaletteData()[index] = quad;
}

bool RasterImage::GetPaletteRgb(BYTE index, BYTE& red, BYTE& green, BYTE& blue) const {
  if (!HasPalette() || index >= header.biClrUsed) return false;
  const RGBQUAD& q = PaletteData()[index];
  red = q.rgbRed;
  green = q.rgbGreen;
  blue = q.rgbBlue;
  return true;
}

// A missing green table falls back to red and a missing blue one to green, so a single table
// yields greys. The reserved byte of each entry is left as it was.
void RasterImage::SetPaletteFromChannels(DWORD count, const BYTE* red, const BYTE* green,
                                         const BYTE* blue) {
  if (!HasPalette() || !red) return;
  if (!green) green = red;
  if (!blue) blue = green;
  RGBQUAD* pal = PaletteData();
  for (DWORD i = 0; i < count && i < header.biClrUsed; ++i) {
    pal[i].rgbRed = red[i];
    pal[i].rgbGreen = green[i];
    pal[i].rgbBlue = blue[i];
  }
}

void RasterImage::SetPaletteFromTriples(const BYTE* rgb, DWORD count) {
  if (!HasPalette() || !rgb) return;
  RGBQUAD* pal = PaletteData();
  for (DWORD i = 0; i < count && i < header.biClrUsed; ++i) {
    pal[i].rgbRed = rgb[3 * i];
    pal[i].rgbGreen = rgb[3 * i + 1];
    pal[i].rgbBlue = rgb[3 * i + 2];
  }
}

void RasterImage::SetPaletteFromQuads(const RGBQUAD* quads, DWORD count) {
  if (!HasPalette() || !quads) return;
  // The copy is limited to the palette's real size, so a count of 256 on a 16-entry palette copies
  // 64 bytes. CopyFrom relies on this and passes 256 at any depth.
  std::size_t n = std::min<std::size_t>(std::size_t{count} * 4, PaletteBytes());
  std::memcpy(PaletteData(), quads, n);
}

void RasterImage::SetGreyPalette() {
  if (!HasPalette()) return;
  DWORD entries = header.biClrUsed;
  // Allocate makes palettes of 2, 16 or 256 entries, giving steps of 255, 17 and 1, so the last
  // entry is exactly 255. A palette of one entry would divide by zero.
  DWORD step = 255 / (entries - 1);
  RGBQUAD* pal = PaletteData();
  for (DWORD i = 0; i < entries; ++i) {
    BYTE v = static_cast<BYTE>(i * step);
    pal[i].rgbBlue = pal[i].rgbGreen = pal[i].rgbRed = v;
  }
}

// True only when each entry equals its own index, so that an index can be used directly as a grey
// level. The 16-entry ramp from SetGreyPalette fails, since its entry 1 is 17.
bool RasterImage::HasGreyPalette() const {
  if (!HasPalette()) return false;
  const RGBQUAD* pal = PaletteData();
  for (DWORD i = 0; i < header.biClrUsed; ++i)
    if (pal[i].rgbBlue != i || pal[i].rgbGreen != i || pal[i].rgbRed != i) return false;
  return true;
}

bool RasterImage::PaletteHasAlpha() const {
  if (!HasPalette()) return false;
  const RGBQUAD* pal = PaletteData();
  for (DWORD i = 0; i < header.biClrUsed; ++i)
    if (pal[i].rgbReserved) return true;
  return false;
}

// Searches the whole palette for the smallest squared distance in red, green and blue, ignoring
// the reserved byte. Among equally near entries the lowest index wins.
BYTE RasterImage::NearestPaletteIndex(RGBQUAD quad) const {
  if (!HasPalette()) return 0;
  const RGBQUAD* pal = PaletteData();
  // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry is
  // always accepted.
  long best = 200000;
  BYTE answer = 0;
  for (DWORD i = 0; i < header.biClrUsed; ++i) {
    long dr = long{pal[i].rgbRed} - quad.rgbRed;
    long dg = long{pal[i].rgbGreen} - quad.rgbGreen;
    long db = long{pal[i].rgbBlue} - quad.rgbBlue;
    long d = dr * dr + dg * dg + db * db;
    if (d == 0) return static_cast<BYTE>(i);
    if (d < best) {
      best = d;
      answer = static_cast<BYTE>(i);
    }
  }
  return answer;
}

// Exchanges two entries and renumbers the pixels that use them, so the picture looks the same
// afterwards.
void RasterImage::SwapPaletteIndexes(BYTE a, BYTE b) {
  if (!HasPalette() || a >= header.biClrUsed || b >= header.biClrUsed) return;
  RGBQUAD* pal = PaletteData();
  std::swap(pal[a], pal[b]);
  for (LONG y = 0; y < Height(); ++y)
    for (LONG x = 0; x < Width(); ++x) {
      BYTE v = PixelIndexAt(x, y);
      if (v == a)
        SetPixelIndexAt(x, y, b);
      else if (v == b)
        SetPixelIndexAt(x, y, a);
    }
}

// For palette pictures the entry at transparentIndex decides, and an index outside the palette
// gives zeros. With an index of -1, or at 24 bits, the separately stored colour is used.
RGBQUAD RasterImage::TransparentColor() const {
  LONG index = info.transparentIndex;
  if (header.biBitCount < 24 && index != -1)
    return index >= 0 && index < 256 ? GetPaletteEntry(static_cast<BYTE>(index)) : RGBQUAD{};
  return info.transparentColor;
}

// ---- pixels

bool RasterImage::ContainsPixel(LONG x, LONG y) const {
  return x >= 0 && y >= 0 && x < header.biWidth && y < header.biHeight;
}

BYTE RasterImage::PixelIndexAt(LONG x, LONG y) const {
  if (!HasPalette()) return 0;
  // Outside the picture the transparent index is returned, or 0 if none is set, so a caller can
  // sample past the edges without its own test.
  if (!ContainsPixel(x, y))
    return info.transparentIndex != -1 ? static_cast<BYTE>(info.transparentIndex) : 0;
  const BYTE* row = Row(y);
  switch (header.biBitCount) {
    case 8: return row[x];
    // The left pixel of a pair is in the high half of the byte: x = 5 reads the low half of byte
    // 2.
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    // The leftmost pixel is the top bit: x = 10 is in byte 1 and is shifted down by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    default: return 0;
  }
}

void RasterImage::SetPixelIndexAt(LONG x, LONG y, BYTE index) {
  if (!HasPalette() || !ContainsPixel(x, y)) return;
  BYTE* row = Row(y);
  switch (header.biBitCount) {
    case 8: row[x] = index; break;
    case 4: {
      BYTE& b = row[x >> 1];
      // Only one half of the byte is replaced, so the neighbouring pixel survives. Index bits
      // above the fourth are dropped.
      b = (x & 1) ? (b & 0xF0) | (index & 0x0F) : (b & 0x0F) | ((index & 0x0F) << 4);
      break;
    }
    case 1: {
      BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
      BYTE& b = row[x >> 3];
      b = (index & 1) ? (b | mask) : (b & ~mask);
      break;
    }
    default: break;
  }
}

RGBQUAD RasterImage::PixelColorAt(LONG x, LONG y) const {
  if (!dib || !ContainsPixel(x, y)) return TransparentColor();
  if (HasPalette()) return GetPaletteEntry(PixelIndexAt(x, y));
  const BYTE* p = Row(y) + 3 * static_cast<std::size_t>(x);
  // 24-bit pixels have no fourth byte, so the reserved value is taken from the transparent colour.
  return RGBQUAD{p[0], p[1], p[2], info.transparentColor.rgbReserved};
}

void RasterImage::SetPixelColorAt(LONG x, LONG y, RGBQUAD quad) {
  if (!dib || !ContainsPixel(x, y)) return;
  if (HasPalette()) {
    // On a palette picture the colour is replaced by its nearest entry, at the cost of a palette
    // search for each call. The palette itself is not changed.
    SetPixelIndexAt(x, y, NearestPaletteIndex(quad));
    return;
  }
  BYTE* p = Row(y) + 3 * static_cast<std::size_t>(x);
  p[0] = quad.rgbBlue;
  p[1] = quad.rgbGreen;
  p[2] = quad.rgbRed;
}

void RasterImage::SetPixelColorAt(LONG x, LONG y, COLORREF color) {
  SetPixelColorAt(x, y, SwapRedBlue(color));
}

void RasterImage::SwapRedBlue(BYTE* buffer, std::size_t length) const {
  if (!buffer || header.biBitCount != 24) return;
  // Length is in bytes and is capped at one row, so a whole picture has to be passed row by row.
  // An incomplete triple at the end is left alone.
  std::size_t n = std::min<std::size_t>(length, info.stride);
  for (std::size_t i = 0; i + 3 <= n; i += 3) std::swap(buffer[i], buffer[i + 2]);
}

RGBQUAD RasterImage::SwapRedBlue(COLORREF color) {
  return RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0};
}

bool RasterImage::StoresInvertedBits() const {
  if (BitCount() != 1) return false;
  const RGBQUAD e0 = GetPaletteEntry(0), e1 = GetPaletteEntry(1);
  // CompareLuminance expects blue, green, red order, hence the arrays. Entries of equal luminance
  // count as not inverted.
  const BYTE p0[3] = {e0.rgbBlue, e0.rgbGreen, e0.rgbRed}, p1[3] = {e1.rgbBlue, e1.rgbGreen, e1.rgbRed};
  return CompareLuminance(p0, p1) > 0;
}

int RasterImage::CompareLuminance(const BYTE* p, const BYTE* q) {
  // The weights add up to 100 and the division drops the fraction, so colours that differ slightly
  // can compare equal: a blue of 1 gives 11 / 100 = 0, the same as black.
  auto luminance = [](const BYTE* c) { return (11 * c[0] + 59 * c[1] + 30 * c[2]) / 100; };
  int a = luminance(p), b = luminance(q);
  return a > b ? 1 : a < b ? -1 : 0;
}

// ---- alpha channel and selection mask

bool RasterImage::CreateAlphaChannel() {
  DeleteAlphaChannel();
  if (!dib) return false;
  alphaChannel = static_cast<BYTE*>(std::calloc(1, PixelCount()));
  if (!alphaChannel) return false;
  // Only 24-bit pictures change colour type with alpha; DeleteAlphaChannel sets it back to 2.
  if (header.biBitCount == 24) info.colorType = 4;
  return true;
}

void RasterImage::DeleteAlphaChannel() {
  if (alphaChannel) {
    if (!IsView()) std::free(alphaChannel);
    alphaChannel = nullptr;
  }
  if (header.biBitCount == 24) info.colorType = 2;
}

void RasterImage::FillAlpha(BYTE value) {
  if (alphaChannel) std::memset(alphaChannel, value, PixelCount());
}

void RasterImage::SetAlphaAt(LONG x, LONG y, BYTE value) {
  if (alphaChannel && ContainsPixel(x, y))
    alphaChannel[static_cast<std::size_t>(y) * header.biWidth + x] = value;
}

BYTE RasterImage::AlphaAt(LONG x, LONG y) const {
  if (!alphaChannel || !ContainsPixel(x, y)) return 0;
  return alphaChannel[static_cast<std::size_t>(y) * header.biWidth + x];
}

// The reversed rows are built in a second buffer, so if memory runs out the old channel is still
// intact. The pixel rows are not touched and must be flipped separately to stay in step.
bool RasterImage::FlipAlphaChannel() {
  if (!alphaChannel || !dib) return false;
  std::size_t width = header.biWidth, height = header.biHeight;
  BYTE* flipped = static_cast<BYTE*>(std::malloc(width * height));
  if (!flipped) return false;
  for (std::size_t y = 0; y < height; ++y)
    std::memcpy(flipped + y * width, alphaChannel + (height - 1 - y) * width, width);
  std::free(alphaChannel);
  alphaChannel = flipped;
  return true;
}

bool RasterImage::MirrorAlphaChannel() {
  if (!alphaChannel || !dib) return false;
  std::size_t width = header.biWidth, height = header.biHeight;
  BYTE* mirrored = static_cast<BYTE*>(std::malloc(width * height));
  if (!mirrored) return false;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      mirrored[y * width + x] = alphaChannel[y * width + width - 1 - x];
  std::free(alphaChannel);
  alphaChannel = mirrored;
  return true;
}

void RasterImage::DeleteSelectionMask() {
  if (selectionMask) {
    if (!IsView()) std::free(selectionMask);
    selectionMask = nullptr;
  }
  // The box is left inside out, with left at the width and right at 0, so it encloses no pixel.
  // Rows count from the bottom, so top at 0 and bottom at the height are reversed as well.
  info.selectionLeft = header.biWidth;
  info.selectionTop = 0;
  info.selectionRight = 0;
  info.selectionBottom = header.biHeight;
}

// ---- row conversions

namespace {

// Rounds three bytes a pixel up to a multiple of 4: a width of 5 gives 15 + 3 = 18, masked to 16.
// Callers run SaneSize first, as a negative width would turn into a huge number.
std::size_t Stride24(LONG width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

bool SaneSize(LONG width, LONG height) {
  return width > 0 && height > 0 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels;
}

// One colour field of a packed pixel, brought to 8 bits the way the bitmap
// format's 5-5-5 and 5-6-5 layouts are widened: by shifting up.
struct ChannelField {
  int low = 0;
  int width = 0;
  DWORD mask = 0;
  // The shift is the position of the lowest set bit and the width is the number of set bits, so
  // the mask's bits must adjoin. For 0x07E0 that is a shift of 5 and a width of 6.
  explicit ChannelField(DWORD m) : mask(m) {
    if (m) {
      low = std::countr_zero(m);
      width = std::popcount(m);
    }
  }
  BYTE Extract(DWORD pixel) const {
    if (!mask) return 0;
    DWORD v = (pixel & mask) >> low;
    // Narrow fields are shifted up without filling the low bits, so a full 5-bit field gives 31 <<
    // 3 = 248 rather than 255. Wider fields lose their low bits.
    return static_cast<BYTE>(width < 8 ? v << (8 - width) : v >> (width - 8));
  }
};

}  // namespace

// Source rows are padded to 4 bytes while the result is packed tightly at width * 4. The fourth
// byte is set to 0. The caller releases the result with free.
BYTE* RasterImage::Expand24To32(const BYTE* bits, LONG width, LONG height) {
  if (!bits || !SaneSize(width, height)) return nullptr;
  std::size_t w = width, h = height, stride = Stride24(width);
  BYTE* out = static_cast<BYTE*>(std::malloc(w * h * 4));
  if (!out) return nullptr;
  for (std::size_t y = 0; y < h; ++y) {
    const BYTE* src = bits + y * stride;
    BYTE* dst = out + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      dst[4 * x] = src[3 * x];
      dst[4 * x + 1] = src[3 * x + 1];
      dst[4 * x + 2] = src[3 * x + 2];
      dst[4 * x + 3] = 0;
    }
  }
  return out;
}

BYTE* RasterImage::Pack32To24(const BYTE* bits, LONG width, LONG height) {
  if (!bits || !SaneSize(width, height)) return nullptr;
  std::size_t w = width, h = height, stride = Stride24(width);
  // Zeroed memory gives the padding at the end of each row a defined value, as the loop writes
  // only the pixels. The source's fourth byte is dropped, and the caller frees the result.
  BYTE* out = static_cast<BYTE*>(std::calloc(1, stride * h));
  if (!out) return nullptr;
  for (std::size_t y = 0; y < h; ++y) {
    const BYTE* src = bits + y * w * 4;
    BYTE* dst = out + y * stride;
    for (std::size_t x = 0; x < w; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  return out;
}

// Fills the rows of an already allocated 24-bit picture from 16- or 32-bit pixels. The source must
// hold a full padded row for every row of the picture, bottom row first, since its length can't be
// checked here.
void RasterImage::ConvertBitfieldsTo24(const BYTE* source, DWORD redMask, DWORD greenMask,
                                       DWORD blueMask, WORD bitsPerPixel) {
  if (!dib || !source || header.biBitCount != 24) return;
  if (bitsPerPixel != 16 && bitsPerPixel != 32) return;
  if (bitsPerPixel == 16) {
    // Mask bits above 16 can't match a 16-bit pixel but would distort the field width that
    // ChannelField counts.
    redMask &= 0xFFFF;
    greenMask &= 0xFFFF;
    blueMask &= 0xFFFF;
  } else if (!redMask && !greenMask && !blueMask) {
    // Only 32-bit data gets these default masks. At 16 bits three empty masks give a black
    // picture.
    redMask = 0x00FF0000;
    greenMask = 0x0000FF00;
    blueMask = 0x000000FF;
  }
  const ChannelField red(redMask), green(greenMask), blue(blueMask);
  std::size_t width = header.biWidth;
  std::size_t bytesPerPixel = bitsPerPixel / 8;
  std::size_t sourceStride =
      bitsPerPixel == 16 ? (width + 1) / 2 * 4 : width * 4;
  // Last row and last pixel first: the source may lie at the start of this
  // image's own pixel rows.
  for (LONG y = header.biHeight - 1; y >= 0; --y) {
    const BYTE* src = source + static_cast<std::size_t>(y) * sourceStride;
    BYTE* dst = Row(y);
    // With a 16-bit source at the start of the same rows, pixel x is read at byte 2x and written
    // at 3x, so going backwards overwrites only source pixels already read. 32-bit pixels shrink
    // instead of growing, so this order doesn't protect them and they need a separate buffer.
    for (std::size_t x = width; x-- > 0;) {
      const BYTE* p = src + x * bytesPerPixel;
      DWORD v = bitsPerPixel == 16 ? GetLE16(p) : GetLE32(p);
      dst[3 * x] = blue.Extract(v);
      dst[3 * x + 1] = green.Extract(v);
      dst[3 * x + 2] = red.Extract(v);
    }
  }
}
