/*
 * Turns Targa streams into bottom-up picture rows with an optional separate alpha plane, and
 * writes such pictures back uncompressed. Reading goes in stream order: header, identification
 * bytes, colour map, then one row at a time through the raw or the run-length reader, both of
 * which place pixels through StorePixel. The run state lives outside the row loop, because a
 * packet need not end where a row does. Mirroring for right-to-left files comes last, on the
 * finished picture. Writing emits the header, a full palette for 8-bit pictures, and the rows as
 * they are held.
 */
#include "imaging/tga_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/byte_order.h"
#include "imaging/codec_error.h"

// The fields are filled one by one from the 18 stored bytes, never by copying the block, since the
// compiler may pad this struct to align its WORD members.
struct TgaHeader {
  BYTE idLength = 0;
  BYTE colorMapType = 0;
  BYTE imageType = 0;
  WORD colorMapFirst = 0;
  WORD colorMapLength = 0;
  BYTE colorMapEntrySize = 0;
  WORD xOrigin = 0;
  WORD yOrigin = 0;
  WORD width = 0;
  WORD height = 0;
  BYTE pixelDepth = 0;
  BYTE descriptor = 0;
};

// A run-length packet may run on into the next row; what is left of it is
// carried over.
struct TgaRunState {
  // Pixels of the current packet still to be placed; 0 means that the next byte in the stream is a
  // packet header.
  int left = 0;
  bool raw = false;
  // The repeated pixel in stored form. It is kept undecoded so that a run continued on the next
  // row needs nothing more from the stream.
  BYTE value[4] = {};
};

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr BYTE kRightToLeft = 0x10;
constexpr BYTE kTopToBottom = 0x20;

TgaHeader ParseHeader(const BYTE* b) {
  TgaHeader h;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.colorMapFirst = GetLE16(b + 3);
  h.colorMapLength = GetLE16(b + 5);
  h.colorMapEntrySize = b[7];
  h.xOrigin = GetLE16(b + 8);
  h.yOrigin = GetLE16(b + 10);
  h.width = GetLE16(b + 12);
  h.height = GetLE16(b + 14);
  h.pixelDepth = b[16];
  h.descriptor = b[17];
  return h;
}

// Bytes a pixel or colour-map entry of the given depth takes; 0 for the
// depths the format does not have.
int BytesOfDepth(int depth) {
  switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// A 5-5-5 value: colour shifted up to 8 bits, bit 15 as alpha 128.
void Decode16(const BYTE* p, BYTE* bgr, BYTE& alpha) {
  // Five bits reach at most 31 * 8 = 248, so 0xFC00 gives red 248, green 0, blue 0 and, with bit
  // 15 set, alpha 128.
  WORD v = GetLE16(p);
  bgr[0] = static_cast<BYTE>((v & 31) * 8);
  bgr[1] = static_cast<BYTE>(((v >> 5) & 31) * 8);
  bgr[2] = static_cast<BYTE>(((v >> 10) & 31) * 8);
  alpha = (v & 0x8000) ? 128 : 0;
}

}  // namespace

void TgaImage::StorePixel(BYTE* row, BYTE* alphaRow, LONG x, const BYTE* value, int depth) {
  if (x < 0 || x >= Width()) return;
  BYTE alpha = 0;
  switch (depth) {
    // Depths 8 and 24 return at once and leave the alpha row untouched; the others fall out of the
    // switch to store their alpha.
    case 8: row[x] = value[0]; return;
    case 15:
    case 16: Decode16(value, row + 3 * x, alpha); break;
    case 24: std::memcpy(row + 3 * x, value, 3); return;
    case 32:
      std::memcpy(row + 3 * x, value, 3);
      alpha = value[3];
      break;
    default: return;
  }
  if (alphaRow) alphaRow[x] = alpha;
}

void TgaImage::ReadRawPixels(BYTE* row, const TgaHeader& header, ImageStream* stream, LONG count,
                             BYTE* alphaRow, LONG firstColumn) {
  const int bytes = BytesOfDepth(header.pixelDepth);
  if (bytes == 0 || count <= 0) return;
  // The zero fill decides what a short read leaves behind: pixels the stream could not supply
  // become zero bytes instead of stray memory.
  std::vector<BYTE> data(static_cast<std::size_t>(count) * bytes, 0);
  stream->Read(data.data(), 1, data.size());
  for (LONG i = 0; i < count; ++i) StorePixel(row, alphaRow, firstColumn + i, &data[i * bytes], header.pixelDepth);
}

void TgaImage::ReadRlePixels(BYTE* row, const TgaHeader& header, ImageStream* stream, LONG count,
                             BYTE* alphaRow, TgaRunState& run) {
  const int bytes = BytesOfDepth(header.pixelDepth);
  LONG x = 0;
  while (x < count) {
    if (run.left == 0) {
      int packet = stream->GetByte();
      // At the end of the stream the rest of this row is left as it was. ReadImage tests for the
      // end before it starts another row.
      if (packet < 0) return;
      run.raw = packet < 128;
      // The low seven bits hold the count less one: packet 2 means 3 literal pixels, and packet
      // 130 means 130 - 127 = 3 copies of the one value that follows.
      run.left = run.raw ? packet + 1 : packet - 127;
      if (!run.raw && bytes) stream->Read(run.value, 1, bytes);
    }
    // The packet is cut at the end of the row; the rest waits for the next.
    const LONG take = std::min<LONG>(run.left, count - x);
    if (run.raw) {
      // Literal pixels are read just as far as this row needs, so the remainder is still in the
      // stream when the next row resumes the packet.
      ReadRawPixels(row, header, stream, take, alphaRow, x);
    } else if (bytes) {
      for (LONG i = 0; i < take; ++i) StorePixel(row, alphaRow, x + i, run.value, header.pixelDepth);
    }
    // The position advances even for a depth without a byte size, which keeps the loop finite
    // although nothing is stored.
    x += take;
    run.left -= take;
  }
}

