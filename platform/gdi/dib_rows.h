// Reading and writing pixels of device-independent bitmaps: 1, 4 and 8 bits
// through a palette, 16 (5-5-5), 24 and 32 bits direct, uncompressed, rows
// padded to 4 bytes, bottom-up or (negative height) top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/pixel_surface.h"

struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  bool topDown = false;
  int bits = 0;
  std::vector<std::uint32_t> palette;  // 0xFFRRGGBB
  std::size_t stride = 0;
};

std::size_t DibStride(int width, int bits);

// The format a BITMAPINFO describes; none for what is not supported.
std::optional<DibFormat> ReadDibFormat(const BITMAPINFO* bmi, UINT usage);
// The palette entries that follow a BITMAPINFOHEADER.
RGBQUAD* DibPalette(BITMAPINFO* bmi);
const RGBQUAD* DibPalette(const BITMAPINFO* bmi);
int DibPaletteSize(const BITMAPINFOHEADER& header);
// The fields of a stored BITMAPINFOHEADER (little-endian, kBitmapInfoHeaderSize
// bytes at p).
BITMAPINFOHEADER ReadBitmapInfoHeader(const BYTE* p);

// Row y counted from the top of the picture.
const BYTE* DibRow(const DibFormat& f, const void* bits, int y);
BYTE* DibRow(const DibFormat& f, void* bits, int y);

std::uint32_t GetDibPixel(const DibFormat& f, const BYTE* row, int x);
// Palette formats store the nearest palette colour.
void PutDibPixel(const DibFormat& f, BYTE* row, int x, std::uint32_t pixel);

// Pixels [first, last) of a row; by default all.
void DecodeDibRow(const DibFormat& f, const BYTE* row, std::uint32_t* out, int first = 0, int last = -1);
// Pixels first to last - 1 of a row of 0xAARRGGBB values into a DIB row.
void EncodeDibRow(const DibFormat& f, const std::uint32_t* in, BYTE* row, int first, int last);
// The whole picture, top row first.
PixelSurface DecodeDibPicture(const DibFormat& f, const void* bits);
