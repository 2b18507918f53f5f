// Putting a picture on a screen: stretched or colour-keyed painting onto a
// device context, alpha blending into a 24-bit surface or through a DIB
// section over a background, with the scaled copy those two share.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/raster_image.h"
#include "platform/gdi/gdi.h"

namespace {

// Bytes in one 24-bit row, rounded up to the four-byte boundary that DIB rows end on: 5 pixels
// take 15 bytes, and (15 + 3) & ~3 gives 16.
std::size_t Stride24(LONG width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

// A BITMAPINFO with the picture's palette after its header, as the drawing
// calls take it.
class DibHeader {
 public:
  // The storage is counted in DWORDs so that the header is aligned. Without colours it comes to 40
  // / 4 + 1 = 11 words, the 44 bytes of a BITMAPINFO with its one built-in entry; 256 colours take
  // 267 words.
  DibHeader(const BITMAPINFOHEADER& header, const RGBQUAD* palette)
      : words_((sizeof(BITMAPINFOHEADER) + 4 * std::size_t{header.biClrUsed}) / 4 + 1) {
    BITMAPINFO* info = get();
    info->bmiHeader = header;
    if (palette && header.biClrUsed) std::memcpy(info->bmiColors, palette, 4 * std::size_t{header.biClrUsed});
  }
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(words_.data()); }

 private:
  std::vector<DWORD> words_;
};

// Which input samples make one output sample, with their weights.
struct ScaleContributions {
  int first = 0;
  int last = -1;
  std::vector<float> weights;  // one per input from first to last
};

// Builds a triangle filter for one axis. Enlarging reaches one input to either side; shrinking
// widens the reach to 1 / scale so that no input is passed over. For 4 inputs and 2 outputs the
// scale is 0.5 and the reach 2, so output 1 is centred on input 2 and takes inputs 1, 2 and 3 with
// 0.25, 0.5 and 0.25.
std::vector<ScaleContributions> MakeContributions(int outputs, int inputs) {
  const float scale = static_cast<float>(outputs) / static_cast<float>(inputs);
  const float support = scale < 1 ? 1 / scale : 1;
  const float factor = scale < 1 ? scale : 1;
  const int window = 2 * static_cast<int>(std::ceil(support)) + 1;
  std::vector<ScaleContributions> all(static_cast<std::size_t>(outputs));
  for (int i = 0; i < outputs; ++i) {
    ScaleContributions& c = all[static_cast<std::size_t>(i)];
    const float centre = static_cast<float>(i) * (1 / scale);
    c.first = std::max(0, static_cast<int>(std::floor(centre - support)));
    c.last = std::min(inputs - 1, static_cast<int>(std::ceil(centre + support)));
    // Rounding both ends outwards can give one input too many. At twice the size, output 3 has
    // centre 1.5 and range 0 to 3, four inputs where the window holds three; input 0 is 1.5 away,
    // beyond the reach, and goes without loss.
    if (c.last - c.first + 1 > window) {
      if (c.first < inputs)
        ++c.first;
      else
        --c.last;
    }
    float sum = 0;
    for (int v = c.first; v <= c.last; ++v) {
      float distance = std::fabs((centre - static_cast<float>(v)) * factor);
      float weight = distance < 1 ? factor * (1 - distance) : 0;
      c.weights.push_back(weight);
      sum += weight;
    }
    // Inputs cut off at the picture's edge would darken the border, so the weights are brought
    // back to a sum of 1. A sum of zero can't be divided by and is left alone.
    if (sum > 0)
      for (float& w : c.weights) w /= sum;
  }
  return all;
}

BYTE ToByte(float value) { return static_cast<BYTE>(std::clamp(std::nearbyint(value), 0.0f, 255.0f)); }

// Shifts by 8 in place of dividing by 255, so 255 over 0 at alpha 255 gives 254; the callers
// therefore copy opaque pixels directly. 200 over 100 at alpha 128 gives 38300 >> 8 = 149.
BYTE Blend(BYTE colour, BYTE under, int alpha) {
  return static_cast<BYTE>((colour * alpha + under * (255 - alpha)) >> 8);
}

}  // namespace

void ScaleBuffer32(const BYTE* source, LONG sourceWidth, LONG sourceHeight, BYTE* target, LONG targetWidth,
                   LONG targetHeight) {
  ScaleBuffer32(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                RECT{0, 0, targetWidth, targetHeight});
}

