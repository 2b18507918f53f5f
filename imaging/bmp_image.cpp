#include "imaging/bmp_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/sys/byte_order.h"
#include "imaging/codec_error.h"

namespace {

constexpr std::size_t kMaskBytes = 12;

struct FileHeaderFacts {
  bool present = false;
  DWORD offBits = 0;
};

// What the reader keeps of the information header beyond what the picture's
// own header holds.
struct InfoFacts {
  DWORD headerSize = 0;  // the file's own header length
  bool core = false;
  LONG height = 0;       // as stored: negative for top-down rows
  WORD bitCount = 0;
  DWORD compression = 0;
};

// Reads the information header into `header`; a core header is widened to the
// 40-byte form with zero compression, size, resolution and colour counts.
InfoFacts ReadInfoHeader(ImageStream* stream, BITMAPINFOHEADER& header) {
  BYTE raw[kBitmapInfoHeaderSize] = {};
  ReadExactly(stream, raw, 4, "Error reading BMP info");
  InfoFacts facts;
  facts.headerSize = GetLE32(raw);
  if (facts.headerSize == kBitmapCoreHeaderSize) {
    ReadExactly(stream, raw + 4, kBitmapCoreHeaderSize - 4, "Error reading BMP info");
    facts.core = true;
    header = BITMAPINFOHEADER{};
    header.biWidth = GetLE16(raw + 4);
    header.biHeight = GetLE16(raw + 6);
    header.biPlanes = GetLE16(raw + 8);
    header.biBitCount = GetLE16(raw + 10);
  } else {
    ReadExactly(stream, raw + 4, kBitmapInfoHeaderSize - 4, "Error reading BMP info");
    header = LoadInfoHeader(raw);
  }
  facts.height = header.biHeight;
  facts.bitCount = header.biBitCount;
  facts.compression = header.biCompression;
  return facts;
}

struct ChannelMasks {
  DWORD red, green, blue;
};

// 16-bit files without bit fields are 5-5-5; 32-bit ones are blue, green, red
// bytes. Bit-field files keep their masks in the 12 bytes after the 40-byte
// header (inside the longer headers, at the same place).
ChannelMasks ReadMasks(ImageStream* stream, const InfoFacts& facts) {
  if (facts.compression != BI_BITFIELDS || facts.core)
    return facts.bitCount == 16 ? ChannelMasks{0x7C00, 0x03E0, 0x001F}
                                : ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF};
  BYTE raw[kMaskBytes] = {};
  stream->Read(raw, 1, kMaskBytes);
  return {GetLE32(raw), GetLE32(raw + 4), GetLE32(raw + 8)};
}

}  // namespace

