/*
 * Checks a bitmap stored in a metafile record and returns it as a RecordDib, or nothing when a
 * check fails. The packed reader works out where the bits begin, then hands over to the general
 * one. The bits stay in the record, so its bytes must outlive the result.
 */
#include "platform/gdi/metafile_dib.h"

#include <cstring>

namespace {

std::optional<BITMAPINFOHEADER> ReadInfoHeader(RecordReader& r, std::size_t at) {
  const BYTE* stored = r.Bytes(at, kBitmapInfoHeaderSize);
  if (!stored) return std::nullopt;
  BITMAPINFOHEADER h = ReadBitmapInfoHeader(stored);
  // A stored header may be longer than the basic one, and the palette starts after its full
  // biSize.
  if (h.biSize < kBitmapInfoHeaderSize || h.biSize > r.Size()) return std::nullopt;
  return h;
}

std::size_t InfoBytes(const BITMAPINFOHEADER& h) { return h.biSize + 4 * std::size_t(DibPaletteSize(h)); }

}  // namespace

std::optional<RecordDib> ReadRecordDib(RecordReader& r, std::size_t infoAt, std::size_t infoBytes,
                                       std::size_t bitsAt, std::size_t bitsBytes, UINT usage, int rows) {
  std::optional<BITMAPINFOHEADER> header = ReadInfoHeader(r, infoAt);
  if (!header || InfoBytes(*header) > infoBytes) return std::nullopt;
  const BYTE* palette = r.Bytes(infoAt + header->biSize, 4 * std::size_t(DibPaletteSize(*header)));
  if (!palette) return std::nullopt;
  if (rows >= 0) {
    if (rows == 0 || header->biHeight == 0) return std::nullopt;
    // The sign gives the row order, so a band keeps it: height -200 with 50 rows becomes -50.
    header->biHeight = header->biHeight < 0 ? -rows : rows;
  }
  // The palette follows the header as BITMAPINFO lays it out (its colours
  // are bytes: blue, green, red, unused).
  const std::size_t paletteBytes = 4 * std::size_t(DibPaletteSize(*header));
  // The palette has been located with the stored size, so the copy can now shrink to the basic
  // header.
  header->biSize = kBitmapInfoHeaderSize;
  RecordDib dib;
  // The extra DWORD covers any remainder: 40 + 8 bytes for two colours take 13, one to spare.
  dib.info.assign((kBitmapInfoHeaderSize + paletteBytes) / sizeof(DWORD) + 1, 0);
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(dib.info.data());
  info->bmiHeader = *header;
  std::memcpy(DibPalette(info), palette, paletteBytes);
  std::optional<DibFormat> format = ReadDibFormat(info, usage);
  if (!format) return std::nullopt;
  const std::size_t needed = format->stride * static_cast<std::size_t>(format->height);
  if (needed > bitsBytes) return std::nullopt;
  dib.bits = r.Bytes(bitsAt, needed);
  if (!dib.bits) return std::nullopt;
  dib.format = std::move(*format);
  return dib;
}

std::optional<RecordDib> ReadPackedDib(RecordReader& r, std::size_t at, UINT usage, int rows) {
  std::optional<BITMAPINFOHEADER> header = ReadInfoHeader(r, at);
  if (!header) return std::nullopt;
  const std::size_t infoBytes = InfoBytes(*header);
  if (!r.Has(at, infoBytes)) return std::nullopt;
  // Has proved that at + infoBytes lies within the record, so this subtraction cannot wrap.
  return ReadRecordDib(r, at, infoBytes, at + infoBytes, r.Size() - at - infoBytes, usage, rows);
}