// Scales in two passes, down the rows and then along the columns, over four-byte pixels without
// row padding. The window is given in coordinates of the full target size, so a part comes out as
// it would in the whole, but target receives the window alone, packed at the window's width.
void ScaleBuffer32(const BYTE* source, LONG sourceWidth, LONG sourceHeight, BYTE* target, LONG targetWidth,
                   LONG targetHeight, const RECT& window) {
  if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
  if (window.left < 0 || window.top < 0 || window.right > targetWidth || window.bottom > targetHeight ||
      window.left >= window.right || window.top >= window.bottom)
    return;
  const LONG windowWidth = window.right - window.left;
  // Equal sizes copy the fourth byte along, while the scaling path below sets it to 0.
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    for (LONG y = window.top; y < window.bottom; ++y)
      std::memcpy(target + std::size_t(y - window.top) * windowWidth * 4,
                  source + (std::size_t(y) * sourceWidth + window.left) * 4, std::size_t(windowWidth) * 4);
    return;
  }
  const auto rows = MakeContributions(targetHeight, sourceHeight);
  const auto columns = MakeContributions(targetWidth, sourceWidth);
  // One line of the vertical pass at the source's full width, kept as floats so that rounding
  // happens once, at the final pixel.
  std::vector<float> column(std::size_t(sourceWidth) * 3);
  for (LONG y = window.top; y < window.bottom; ++y) {
    const ScaleContributions& r = rows[std::size_t(y)];
    std::fill(column.begin(), column.end(), 0.0f);
    for (int v = r.first; v <= r.last; ++v) {
      const float w = r.weights[std::size_t(v - r.first)];
      const BYTE* in = source + std::size_t(v) * sourceWidth * 4;
      for (LONG x = 0; x < sourceWidth; ++x)
        for (int c = 0; c < 3; ++c) column[3 * std::size_t(x) + c] += w * in[4 * std::size_t(x) + c];
    }
    BYTE* out = target + std::size_t(y - window.top) * windowWidth * 4;
    for (LONG x = window.left; x < window.right; ++x) {
      const ScaleContributions& k = columns[std::size_t(x)];
      float sum[3] = {0, 0, 0};
      for (int v = k.first; v <= k.last; ++v) {
        const float w = k.weights[std::size_t(v - k.first)];
        for (int c = 0; c < 3; ++c) sum[c] += w * column[3 * std::size_t(v) + c];
      }
      BYTE* pixel = out + 4 * std::size_t(x - window.left);
      for (int c = 0; c < 3; ++c) pixel[c] = ToByte(sum[c]);
      pixel[3] = 0;
    }
  }
}

// A negative width or height stands for the picture's own, and zero is refused. With a transparent
// colour set, pixels of that colour leave the destination as it was.
bool RasterImage::PaintToDC(HDC hdc, LONG x, LONG y, LONG width, LONG height) {
  if (!dib || !hdc || width == 0 || height == 0 || !info.paintingEnabled) return false;
  if (width < 0) width = Width();
  if (height < 0) height = Height();
  DibHeader bmi(header, PaletteData());
  if (info.transparentIndex == -1) {
    SetStretchBltMode(hdc, COLORONCOLOR);
    StretchDIBits(hdc, x, y, width, height, 0, 0, Width(), Height(), info.pixels, bmi.get(), DIB_RGB_COLORS,
                  SRCCOPY);
    return true;
  }
  const RECT area{x, y, x + width, y + height};
  if (!RectVisible(hdc, &area)) return true;

  // The picture 1:1 in a colour bitmap, a mask that is 1 at the key colour,
  // then invert, mask, invert: key pixels keep the destination.
  HDC colourDC = CreateCompatibleDC(hdc);
  HDC maskDC = CreateCompatibleDC(hdc);
  HBITMAP colour = CreateCompatibleBitmap(hdc, Width(), Height());
  HBITMAP mask = CreateBitmap(Width(), Height(), 1, 1, nullptr);
  HGDIOBJ oldColour = SelectObject(colourDC, colour);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  SetStretchBltMode(colourDC, COLORONCOLOR);
  StretchDIBits(colourDC, 0, 0, Width(), Height(), 0, 0, Width(), Height(), info.pixels, bmi.get(),
                DIB_RGB_COLORS, SRCCOPY);
  const RGBQUAD key = TransparentColor();
  // Copying colour to monochrome turns pixels of the source context's background colour into 1 and
  // the rest into 0, so the key must be set before the mask is made.
  SetBkColor(colourDC, RGB(key.rgbRed, key.rgbGreen, key.rgbBlue));
  BitBlt(maskDC, 0, 0, Width(), Height(), colourDC, 0, 0, SRCCOPY);
  // With destination D and picture S this gives D ^ S. The mask keeps that at key pixels and
  // clears the others, and the second S then makes D ^ S ^ S = D and 0 ^ S = S. The mask's 1 and 0
  // are drawn in hdc's background and text colours, white and black by default.
  StretchBlt(hdc, x, y, width, height, colourDC, 0, 0, Width(), Height(), SRCINVERT);
  StretchBlt(hdc, x, y, width, height, maskDC, 0, 0, Width(), Height(), SRCAND);
  StretchBlt(hdc, x, y, width, height, colourDC, 0, 0, Width(), Height(), SRCINVERT);
  // The bitmaps are taken out of their contexts first, because GDI doesn't delete one that is
  // still selected.
  SelectObject(colourDC, oldColour);
  SelectObject(maskDC, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDC);
  DeleteDC(colourDC);
  DeleteObject(colour);
  return true;
}

