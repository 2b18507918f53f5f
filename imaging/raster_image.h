// RasterImage: the picture of the image library. One heap block laid out as a
// device-independent bitmap (40-byte header, palette, bottom-up rows padded to
// 4 bytes at 1, 4, 8 or 24 bits), the picture facts, and optional per-pixel
// alpha and selection buffers. Pixel coordinates count rows from the bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "imaging/image_stream.h"
#include "imaging/raster_image_info.h"
#include "platform/gdi/gdi_types.h"
#include "platform/sys/win_types.h"

class CArchive;

// The target of BlendOnto: 24-bit rows (blue, green, red), bottom row first,
// each padded to 4 bytes. Coordinates on it count from the top row.
struct BlendSurface {
  BYTE* bits = nullptr;
  LONG width = 0;
  LONG height = 0;
};

// Resamples 4-byte pixels with a triangle filter, rows and columns apart;
// copies when the sizes are equal.
void ScaleBuffer32(const BYTE* source, LONG sourceWidth, LONG sourceHeight, BYTE* target, LONG targetWidth,
                   LONG targetHeight);
// Only the window (of the target size; rows in buffer order) of it, into a
// target the window's size.
void ScaleBuffer32(const BYTE* source, LONG sourceWidth, LONG sourceHeight, BYTE* target, LONG targetWidth,
                   LONG targetHeight, const RECT& window);

// Pictures above this many pixels are refused before anything is allocated.
// Fuzzing builds use a smaller cap so that each input runs in milliseconds.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 16;
#else
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;
#endif

// RGBQUAD values as 32-bit numbers, blue in the low byte.
inline DWORD QuadValue(RGBQUAD q) {
  return q.rgbBlue | (DWORD{q.rgbGreen} << 8) | (DWORD{q.rgbRed} << 16) |
         (DWORD{q.rgbReserved} << 24);
}
inline bool SameQuad(RGBQUAD a, RGBQUAD b) { return QuadValue(a) == QuadValue(b); }

// Resolution as files hold it, back to dots per inch.
LONG DpiFromPixelsPerMetre(LONG pixelsPerMetre);

// The 40-byte header as it lies at the head of a DIB block, field by field.
void StoreInfoHeader(const BITMAPINFOHEADER& header, BYTE* block);
BITMAPINFOHEADER LoadInfoHeader(const BYTE* block);

class RasterImage {
 public:
  explicit RasterImage(LONG format = 0);
  RasterImage(LONG width, LONG height, LONG bitCount, LONG format);
  RasterImage(const RasterImage& source, bool copyPixels, bool copySelection, bool copyAlpha);
  virtual ~RasterImage();
  RasterImage(const RasterImage&) = delete;
  RasterImage& operator=(const RasterImage&) = delete;

  // ---- buffers
  BYTE* Allocate(LONG width, LONG height, LONG bitCount, LONG format);
  void FreeData();
  void CopyFrom(const RasterImage& source, bool copyPixels, bool copySelection, bool copyAlpha);
  void CopyInfoIfEmpty(const RasterImage& source);
  void TakeBuffersFrom(RasterImage& source);
  void ShareBuffersOf(RasterImage* source);
  std::size_t DibSize() const;
  DWORD PaletteBytes() const { return header.biClrUsed * 4; }
  BYTE* PixelBits() const;

  bool HasPicture() const { return dib != nullptr; }
  LONG Width() const { return header.biWidth; }
  LONG Height() const { return header.biHeight; }
  WORD BitCount() const { return header.biBitCount; }
  DWORD PaletteEntries() const { return header.biClrUsed; }
  const BITMAPINFOHEADER& Header() const { return header; }
  BYTE* Dib() const { return dib; }
  BYTE* Row(LONG y) const { return info.pixels + static_cast<std::size_t>(y) * info.stride; }
  BYTE* AlphaChannel() const { return alphaChannel; }
  BYTE* SelectionMask() const { return selectionMask; }
  const BYTE* ScaledCache() const { return scaledCache; }

  // ---- resolution
  void SetDpiX(LONG dpi);
  void SetDpiY(LONG dpi);

  // ---- palette
  RGBQUAD* PaletteData() const;
  RGBQUAD GetPaletteEntry(BYTE index) const;
  void SetPaletteEntry(BYTE index, BYTE red, BYTE green, BYTE blue, BYTE alpha = 0);
  void SetPaletteEntry(BYTE index, RGBQUAD quad);
  bool GetPaletteRgb(BYTE index, BYTE& red, BYTE& green, BYTE& blue) const;
  void SetPaletteFromChannels(DWORD count, const BYTE* red, const BYTE* green, const BYTE* blue);
  void SetPaletteFromTriples(const BYTE* rgb, DWORD count);
  void SetPaletteFromQuads(const RGBQUAD* quads, DWORD count);
  void SetGreyPalette();
  bool HasGreyPalette() const;
  bool PaletteHasAlpha() const;
  BYTE NearestPaletteIndex(RGBQUAD quad) const;
  void SwapPaletteIndexes(BYTE a, BYTE b);
  RGBQUAD TransparentColor() const;

