// The picture facts every RasterImage carries, and their fixed 348-byte stored
// form (drawing objects write and read the block whole).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/sys/win_types.h"

class RasterImage;

struct RasterImageInfo {
  DWORD stride = 0;                  // bytes per pixel row, padded to 4
  BYTE* pixels = nullptr;            // first (bottom) row inside the DIB block
  RasterImage* viewOwner = nullptr;  // the image whose buffers a view shows
  LONG format = 0;                   // ImageFormat
  BYTE colorType = 0;                // 1 palette, 2 colour, 4 colour with alpha
  char lastError[256] = {};
  LONG progress = 0;
  LONG cancel = 0;
  LONG transparentIndex = 0;
  RGBQUAD transparentColor;
  BYTE quality = 0;
  LONG frameToLoad = 0;
  LONG frameCount = 0;
  LONG frameDelay = 0;
  LONG dpiX = 0;
  LONG dpiY = 0;
  LONG selectionLeft = 0;
  LONG selectionTop = 0;
  LONG selectionRight = 0;
  LONG selectionBottom = 0;
  BYTE alphaMax = 0;
  BYTE paletteAlpha = 0;
  BYTE paintingEnabled = 0;
  LONG offsetX = 0;
  LONG offsetY = 0;
  BYTE alphaEnabled = 0;
  BYTE transparencyEnabled = 0;
};

constexpr std::size_t kRasterImageInfoSize = 348;

// Writes the stored form; the two pointers are stored as zeros.
void StoreRasterImageInfo(const RasterImageInfo& info, BYTE* block);
// Reads the stored form; the pointers come back null and the last-error text
// is always terminated.
RasterImageInfo LoadRasterImageInfo(const BYTE* block);

// Copies at most 255 characters of a text into lastError.
void SetLastErrorText(RasterImageInfo& info, std::string_view text);