// Paints opaquely, without regard to the transparent colour or paintingEnabled. The sizes are
// handed on unchanged, so a negative one doesn't mean the picture's own size here.
bool RasterImage::StretchToDC(HDC hdc, LONG x, LONG y, LONG width, LONG height) {
  if (!dib || !hdc) return false;
  DibHeader bmi(header, PaletteData());
  SetStretchBltMode(hdc, COLORONCOLOR);
  StretchDIBits(hdc, x, y, width, height, 0, 0, Width(), Height(), info.pixels, bmi.get(), DIB_RGB_COLORS, SRCCOPY);
  return true;
}

// The 24-bit copy of the part last painted (window: columns, and rows from
// the picture's top) at the size it was painted; the picture's own size uses
// its own rows and leaves the cache alone. Palette pictures never have one.
// Only the window is scaled, so that a huge painted size costs what shows.
bool RasterImage::UpdateScaledCache(LONG width, LONG height, const RECT& window) {
  if (HasPalette() || (width == Width() && height == Height())) return true;
  // The cache is known by size and window alone; a change of the picture's pixels isn't noticed
  // here.
  if (scaledCache && width == cachedScaleWidth && height == cachedScaleHeight &&
      EqualRect(&window, &cachedScaleWindow))
    return true;
  // The old copy goes before the new one is tried, so a failure leaves scaledCache null and the
  // next call tries again, even though the size is already stored.
  std::free(scaledCache);
  scaledCache = nullptr;
  cachedScaleWidth = width;
  cachedScaleHeight = height;
  cachedScaleWindow = window;
  const LONG windowWidth = window.right - window.left, windowHeight = window.bottom - window.top;
  // The rows are kept bottom-up, as the picture's are.
  const RECT rows{window.left, height - window.bottom, window.right, height - window.top};
  BYTE* wide = Expand24To32(info.pixels, Width(), Height());
  BYTE* scaled = wide && static_cast<std::uint64_t>(windowWidth) * windowHeight <= kMaxImagePixels
                     ? static_cast<BYTE*>(std::malloc(std::size_t(windowWidth) * windowHeight * 4))
                     : nullptr;
  if (scaled) {
    // The window has been recounted from the bottom for this call: with a height of 100, top 10
    // and bottom 30 become rows 70 to 90.
    ScaleBuffer32(wide, Width(), Height(), scaled, width, height, rows);
    scaledCache = Pack32To24(scaled, windowWidth, windowHeight);
  }
  std::free(wide);
  std::free(scaled);
  return scaledCache != nullptr;
}

// Row counts from the bottom of the painted picture. Unless that has the picture's own size, the
// pixel must lie in the window of the last successful UpdateScaledCache; with height 100 and a
// window bottom of 30, row 70 is the first cached row.
const BYTE* RasterImage::ScaledPixel(LONG row, LONG column, LONG width, LONG height) const {
  if (width == Width() && height == Height()) return Row(row) + 3 * static_cast<std::size_t>(column);
  const RECT& w = cachedScaleWindow;
  const std::size_t cacheRow = static_cast<std::size_t>(row - (height - w.bottom));
  return scaledCache + cacheRow * Stride24(w.right - w.left) + 3 * static_cast<std::size_t>(column - w.left);
}

