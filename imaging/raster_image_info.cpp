/*
 * Converts the picture facts between the in-memory struct and a flat little-endian block, whatever
 * padding or pointer size the compiler uses. Two tables pair block offsets with struct members,
 * and storing and loading both walk them, so the two directions cannot disagree about those
 * fields. The stride, the error text and the transparent colour do not fit the tables and are
 * handled by name in both functions. The caller supplies a block of at least kRasterImageInfoSize
 * bytes; no length is checked here.
 */
#include "imaging/raster_image_info.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/byte_order.h"

namespace {

// Offsets of the stored form.
constexpr std::size_t kStride = 0, kPixels = 4, kViewOwner = 8, kFormat = 12, kColorType = 16,
                      kLastError = 17, kProgress = 276, kCancel = 280, kTransparentIndex = 284,
                      kTransparentColor = 288, kQuality = 292, kFrameToLoad = 296,
                      kFrameCount = 300, kFrameDelay = 304, kDpiX = 308, kDpiY = 312,
                      kSelectionLeft = 316, kSelectionTop = 320, kSelectionRight = 324,
                      kSelectionBottom = 328, kAlphaMax = 332, kPaletteAlpha = 333,
                      kPaintingEnabled = 334, kOffsetX = 336, kOffsetY = 340,
                      kAlphaEnabled = 344, kTransparencyEnabled = 345;
constexpr std::size_t kLastErrorSize = 256;

// The 32-bit fields, walked by both directions.
struct LongField {
  std::size_t offset;
  LONG RasterImageInfo::*member;
};
// A LONG member left out of this table is neither stored nor loaded, and comes back with its
// default. The order of the entries does not matter, as each carries its own offset.
constexpr LongField kLongFields[] = {
    {kFormat, &RasterImageInfo::format},
    {kProgress, &RasterImageInfo::progress},
    {kCancel, &RasterImageInfo::cancel},
    {kTransparentIndex, &RasterImageInfo::transparentIndex},
    {kFrameToLoad, &RasterImageInfo::frameToLoad},
    {kFrameCount, &RasterImageInfo::frameCount},
    {kFrameDelay, &RasterImageInfo::frameDelay},
    {kDpiX, &RasterImageInfo::dpiX},
    {kDpiY, &RasterImageInfo::dpiY},
    {kSelectionLeft, &RasterImageInfo::selectionLeft},
    {kSelectionTop, &RasterImageInfo::selectionTop},
    {kSelectionRight, &RasterImageInfo::selectionRight},
    {kSelectionBottom, &RasterImageInfo::selectionBottom},
    {kOffsetX, &RasterImageInfo::offsetX},
    {kOffsetY, &RasterImageInfo::offsetY},
};

struct ByteField {
  std::size_t offset;
  BYTE RasterImageInfo::*member;
};
constexpr ByteField kByteFields[] = {
    {kColorType, &RasterImageInfo::colorType},
    {kQuality, &RasterImageInfo::quality},
    {kAlphaMax, &RasterImageInfo::alphaMax},
    {kPaletteAlpha, &RasterImageInfo::paletteAlpha},
    {kPaintingEnabled, &RasterImageInfo::paintingEnabled},
    {kAlphaEnabled, &RasterImageInfo::alphaEnabled},
    {kTransparencyEnabled, &RasterImageInfo::transparencyEnabled},
};

}  // namespace

void StoreRasterImageInfo(const RasterImageInfo& info, BYTE* block) {
  // Clearing first gives the gaps between fields a fixed value. For example, the text ends at 17 +
  // 256 = 273 and the next field starts at 276, so bytes 273 to 275 are written by nothing else.
  std::memset(block, 0, kRasterImageInfoSize);
  PutLE32(block + kStride, info.stride);
  PutLE32(block + kPixels, 0);
  PutLE32(block + kViewOwner, 0);
  for (const LongField& f : kLongFields) PutLE32(block + f.offset, static_cast<DWORD>(info.*f.member));
  for (const ByteField& f : kByteFields) block[f.offset] = info.*f.member;
  // The length is capped at 255, so at least one zero from the clearing above stays behind the
  // text as its terminator.
  std::size_t n = strnlen(info.lastError, kLastErrorSize - 1);
  std::memcpy(block + kLastError, info.lastError, n);
  const RGBQUAD& c = info.transparentColor;
  block[kTransparentColor] = c.rgbBlue;
  block[kTransparentColor + 1] = c.rgbGreen;
  block[kTransparentColor + 2] = c.rgbRed;
  block[kTransparentColor + 3] = c.rgbReserved;
}

RasterImageInfo LoadRasterImageInfo(const BYTE* block) {
  RasterImageInfo info;
  info.stride = GetLE32(block + kStride);
  for (const LongField& f : kLongFields) info.*f.member = static_cast<LONG>(GetLE32(block + f.offset));
  for (const ByteField& f : kByteFields) info.*f.member = block[f.offset];
  std::memcpy(info.lastError, block + kLastError, kLastErrorSize - 1);
  info.lastError[kLastErrorSize - 1] = '\0';
  info.transparentColor = {block[kTransparentColor], block[kTransparentColor + 1],
                           block[kTransparentColor + 2], block[kTransparentColor + 3]};
  return info;
}

void SetLastErrorText(RasterImageInfo& info, std::string_view text) {
  // A text of 300 characters is cut to 255, which puts the terminator at index 255, the last of
  // the array. Older text may remain behind the terminator, but storing stops at the first zero
  // and does not copy it.
  std::size_t n = std::min(text.size(), kLastErrorSize - 1);
  std::memcpy(info.lastError, text.data(), n);
  info.lastError[n] = '\0';
}
