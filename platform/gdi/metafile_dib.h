// Device-independent bitmaps inside metafile records: the header and palette
// copied out aligned, the bits left where the record holds them once they
// are known to be all there.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gdi/dib_rows.h"
#include "platform/gdi/metafile_canvas.h"

struct RecordDib {
  std::vector<DWORD> info;  // BITMAPINFO: header, then palette
  const BYTE* bits = nullptr;
  DibFormat format;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// The header and palette in `infoBytes` bytes at `infoAt`, the bits at
// `bitsAt`. `rows` is the number of rows the bits hold when a record carries
// only a band of the picture (the header is changed to say so); by default
// all of them. None when the format is not supported or bytes are missing.
std::optional<RecordDib> ReadRecordDib(RecordReader& r, std::size_t infoAt, std::size_t infoBytes,
                                       std::size_t bitsAt, std::size_t bitsBytes, UINT usage, int rows = -1);
// A packed DIB: header, palette and bits one after the other from `at` to
// the end of the record.
std::optional<RecordDib> ReadPackedDib(RecordReader& r, std::size_t at, UINT usage, int rows = -1);