// The pixels of the visible part of a picture painted at width x height,
// bottom display row first: write(k, i, colour, alpha) for visible row k
// (0 the lowest) and column i.
template <class Write>
void RasterImage::BlendRows(LONG width, LONG height, LONG visibleWidth, LONG visibleHeight, LONG skipX,
                            LONG skipY, BYTE opacity, bool useAlpha, Write write) const {
  const float xScale = static_cast<float>(Width()) / width;
  const float yScale = static_cast<float>(Height()) / height;
  const bool palette = HasPalette();
  for (LONG k = 0; k < visibleHeight; ++k) {
    // r counts painted rows from the top, starting at 1, and lookup is the matching picture row
    // from the bottom. A picture 10 high painted 20 high has r = 20 and lookup 0 for the lowest
    // row, and r = 1, ceil(0.5) = 1 and lookup 9 for the highest.
    const LONG r = skipY + visibleHeight - k;
    const LONG lookup = std::max<LONG>(0, Height() - static_cast<LONG>(std::ceil(r * yScale)));
    for (LONG i = 0; i < visibleWidth; ++i) {
      const LONG sx = std::min<LONG>(Width() - 1, static_cast<LONG>(std::floor((skipX + i) * xScale)));
      int alpha = alphaChannel ? AlphaAt(sx, lookup) : 255;
      // The picture's own maximum scales alpha: 255 leaves it unchanged, 127 turns 255 into 255 *
      // 128 >> 8 = 127.
      alpha = alpha * (info.alphaMax + 1) >> 8;
      RGBQUAD colour;
      if (palette) {
        colour = GetPaletteEntry(PixelIndexAt(sx, lookup));
        if (info.paletteAlpha) alpha = alpha * (colour.rgbReserved + 1) >> 8;
      } else {
        const BYTE* p = ScaledPixel(height - r, skipX + i, width, height);
        colour = RGBQUAD{p[0], p[1], p[2], 0};
      }
      // Opacity takes the place of full alpha only; a pixel at 200 keeps 200 even with opacity
      // 128. Without useAlpha both are overruled.
      if (alpha == 255) alpha = opacity;
      if (!useAlpha) alpha = 255;
      write(k, i, colour, alpha);
    }
  }
}

namespace {

// The visible part of a rectangle against a clip box whose start is 0.
struct VisiblePart {
  LONG width, height, skipX, skipY, left, top;
};

// With x = -30, width 100 and right = 50, the right edge leaves 80 and the left edge then 70 with
// skipX 30. That still counts what hangs over on the right, so maxWidth, here 50, has to be
// applied last.
VisiblePart Clip(LONG x, LONG y, LONG width, LONG height, LONG right, LONG bottom, LONG maxWidth, LONG maxHeight) {
  VisiblePart v{width, height, 0, 0, x, y};
  if (x + width > right) v.width = right - x;
  if (y + height > bottom) v.height = bottom - y;
  if (x < 0) {
    v.width = x + width;
    v.skipX = -x;
    v.left = 0;
  }
  if (y < 0) {
    v.height = y + height;
    v.skipY = -y;
    v.top = 0;
  }
  v.width = std::min(v.width, maxWidth);
  v.height = std::min(v.height, maxHeight);
  return v;
}

}  // namespace

void RasterImage::BlendOnto(const BlendSurface& surface, LONG x, LONG y, LONG width, LONG height, BYTE opacity) {
  if (!dib || !surface.bits || width <= 0 || height <= 0 || !info.paintingEnabled) return;
  if (x + width <= 0 || x >= surface.width || y + height <= 0 || y >= surface.height) return;
  const VisiblePart v = Clip(x, y, width, height, surface.width, surface.height, surface.width, surface.height);
  // The cache must be ready before BlendRows runs, as that reads its 24-bit colours through
  // ScaledPixel.
  if (v.width <= 0 || v.height <= 0 ||
      !UpdateScaledCache(width, height, RECT{v.skipX, v.skipY, v.skipX + v.width, v.skipY + v.height}))
    return;
  const std::size_t stride = Stride24(surface.width);
  const bool keyed = info.transparentIndex != -1;
  const RGBQUAD key = TransparentColor();
  BlendRows(width, height, v.width, v.height, v.skipX, v.skipY, opacity, true,
            [&](LONG k, LONG i, RGBQUAD colour, int alpha) {
              if ((keyed && SameQuad(colour, key)) || alpha == 0) return;
              // BlendRows counts from the lowest visible row, and the surface is stored bottom-up.
              // On a surface 50 high, a part 10 high at top 0 has display row 9 for k = 0, which
              // is stored row 40.
              const LONG displayRow = v.top + v.height - 1 - k;
              BYTE* p = surface.bits + static_cast<std::size_t>(surface.height - 1 - displayRow) * stride +
                        3 * static_cast<std::size_t>(v.left + i);
              const BYTE c[3] = {colour.rgbBlue, colour.rgbGreen, colour.rgbRed};
              for (int n = 0; n < 3; ++n) p[n] = alpha == 255 ? c[n] : Blend(c[n], p[n], alpha);
            });
}