bool BmpImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    const std::int64_t p0 = stream->Tell();
    BYTE fileHeader[kBitmapFileHeaderSize];
    if (stream->Read(fileHeader, kBitmapFileHeaderSize, 1) != 1) ThrowCodecError("Not a BMP");
    FileHeaderFacts file;
    if (GetLE16(fileHeader) == kBitmapFileType) {
      file.present = true;
      file.offBits = GetLE32(fileHeader + 10);
    } else {
      stream->Seek(p0, 0);
    }
    const std::int64_t headerStart = stream->Tell();

    InfoFacts facts = ReadInfoHeader(stream, header);
    ChannelMasks masks = ReadMasks(stream, facts);
    header.biSize = kBitmapInfoHeaderSize;
    const bool topDown = facts.height < 0;
    LONG height = facts.height;
    if (topDown)
      height = facts.height == std::numeric_limits<LONG>::min() ? 0 : -facts.height;

    if (!Allocate(header.biWidth, height, facts.bitCount, kImageBmp))
      ThrowCodecError("Can't allocate memory");
    info.dpiX = DpiFromPixelsPerMetre(header.biXPelsPerMeter);
    info.dpiY = DpiFromPixelsPerMetre(header.biYPelsPerMeter);
    if (info.cancel) ThrowCodecError("Cancelled");

    // The palette stands right after the file's own header length.
    if (DWORD entries = PaletteEntries()) {
      std::int64_t headerLength = facts.core ? kBitmapCoreHeaderSize : facts.headerSize;
      if (!facts.core && facts.headerSize == kBitmapInfoHeaderSize &&
          facts.compression == BI_BITFIELDS)
        headerLength += kMaskBytes;
      stream->Seek(headerStart + headerLength, 0);
      BYTE* palette = reinterpret_cast<BYTE*>(PaletteData());
      if (facts.core) {
        stream->Read(palette, 3, entries);
        for (DWORD i = entries; i-- > 0;) {
          std::memmove(palette + 4 * i, palette + 3 * i, 3);
          palette[4 * i + 3] = 0;
        }
      } else {
        stream->Read(palette, 4, entries);
      }
    }
    if (info.cancel) ThrowCodecError("Cancelled");
    if (file.offBits != 0) stream->Seek(p0 + file.offBits, 0);

    const std::size_t width = Width(), rows = Height();
    switch (facts.bitCount) {
      case 1:
      case 4:
      case 8:
        if (facts.compression == BI_RGB)
          stream->Read(info.pixels, 1, header.biSizeImage);
        else if (facts.compression == BI_RLE8)
          DecodeRle(stream, 8);
        else if (facts.compression == BI_RLE4)
          DecodeRle(stream, 4);
        else
          ThrowCodecError("compression type not supported");
        break;
      case 16:
        // 16-bit rows are never longer than the 24-bit rows they become, so
        // they are converted in place.
        stream->Read(info.pixels, 1, (width + 1) / 2 * 4 * rows);
        ConvertBitfieldsTo24(info.pixels, masks.red, masks.green, masks.blue, 16);
        break;
      case 24:
        if (facts.compression != BI_RGB) ThrowCodecError("unknown compression");
        stream->Read(info.pixels, 1, header.biSizeImage);
        break;
      case 32: {
        if (facts.compression != BI_RGB && facts.compression != BI_BITFIELDS)
          ThrowCodecError("unknown compression");
        std::unique_ptr<BYTE, decltype(&std::free)> work(
            static_cast<BYTE*>(std::calloc(width * rows, 4)), &std::free);
        if (!work) ThrowCodecError("can't allocate memory");
        stream->Read(work.get(), 1, width * rows * 4);
        ConvertBitfieldsTo24(work.get(), masks.red, masks.green, masks.blue, 32);
        break;
      }
      default:
        break;
    }
    if (topDown) FlipRows();
    return true;
  });
}

// Run-length data at 8 or 4 bits: a count and a value (at 4 bits two pixels
// alternating high and low nibble), or an escape (0) followed by end of line
// (0), end of picture (1), a move (2, dx, dy) or a literal run padded to a
// whole word. Only pixels inside the picture are written; the data ends at the
// end-of-picture escape or where the stream runs out.
void BmpImage::DecodeRle(ImageStream* stream, int bits) {
  auto pixelOf = [bits](int value, int i) {
    return static_cast<BYTE>(bits == 8 ? value : (i & 1) ? value & 0x0F : value >> 4);
  };
  LONG x = 0, y = 0;
  for (;;) {
    // Rows only ever move up, so nothing can be written once above the top.
    if (y >= Height()) return;
    x = std::min(x, Width());
    int count = stream->GetByte();
    int value = stream->GetByte();
    if (count < 0 || value < 0) return;
    if (count > 0) {
      for (int i = 0; i < count; ++i) SetPixelIndexAt(x++, y, pixelOf(value, i));
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      int dx = stream->GetByte(), dy = stream->GetByte();
      if (dx < 0 || dy < 0) return;
      x += dx;
      y += dy;
    } else {
      int literal = 0;
      for (int i = 0; i < value; ++i) {
        if (bits == 8 || (i & 1) == 0) literal = stream->GetByte();
        if (literal < 0) return;
        SetPixelIndexAt(x++, y, pixelOf(literal, i));
      }
      int bytes = bits == 8 ? value : (value + 1) / 2;
      if (bytes & 1) stream->GetByte();
    }
  }
}

bool BmpImage::WriteImage(ImageStream* stream) {
  if (!stream || !dib) return false;
  StoreInfoHeader(header, dib);
  BYTE fileHeader[kBitmapFileHeaderSize] = {};
  PutLE16(fileHeader, kBitmapFileType);
  PutLE32(fileHeader + 2, static_cast<DWORD>(DibSize() + kBitmapFileHeaderSize));
  PutLE32(fileHeader + 10, kBitmapFileHeaderSize + kBitmapInfoHeaderSize + PaletteBytes());
  stream->Write(fileHeader, kBitmapFileHeaderSize, 1);
  stream->Write(dib, 1, DibSize());
  return true;
}
