#include "platform/gdi/metafile_dib.h"

#include <cstring>

namespace {

// BITMAPINFOHEADER, little-endian.
constexpr std::size_t kSizeField = 0;
constexpr std::size_t kWidthField = 4;
constexpr std::size_t kHeightField = 8;
constexpr std::size_t kPlanesField = 12;
constexpr std::size_t kBitCountField = 14;
constexpr std::size_t kCompressionField = 16;
constexpr std::size_t kColoursUsedField = 32;

std::optional<BITMAPINFOHEADER> ReadInfoHeader(RecordReader& r, std::size_t at) {
  BITMAPINFOHEADER h;
  h.biSize = r.U32(at + kSizeField);
  h.biWidth = r.S32(at + kWidthField);
  h.biHeight = r.S32(at + kHeightField);
  h.biPlanes = r.U16(at + kPlanesField);
  h.biBitCount = r.U16(at + kBitCountField);
  h.biCompression = r.U32(at + kCompressionField);
  h.biClrUsed = r.U32(at + kColoursUsedField);
  if (r.Short() || h.biSize < kBitmapInfoHeaderSize || h.biSize > r.Size()) return std::nullopt;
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
    header->biHeight = header->biHeight < 0 ? -rows : rows;
  }
  // The palette follows the header as BITMAPINFO lays it out (its colours
  // are bytes: blue, green, red, unused).
  const std::size_t paletteBytes = 4 * std::size_t(DibPaletteSize(*header));
  header->biSize = kBitmapInfoHeaderSize;
  RecordDib dib;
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
  return ReadRecordDib(r, at, infoBytes, at + infoBytes, r.Size() - at - infoBytes, usage, rows);
}
