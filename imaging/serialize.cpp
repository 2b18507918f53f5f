// A picture inside an archive: palette pictures as their raw DIB block, all
// others as PNG or JPEG bytes. Stored lengths are checked against what the
// archive and the stored header hold before anything is allocated.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys/byte_order.h"
#include "imaging/image_format.h"
#include "imaging/raster_image.h"
#include "platform/archive/archive.h"

namespace {

constexpr std::size_t kMaskBytes = 12;

// Reads up to `size` bytes, growing the buffer only as the bytes arrive, so
// that a stored length far beyond the archive allocates nothing large.
std::vector<BYTE> ReadBlock(CArchive& archive, std::size_t size) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<BYTE> block;
  while (block.size() < size) {
    std::size_t want = std::min(kChunk, size - block.size());
    std::size_t have = block.size();
    block.resize(have + want);
    std::size_t got = archive.Read(block.data() + have, want);
    if (got < want) {
      block.resize(have + got);
      break;
    }
  }
  return block;
}

LONG EncodedFormat(const RasterImageInfo& info, bool preferLossless) {
  return info.transparencyEnabled || preferLossless ? kImagePng : kImageJpeg;
}

}  // namespace

void RasterImage::Serialize(CArchive& archive, bool preferLossless) {
  LONG format = EncodedFormat(info, preferLossless);
  if (archive.IsStoring()) {
    if (HasPalette() && !HasGreyPalette()) {
      StoreInfoHeader(header, dib);
      archive << static_cast<DWORD>(DibSize());
      archive.Write(dib, DibSize());
    } else {
      archive << DWORD{0};
      info.quality = 100;
      StoreEncoded(archive, format);
    }
    return;
  }
  LONG size;
  archive >> size;
  if (size > 0) {
    std::vector<BYTE> stored = ReadBlock(archive, static_cast<std::size_t>(size));
    if (stored.size() == static_cast<std::size_t>(size)) LoadStoredDib(stored.data(), stored.size());
  } else {
    LoadEncoded(archive, format);
  }
}

void RasterImage::StoreEncoded(CArchive& archive, LONG format) {
  BYTE* encoded = nullptr;
  std::size_t length = 0;
  if (!WriteToBuffer(&encoded, &length, format)) length = 0;
  archive << static_cast<DWORD>(length);
  if (length) archive.Write(encoded, length);
  std::free(encoded);
}

void RasterImage::LoadEncoded(CArchive& archive, LONG format) {
  LONG length;
  archive >> length;
  if (length < 0) return;
  std::vector<BYTE> bytes = ReadBlock(archive, static_cast<std::size_t>(length));
  if (bytes.size() != static_cast<std::size_t>(length)) return;
  MemoryImageStream stream(bytes.data(), bytes.size());
  ReadFormat(&stream, format);
}

// A stored DIB block: the header, then palette and rows as held, or (for
// bit-field blocks) three masks and 16- or 32-bit rows. The block must hold
// exactly what its header describes; otherwise the picture stays as it was.
void RasterImage::LoadStoredDib(const BYTE* stored, std::size_t size) {
  if (size < kBitmapInfoHeaderSize) return;
  const BITMAPINFOHEADER storedHeader = LoadInfoHeader(stored);
  if (storedHeader.biSize != kBitmapInfoHeaderSize) return;
  RasterImage temp(0);
  temp.CopyInfoIfEmpty(*this);
  temp.info.viewOwner = nullptr;
  temp.header.biXPelsPerMeter = storedHeader.biXPelsPerMeter;
  temp.header.biYPelsPerMeter = storedHeader.biYPelsPerMeter;
  if (!temp.Allocate(storedHeader.biWidth, storedHeader.biHeight, storedHeader.biBitCount, 0))
    return;
  const bool raw = storedHeader.biCompression == BI_RGB && storedHeader.biBitCount != 32;
  if (raw) {
    if (size != temp.DibSize()) return;
    std::memcpy(temp.dib, stored, size);
  } else {
    const std::size_t width = temp.Width(), height = temp.Height();
    std::size_t rowBytes = storedHeader.biBitCount == 16 ? (width + 1) / 2 * 4
                           : storedHeader.biBitCount == 32 ? width * 4 : 0;
    if (size < kBitmapInfoHeaderSize + kMaskBytes + rowBytes * height) return;
    const BYTE* masks = stored + kBitmapInfoHeaderSize;
    temp.ConvertBitfieldsTo24(masks + kMaskBytes, GetLE32(masks),
                              GetLE32(masks + 4), GetLE32(masks + 8),
                              storedHeader.biBitCount);
  }
  temp.SetDpiX(DpiFromPixelsPerMetre(storedHeader.biXPelsPerMeter));
  temp.SetDpiY(DpiFromPixelsPerMetre(storedHeader.biYPelsPerMeter));
  StoreInfoHeader(temp.header, temp.dib);
  TakeBuffersFrom(temp);
}
