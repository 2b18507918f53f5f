/*
 * Moves pictures between packed DIB rows and the 32-bit pixel surfaces used for drawing. Painting
 * decodes just the rows it needs into a temporary surface, wraps that as a blit source and hands
 * it to StretchSurface. Reading goes the other way and encodes a bitmap's surface row by row into
 * the caller's buffer. Formats are parsed by ReadDibFormat, so an unsupported layout is refused
 * before pixels are touched.
 */
#include "platform/gdi/dib.h"

#include <algorithm>

#include "platform/gdi/blit.h"
#include "platform/gdi/dib_rows.h"
#include "platform/gdi/raster.h"

namespace {

// Keeps only a pointer, so the surface must outlive the returned source.
BlitSource DibSource(const PixelSurface& surface) {
  BlitSource s;
  s.surface = &surface;
  s.keyOnBackground = false;
  return s;
}

// Fills 2, 16 or 256 entries, so the caller needs that much room behind its header.
void WriteFixedPalette(RGBQUAD* palette, int bits) {
  // RGBQUAD stores blue first, hence the reversed order.
  auto put = [&](int i, BYTE r, BYTE g, BYTE b) { palette[i] = RGBQUAD{b, g, r, 0}; };
  if (bits == 1) {
    put(0, 0, 0, 0);
    put(1, 255, 255, 255);
    return;
  }
  if (bits == 4) {
    static const BYTE vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) put(i, vga[i][0], vga[i][1], vga[i][2]);
    return;
  }
  // 8 bits: a 6 x 6 x 6 colour cube, then 40 greys.
  int i = 0;
  // The index is 36r + 6g + b: pure red (5, 0, 0) lands at 180, and the cube ends at 215.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) put(i++, BYTE(r * 51), BYTE(g * 51), BYTE(b * 51));
  for (int k = 0; k < 40; ++k) {
    // Adding 19 rounds to nearest: k = 1 gives 274 / 39 = 7, k = 39 gives 255.
    BYTE v = static_cast<BYTE>((k * 255 + 19) / 39);
    put(i++, v, v, v);
  }
}

}  // namespace