  // ---- pixels
  bool ContainsPixel(LONG x, LONG y) const;
  BYTE PixelIndexAt(LONG x, LONG y) const;
  void SetPixelIndexAt(LONG x, LONG y, BYTE index);
  RGBQUAD PixelColorAt(LONG x, LONG y) const;
  void SetPixelColorAt(LONG x, LONG y, RGBQUAD quad);
  void SetPixelColorAt(LONG x, LONG y, COLORREF color);
  void SwapRedBlue(BYTE* buffer, std::size_t length) const;
  static RGBQUAD SwapRedBlue(COLORREF color);
  static int CompareLuminance(const BYTE* p, const BYTE* q);
  // A 1-bit picture whose entry 0 is the brighter one (min-is-white): the
  // formats that fix 1 as white or black store its bits inverted.
  bool StoresInvertedBits() const;

  // ---- alpha channel and selection mask
  bool CreateAlphaChannel();
  void DeleteAlphaChannel();
  void FillAlpha(BYTE value);
  void SetAlphaAt(LONG x, LONG y, BYTE value);
  BYTE AlphaAt(LONG x, LONG y) const;
  bool FlipAlphaChannel();
  bool MirrorAlphaChannel();
  void DeleteSelectionMask();

  // ---- row conversions
  static BYTE* Expand24To32(const BYTE* bits, LONG width, LONG height);
  static BYTE* Pack32To24(const BYTE* bits, LONG width, LONG height);
  void ConvertBitfieldsTo24(const BYTE* source, DWORD redMask, DWORD greenMask, DWORD blueMask,
                            WORD bitsPerPixel);

  // ---- geometry
  bool Rescale(LONG newWidth, LONG newHeight, int mode);
  bool FlipRows();
  bool MirrorColumns();
  bool RotateCounterClockwise(RasterImage* target = nullptr);
  bool RotateClockwise(RasterImage* target = nullptr);

  // ---- painting
  bool PaintToDC(HDC hdc, LONG x, LONG y, LONG width, LONG height);
  bool StretchToDC(HDC hdc, LONG x, LONG y, LONG width, LONG height);
  void BlendOnto(const BlendSurface& surface, LONG x, LONG y, LONG width, LONG height, BYTE opacity);
  void PaintWithAlpha(HDC destination, HDC background, LONG x, LONG y, LONG width, LONG height, BYTE opacity,
                      LONG clipLeft, LONG clipTop, LONG clipRight, LONG clipBottom, LONG shiftX, LONG shiftY);

  // ---- formats
  bool ReadFormat(ImageStream* stream, LONG format);
  bool WriteFormat(ImageStream* stream, LONG format);
  bool LoadFile(const std::filesystem::path& path, LONG format);
  bool ReadFromCFile(std::FILE* file, LONG format);
  bool WriteToBuffer(BYTE** buffer, std::size_t* size, LONG format);
  void Serialize(CArchive& archive, bool preferLossless);

  const char* LastError() const { return info.lastError; }

  RasterImageInfo info;

 protected:
  void ResetInfo(LONG format);
  std::size_t PixelCount() const;
  void SetLastError(const char* text) { SetLastErrorText(info, text); }

  LONG cachedScaleWidth = 0;
  LONG cachedScaleHeight = 0;
  RECT cachedScaleWindow{};
  BYTE* dib = nullptr;
  BITMAPINFOHEADER header;
  BYTE* selectionMask = nullptr;
  BYTE* alphaChannel = nullptr;
  BYTE* scaledCache = nullptr;

 private:
  bool IsView() const { return info.viewOwner != nullptr; }
  bool HasPalette() const { return dib && header.biClrUsed != 0; }
  void LoadStoredDib(const BYTE* stored, std::size_t size);
  bool UpdateScaledCache(LONG width, LONG height, const RECT& window);
  // The scaled pixel at a row (buffer order) and column of the window cached.
  const BYTE* ScaledPixel(LONG row, LONG column, LONG width, LONG height) const;
  template <class Write>
  void BlendRows(LONG width, LONG height, LONG visibleWidth, LONG visibleHeight, LONG skipX, LONG skipY,
                 BYTE opacity, bool useAlpha, Write write) const;
  void StoreEncoded(CArchive& archive, LONG format);
  void LoadEncoded(CArchive& archive, LONG format);
};
