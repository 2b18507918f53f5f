/*
 * Converts between one-bit pictures and WBMP streams. Both directions handle two zero bytes, then
 * width and height as multi-byte integers, then rows packed to whole bytes. Rows run from the top
 * in the stream and from the bottom in memory, so both loops count down.
 */
#include "imaging/wbmp_image.h"

#include <cstring>
#include <vector>

#include "imaging/codec_error.h"

namespace {

// Sizes are multi-byte integers: 7 bits a byte, most significant first, bit 7
// set on every byte but the last. Five bytes hold any 32-bit value.
constexpr int kMaxIntegerBytes = 5;

// Fails at the end of the stream, or when the fifth byte still announces another. The bytes 0x82
// 0x2C give 2 * 128 + 44 = 300.
bool ReadInteger(ImageStream* stream, DWORD& value) {
  value = 0;
  for (int i = 0; i < kMaxIntegerBytes; ++i) {
    int b = stream->GetByte();
    if (b < 0) return false;
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Groups are collected lowest first and sent in reverse; n is 0 for the last one, which alone goes
// out without bit 7. Zero still takes one byte.
void WriteInteger(ImageStream* stream, DWORD value) {
  BYTE bytes[kMaxIntegerBytes];
  int n = 0;
  do {
    bytes[n++] = static_cast<BYTE>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n-- > 0) stream->PutByte(static_cast<BYTE>(bytes[n] | (n ? 0x80 : 0)));
}

}  // namespace

bool WbmpImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    const int type = stream->GetByte();
    const int fixedHeader = stream->GetByte();
    DWORD width = 0, height = 0;
    if (type < 0 || fixedHeader < 0) ThrowCodecError("Not a WBMP");
    if (type != 0) ThrowCodecError("Unsupported WBMP type");
    if (!ReadInteger(stream, width) || !ReadInteger(stream, height)) ThrowCodecError("Not a WBMP");
    // Larger sizes would turn negative as LONG.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
      ThrowCodecError("Corrupted WBMP");
    if (!Allocate(static_cast<LONG>(width), static_cast<LONG>(height), 1, kImageWbmp))
      ThrowCodecError("WBMP Create failed");
    SetGreyPalette();
    // A stream that ends early is still accepted: rows it did not reach keep index 0.
    std::memset(info.pixels, 0, header.biSizeImage);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (LONG y = Height() - 1; y >= 0; --y)
      if (stream->Read(Row(y), rowBytes, 1) != 1) break;
    return true;
  });
}

bool WbmpImage::WriteImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    if (BitCount() != 1) ThrowCodecError("Can't save this image as WBMP");
    stream->PutByte(0);
    stream->PutByte(0);
    WriteInteger(stream, static_cast<DWORD>(Width()));
    WriteInteger(stream, static_cast<DWORD>(Height()));
    const std::size_t rowBytes = (static_cast<std::size_t>(Width()) + 7) / 8;
    // A set bit is white in the file, whatever the palette says.
    const bool invert = StoresInvertedBits();
    // Inverting also sets the unused bits at the row's end, and this mask clears them. Width 10
    // gives 0xFF << 6, so 0xC0 keeps two bits; width 16 gives 0xFF.
    const BYTE lastByteBits = static_cast<BYTE>(0xFF << ((8 - Width() % 8) % 8));
    std::vector<BYTE> row(rowBytes);
    for (LONG y = Height() - 1; y >= 0; --y) {
      // Inversion works on a copy, so the picture's own bits stay unchanged.
      std::memcpy(row.data(), Row(y), rowBytes);
      if (invert) {
        for (BYTE& b : row) b = static_cast<BYTE>(~b);
        row.back() &= lastByteBits;
      }
      stream->Write(row.data(), 1, rowBytes);
    }
    return true;
  });
}