// The pointer handed out aims into dibBits, so that vector must not be resized while the bitmap
// lives.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, void*, DWORD) {
  if (bits) *bits = nullptr;
  if (!bmi || (bmi->bmiHeader.biBitCount != 24 && bmi->bmiHeader.biBitCount != 32)) return nullptr;
  std::optional<DibFormat> f = ReadDibFormat(bmi, usage);
  if (!f) return nullptr;
  auto* bitmap = new Bitmap(f->width, f->height, false);
  bitmap->dibSection = true;
  bitmap->dibHeader = bmi->bmiHeader;
  // Only the plain header is kept, whatever longer size the caller passed; the sign of biHeight
  // stays and still tells the row order.
  bitmap->dibHeader.biSize = kBitmapInfoHeaderSize;
  bitmap->dibHeader.biSizeImage = static_cast<DWORD>(f->stride * f->height);
  bitmap->dibBits.assign(f->stride * f->height, 0);
  if (bits) *bits = bitmap->dibBits.data();
  return bitmap;
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* bmi,
                  UINT usage, DWORD rop) {
  std::optional<DibFormat> f = ReadDibFormat(bmi, usage);
  if (!hdc || !bits || !f) return 0;
  // The source rows counted from the picture's top (a bottom-up DIB counts
  // them from its bottom), mirroring kept apart; only those rows are decoded.
  bool mirrored = sourceHeight < 0;
  int h = std::abs(sourceHeight);
  int start = mirrored ? ySource - h : ySource;
  // For a bottom-up picture of 100 rows, ySource 10 and h 20 give top = 70, so rows 70 to 89 are
  // decoded.
  int top = f->topDown ? start : f->height - start - h;
  // The lower bound of last is first, so a source wholly outside the picture yields zero rows, not
  // a negative count.
  int first = std::clamp(top, 0, f->height), last = std::clamp(top + h, first, f->height);
  PixelSurface rows(f->width, last - first);
  for (int r = first; r < last; ++r) DecodeDibRow(*f, DibRow(*f, bits, r), rows.row(r - first));
  BlitSource source = DibSource(rows);
  // Relative to the buffer, and negative where the source starts above the picture. Mirrored
  // sources start at their far edge and run back through the negative sourceHeight.
  int ys = top - first + (mirrored ? h : 0);
  if (!StretchSurface(hdc, x, y, width, height, &source, xSource, ys, sourceWidth, sourceHeight, rop))
    return 0;
  return h;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSource, int ySource,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  std::optional<DibFormat> f = ReadDibFormat(bmi, usage);
  // Rejecting a startScan past the end here keeps the unsigned subtraction below from wrapping.
  if (!hdc || !bits || !f || startScan >= static_cast<UINT>(f->height)) return 0;
  int count = static_cast<int>(std::min<UINT>(lines, f->height - startScan));
  int start = static_cast<int>(startScan);
  int h = static_cast<int>(height), w = static_cast<int>(width);
  // Band and source rectangle as rows counted from the picture's top.
  int bandTop = f->topDown ? start : f->height - start - count;
  int sourceTop = f->topDown ? ySource : f->height - ySource - h;
  int top = std::max(sourceTop, bandTop);
  int bottom = std::min(sourceTop + h, bandTop + count);
  // A band that misses the source rectangle still counts as handled.
  if (bottom <= top) return count;
  // Bottom-up bands lie in the buffer as the picture's last rows would.
  PixelSurface band(f->width, bottom - top);
  for (int r = top; r < bottom; ++r) {
    // bits starts at the band's first scan, not the picture's. In the band above, row 99 is stored
    // first and row 60 is stored at 39.
    std::size_t stored = f->topDown ? static_cast<std::size_t>(r - bandTop)
                                    : static_cast<std::size_t>(bandTop + count - 1 - r);
    DecodeDibRow(*f, static_cast<const BYTE*>(bits) + stored * f->stride, band.row(r - top));
  }
  BlitSource source = DibSource(band);
  // The target moves down by the source rows above this band, so successive bands join into one
  // picture.
  StretchSurface(hdc, x, y + (top - sourceTop), w, bottom - top, &source, xSource, 0, w, bottom - top,
                 SRCCOPY);
  return count;
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage) {
  if (!bitmap || !bmi || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  // A format query: only the header is filled in, and the positive height describes bottom-up
  // rows.
  if (h.biBitCount == 0) {
    h.biWidth = bitmap->surface.width;
    h.biHeight = bitmap->surface.height;
    h.biPlanes = 1;
    h.biBitCount = bitmap->dibSection ? bitmap->dibHeader.biBitCount : (bitmap->monochrome ? 1 : 32);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(h.biWidth, h.biBitCount) * h.biHeight);
    return 1;
  }
  if (h.biBitCount <= 8) {
    // Zero makes ReadDibFormat take the full palette, which must already be written because it is
    // copied into the format there.
    h.biClrUsed = 0;
    WriteFixedPalette(DibPalette(bmi), h.biBitCount);
  }
  std::optional<DibFormat> f = ReadDibFormat(bmi, usage);
  if (!f) return 0;
  h.biSizeImage = static_cast<DWORD>(f->stride * f->height);
  if (!bits) return f->height;
  // The caller may have written through its bits pointer, so the surface is brought up to date
  // before it is read.
  if (bitmap->dibSection) ImportDibSection(*bitmap);
  const PixelSurface& s = bitmap->surface;
  int copied = 0;
  for (UINT scan = startScan; scan < startScan + lines && scan < static_cast<UINT>(f->height); ++scan) {
    int y = f->topDown ? static_cast<int>(scan) : f->height - 1 - static_cast<int>(scan);
    BYTE* row = static_cast<BYTE*>(bits) + static_cast<std::size_t>(scan - startScan) * f->stride;
    // Clears the padding too, so no stale bytes remain at the row's end.
    std::fill(row, row + f->stride, 0);
    // The requested size may exceed the bitmap; pixels beyond it are stored as black.
    const int inside = y < s.height ? std::min(f->width, s.width) : 0;
    if (inside > 0) EncodeDibRow(*f, s.row(y), row, 0, inside);
    for (int x = inside; x < f->width; ++x) PutDibPixel(*f, row, x, 0xFF000000u);
    ++copied;
  }
  return copied;
}