bool TgaImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    BYTE raw[kHeaderSize];
    if (stream->Read(raw, kHeaderSize, 1) != 1) ThrowCodecError("Not a TGA");
    const TgaHeader h = ParseHeader(raw);
    // The identification bytes are skipped relative to the current position, which is just behind
    // the header.
    stream->Seek(h.idLength, 1);
    if (!Allocate(h.width, h.height, h.pixelDepth, kImageTga)) ThrowCodecError("TGA Create failed");
    if ((h.pixelDepth == 16 || h.pixelDepth == 32) && !CreateAlphaChannel()) ThrowCodecError("TGA Create failed");
    if (info.cancel) ThrowCodecError("Cancelled");

    if (h.colorMapType != 0) {
      // Every entry is consumed at its own size; the first 256 are kept.
      const int entryBytes = std::max(1, (h.colorMapEntrySize + 7) / 8);
      // The whole map is read even when few or none of its entries are used, because the pixel
      // data starts right behind it.
      std::vector<BYTE> map(static_cast<std::size_t>(h.colorMapLength) * entryBytes, 0);
      stream->Read(map.data(), 1, map.size());
      for (DWORD i = 0; i < h.colorMapLength && i < PaletteEntries(); ++i) {
        const BYTE* e = &map[i * entryBytes];
        BYTE bgr[3] = {};
        BYTE alpha = 0;
        // A 15-bit entry rounds up to (15 + 7) / 8 = 2 bytes and is unpacked; a one-byte entry
        // matches neither branch and stays black.
        if (entryBytes == 2)
          Decode16(e, bgr, alpha);
        else if (entryBytes >= 3)
          std::memcpy(bgr, e, 3);
        SetPaletteEntry(static_cast<BYTE>(i), bgr[2], bgr[1], bgr[0]);
      }
    }
    // This follows the colour map, so a greyscale type replaces whatever palette the map supplied.
    if (h.imageType == 3 || h.imageType == 11) SetGreyPalette();
    const bool rle = h.imageType >= 9 && h.imageType <= 11;
    if (!rle && (h.imageType < 1 || h.imageType > 3)) ThrowCodecError("Unknown TGA image type");

    TgaRunState run;
    for (LONG i = 0; i < Height(); ++i) {
      if (info.cancel) ThrowCodecError("Cancelled");
      if (stream->AtEnd()) ThrowCodecError("corrupted TGA");
      // Row 0 is the bottom one. In a top-to-bottom file of height 10, the first stored row goes
      // to y = 9.
      const LONG y = (h.descriptor & kTopToBottom) ? Height() - 1 - i : i;
      BYTE* alphaRow = alphaChannel ? alphaChannel + static_cast<std::size_t>(y) * Width() : nullptr;
      if (rle)
        ReadRlePixels(Row(y), h, stream, Width(), alphaRow, run);
      else
        ReadRawPixels(Row(y), h, stream, Width(), alphaRow, 0);
    }
    if (h.descriptor & kRightToLeft) MirrorColumns();
    return true;
  });
}

bool TgaImage::WriteImage(ImageStream* stream) {
  if (!stream || !dib) return false;
  if (BitCount() < 8) {
    SetLastError("Bit depth must be 8 or 24");
    return false;
  }
  const bool palette = BitCount() == 8;
  const bool alpha = !palette && alphaChannel;
  // The zeroed descriptor announces bottom-to-top, left-to-right rows, which is the order the loop
  // below writes them in.
  BYTE raw[kHeaderSize] = {};
  raw[1] = palette ? 1 : 0;
  raw[2] = palette ? 1 : 2;
  PutLE16(raw + 5, palette ? 256 : 0);
  raw[7] = palette ? 24 : 0;
  PutLE16(raw + 12, static_cast<DWORD>(Width()));
  PutLE16(raw + 14, static_cast<DWORD>(Height()));
  raw[16] = palette ? 8 : alpha ? 32 : 24;
  stream->Write(raw, kHeaderSize, 1);
  if (palette) {
    BYTE map[256 * 3];
    for (int i = 0; i < 256; ++i) {
      RGBQUAD c = GetPaletteEntry(static_cast<BYTE>(i));
      map[3 * i] = c.rgbBlue;
      map[3 * i + 1] = c.rgbGreen;
      map[3 * i + 2] = c.rgbRed;
    }
    stream->Write(map, sizeof map, 1);
  }
  const std::size_t width = Width();
  std::vector<BYTE> line(width * 4);
  for (LONG y = 0; y < Height(); ++y) {
    if (alpha) {
      for (std::size_t x = 0; x < width; ++x) {
        std::memcpy(&line[4 * x], Row(y) + 3 * x, 3);
        // The overall opacity is folded into the stored alpha: 200 with alphaMax 128 becomes 200 *
        // 128 / 255 = 100.
        line[4 * x + 3] = static_cast<BYTE>(AlphaAt(static_cast<LONG>(x), y) * info.alphaMax / 255);
      }
      stream->Write(line.data(), 1, width * 4);
    } else {
      // The length leaves out the row padding, which the format lacks: 5 pixels at 24 bits write
      // 15 bytes of a 16-byte row.
      stream->Write(Row(y), 1, width * (BitCount() / 8));
    }
  }
  return true;
}