void RasterImage::PaintWithAlpha(HDC destination, HDC background, LONG x, LONG y, LONG width, LONG height,
                                 BYTE opacity, LONG clipLeft, LONG clipTop, LONG clipRight, LONG clipBottom,
                                 LONG shiftX, LONG shiftY) {
  if (!dib || !destination || !background || width <= 0 || height <= 0 || !info.paintingEnabled) return;
  if (x + width <= clipLeft || x >= clipRight || y + height <= clipTop || y >= clipBottom) return;
  const VisiblePart v =
      Clip(x, y, width, height, clipRight, clipBottom, clipRight - clipLeft, clipBottom - clipTop);
  if (v.width <= 0 || v.height <= 0 ||
      !UpdateScaledCache(width, height, RECT{v.skipX, v.skipY, v.skipX + v.width, v.skipY + v.height}))
    return;

  // The background under the picture, in a 24-bit DIB section.
  BITMAPINFO sectionInfo{};
  sectionInfo.bmiHeader.biWidth = v.width;
  // A positive height makes the section bottom-up, so the k of BlendRows is its row number
  // directly.
  sectionInfo.bmiHeader.biHeight = v.height;
  sectionInfo.bmiHeader.biPlanes = 1;
  sectionInfo.bmiHeader.biBitCount = 24;
  sectionInfo.bmiHeader.biCompression = BI_RGB;
  void* sectionBits = nullptr;
  HDC memoryDC = CreateCompatibleDC(background);
  HBITMAP section = CreateDIBSection(background, &sectionInfo, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  if (!section || !sectionBits) {
    DeleteDC(memoryDC);
    return;
  }
  HGDIOBJ old = SelectObject(memoryDC, section);
  BitBlt(memoryDC, 0, 0, v.width, v.height, background, x + v.skipX, y + v.skipY, SRCCOPY);

  BYTE* bits = static_cast<BYTE*>(sectionBits);
  const std::size_t stride = Stride24(v.width);
  const bool alphaInUse = info.alphaEnabled && alphaChannel;
  const bool keepKey = IsPrinting(destination) || info.transparencyEnabled;
  const RGBQUAD key = TransparentColor();
  BlendRows(width, height, v.width, v.height, v.skipX, v.skipY, opacity, info.alphaEnabled != 0,
            [&](LONG k, LONG i, RGBQUAD colour, int alpha) {
              BYTE* p = bits + static_cast<std::size_t>(k) * stride + 3 * static_cast<std::size_t>(i);
              // Unless an alpha channel is in use, pixels of the transparent colour are left as
              // background when printing or with transparency enabled, and are otherwise painted
              // fully opaque.
              if (SameQuad(colour, key) && !alphaInUse) {
                if (keepKey) return;
                alpha = 255;
              }
              if (alpha == 0) return;
              const BYTE c[3] = {colour.rgbBlue, colour.rgbGreen, colour.rgbRed};
              for (int n = 0; n < 3; ++n) p[n] = alpha == 255 ? c[n] : Blend(c[n], p[n], alpha);
            });

  RECT target{x, y, x + v.width, y + v.height};
  // The shift moves only where the result lands; the background was read from the unshifted place.
  OffsetRect(&target, shiftX, shiftY);
  SetDIBitsToDevice(destination, target.left + v.skipX, target.top + v.skipY, static_cast<DWORD>(v.width),
                    static_cast<DWORD>(v.height), 0, 0, 0, static_cast<UINT>(v.height), bits, &sectionInfo,
                    DIB_RGB_COLORS);
  SelectObject(memoryDC, old);
  DeleteObject(section);
  DeleteDC(memoryDC);
}
