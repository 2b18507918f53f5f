/*
 * Decodes and encodes PCX pictures, whose run-length coded lines follow a 128-byte header from the
 * top of the picture down. Reading sizes the picture from the header, lets one run decoder fill a
 * line at a time, turns each line into palette indexes or colour pixels, and sets the palette
 * last, because 256-colour files keep theirs behind the pixel data. Writing gathers the coded
 * lines in memory and sends them out in one piece after the header. Both run inside RunCodec and
 * report failures with ThrowCodecError.
 */
#include "imaging/pcx_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/byte_order.h"
#include "imaging/codec_error.h"

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr BYTE kPaletteSignature = 12;

// The palette pointer goes into the raw header bytes, so this must not outlive them.
struct PcxHeader {
  BYTE manufacturer, version, encoding, bitsPerPixel;
  LONG xMin, yMin, xMax, yMax;
  WORD dpiX, dpiY;
  const BYTE* palette16;  // 16 entries of red, green, blue
  BYTE planes;
  WORD bytesPerLine;
};

PcxHeader ParseHeader(const BYTE* b) {
  return PcxHeader{b[0],         b[1],         b[2],   b[3],  GetLE16(b + 4), GetLE16(b + 6), GetLE16(b + 8),
                   GetLE16(b + 10), GetLE16(b + 12), GetLE16(b + 14), b + 16, b[65], GetLE16(b + 66)};
}

// The run-length data of the whole picture, handed out one line at a time; a
// run may carry on into the next line but never past the picture's end.
class PcxRunDecoder {
 public:
  PcxRunDecoder(ImageStream* stream, std::uint64_t expected) : stream_(stream), expected_(expected) {}
  // What is left of a run stays pending: a run of 16 met with 10 bytes to go in the line gives its
  // other 6 to the next call.
  void Fill(BYTE* out, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
      if (pending_ == 0) NextRun();
      std::size_t take = std::min<std::size_t>(pending_, count - i);
      std::memset(out + i, value_, take);
      pending_ -= take;
      i += take;
    }
  }

 private:
  void NextRun() {
    // A run byte of 192 has length 0 and yields nothing, so the loop goes on until a run with
    // bytes turns up.
    while (pending_ == 0) {
      if (!stream_ || stream_->AtEnd()) ThrowCodecError("corrupted PCX");
      int c = stream_->GetByte();
      if (c < 0) ThrowCodecError("corrupted PCX");
      std::uint64_t count = 1;
      // The two top bits mark a run and the low six hold its length: 0xC5 is followed by a byte to
      // repeat 5 times. Lower values stand for themselves.
      if (c >= 192) {
        count = c & 63;
        int v = stream_->GetByte();
        if (v < 0) ThrowCodecError("corrupted PCX");
        c = v;
        // The check must come before the subtraction, as expected_ is unsigned and would wrap.
        if (count > expected_) ThrowCodecError("repeat count spans end of image");
      }
      value_ = static_cast<BYTE>(c);
      pending_ = static_cast<std::size_t>(count);
      expected_ -= count;
    }
  }

  ImageStream* stream_;
  std::uint64_t expected_;
  std::size_t pending_ = 0;
  BYTE value_ = 0;
};

}  // namespace

// Spreads packed pixels to one index a byte, high bits first: with 2 bits, 0xB4 gives 2, 3, 1, 0.
// The output takes bytesPerLine * 8 / bits bytes, however wide the picture is.
void PcxImage::UnpackPixels(BYTE* line, const BYTE* data, std::size_t bytesPerLine, int planes, int bits) {
  if (planes > 1) ThrowCodecError("Can't handle packed pixels with more than 1 plane.");
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return;
  const int perByte = 8 / bits;
  const BYTE mask = static_cast<BYTE>((1 << bits) - 1);
  for (std::size_t i = 0; i < bytesPerLine; ++i)
    for (int k = 0; k < perByte; ++k) *line++ = static_cast<BYTE>((data[i] >> (8 - bits * (k + 1))) & mask);
}

// Plane p supplies bit p of an index, so a top bit set in planes 0 and 2 makes the first index 5.
// The line needs eight bytes for every byte of one plane, and is cleared first because the bits
// are ORed in.
void PcxImage::PlanesToIndexes(BYTE* line, const BYTE* planeData, std::size_t bytesPerLine, int planes, int bits) {
  if (planes > 4) ThrowCodecError("Can't handle more than 4 planes");
  if (bits != 1) ThrowCodecError("Can't handle more than 1 bit per pixel");
  std::memset(line, 0, bytesPerLine * 8);
  for (int p = 0; p < planes; ++p)
    for (std::size_t i = 0; i < bytesPerLine; ++i) {
      BYTE b = planeData[p * bytesPerLine + i];
      for (int bit = 0; bit < 8; ++bit)
        if (b & (0x80 >> bit)) line[i * 8 + bit] |= static_cast<BYTE>(1 << p);
    }
}

bool PcxImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  return RunCodec(info, [&] {
    BYTE raw[kHeaderSize];
    if (stream->Read(raw, kHeaderSize, 1) != 1) ThrowCodecError("Can't read PCX image");
    const PcxHeader h = ParseHeader(raw);
    if (h.manufacturer != 10) ThrowCodecError("Error: Not a PCX file");
    if (h.encoding != 1) ThrowCodecError("PCX file has unknown encoding scheme");
    // Both corners belong to the picture: 0 to 639 is 640 pixels.
    const LONG width = h.xMax - h.xMin + 1, height = h.yMax - h.yMin + 1;
    info.dpiX = h.dpiX;
    info.dpiY = h.dpiY;
    if (h.planes > 4) ThrowCodecError("Can't handle image with more than 4 planes");

    const bool colourPlanes = h.bitsPerPixel == 8 && (h.planes == 3 || h.planes == 4);
    // Two to four planes of one bit make indexes of up to four bits.
    const LONG depth = colourPlanes ? 24 : (h.planes > 1 && h.bitsPerPixel == 1) ? 4 : h.bitsPerPixel;
    if (!Allocate(width, height, depth, 0)) ThrowCodecError("Can't allocate memory");
    if (colourPlanes && h.planes == 4 && !CreateAlphaChannel()) ThrowCodecError("Can't allocate memory");
    if (info.cancel) ThrowCodecError("Cancelled");

    // Lines are sized for the picture's width as well as for what the header
    // says a line holds.
    const std::size_t bytesPerLine = h.bytesPerLine;
    const std::size_t lineBytes = bytesPerLine * std::max<int>(h.planes, 1);
    std::vector<BYTE> data(lineBytes, 0);
    std::vector<BYTE> indexes(std::max<std::size_t>(bytesPerLine * 8, static_cast<std::size_t>(width)), 0);
    PcxRunDecoder decoder(stream, std::uint64_t{bytesPerLine} * h.planes * static_cast<std::uint64_t>(height));
    // Pixels beyond what a line holds stay black.
    const int bits = std::max<int>(h.bitsPerPixel, 1);
    // The number of pixels a line really supplies: 100 bytes of 4-bit pixels cover 200 columns of
    // a picture 250 wide. The lower bound on bits keeps a depth of zero from becoming the divisor.
    const LONG covered = static_cast<LONG>(std::min<std::size_t>(
        width, colourPlanes ? bytesPerLine : h.planes <= 1 ? bytesPerLine * 8 / bits : bytesPerLine * 8));
    auto planeByte = [&](int plane, LONG x) { return data[plane * bytesPerLine + x]; };
    // A file without planes holds no pixels: its picture stays black.
    for (LONG r = 0; r < height && h.planes > 0; ++r) {
      if (info.cancel) ThrowCodecError("Cancelled");
      decoder.Fill(data.data(), bytesPerLine * h.planes);
      const LONG y = height - 1 - r;
      if (colourPlanes) {
        BYTE* row = Row(y);
        for (LONG x = 0; x < covered; ++x) {
          // Planes come as red, green and blue, while the picture stores blue first.
          row[3 * x] = planeByte(2, x);
          row[3 * x + 1] = planeByte(1, x);
          row[3 * x + 2] = planeByte(0, x);
          if (h.planes == 4) SetAlphaAt(x, y, planeByte(3, x));
        }
        continue;
      }
      if (h.planes <= 1)
        UnpackPixels(indexes.data(), data.data(), bytesPerLine, h.planes, h.bitsPerPixel);
      else
        PlanesToIndexes(indexes.data(), data.data(), bytesPerLine, h.planes, h.bitsPerPixel);
      for (LONG x = 0; x < covered; ++x) SetPixelIndexAt(x, y, indexes[x]);
    }

    // The palette: the header's 16 entries, the 256 at the end of 8-bit
    // files, or black and white for one bit.
    std::vector<BYTE> palette(256 * 3, 0);
    std::memcpy(palette.data(), h.palette16, 48);
    if (h.bitsPerPixel == 8 && h.planes == 1) {
      // The signature is the byte right after the last run, so it can be read only once all lines
      // are decoded.
      if (stream->GetByte() != kPaletteSignature) ThrowCodecError("bad color map signature");
      stream->Read(palette.data(), 1, palette.size());
    } else if (h.bitsPerPixel == 1 && h.planes == 1) {
      std::fill_n(palette.begin(), 3, 0);
      std::fill_n(palette.begin() + 3, 3, 255);
    }
    SetPaletteFromTriples(palette.data(), 256);
    return true;
  });
}

// Collects equal bytes over several calls in the caller's lastValue and runCount, which start a
// line at 0. Values 5, 5, 7 and the end mark -1 put out C2 05 07. The end marks are negative and
// so differ from all bytes, which pushes out the last run.
void PcxImage::PutRunByte(int value, int& lastValue, int& runCount, ImageStream* stream) {
  if (value != lastValue && runCount > 0) {
    // A lone value of 192 or more still goes out as a run of one, since a reader would take it for
    // a length.
    if (runCount == 1 && lastValue < 192) {
      stream->PutByte(static_cast<BYTE>(lastValue));
    } else {
      stream->PutByte(static_cast<BYTE>(0xC0 | runCount));
      stream->PutByte(static_cast<BYTE>(lastValue));
    }
    runCount = 0;
  } else if (runCount == 63) {
    // 63 is the longest run that six bits can hold.
    stream->PutByte(0xFF);
    stream->PutByte(static_cast<BYTE>(lastValue));
    runCount = 0;
  }
  // The end mark -2 also adds the zero byte that brings an odd line to its even length.
  if (value == -2) stream->PutByte(0);
  lastValue = value;
  ++runCount;
}

// Codes a whole line held in memory by the same rules as PutRunByte; no run crosses the line's
// end.
void PcxImage::EncodeLine(const BYTE* bytes, std::size_t length, ImageStream* stream) {
  for (std::size_t i = 0; i < length;) {
    std::size_t run = 1;
    while (i + run < length && run < 63 && bytes[i + run] == bytes[i]) ++run;
    if (run == 1 && bytes[i] < 192) {
      stream->PutByte(bytes[i]);
    } else {
      stream->PutByte(static_cast<BYTE>(0xC0 | run));
      stream->PutByte(bytes[i]);
    }
    i += run;
  }
}

// The reverse of PlanesToIndexes for one plane. Pixels fill a byte from its top bit, so pixel 9
// lands at 0x40 in byte 1.
void PcxImage::ExtractPlane(const BYTE* indexes, std::size_t count, BYTE* line, int plane) {
  std::memset(line, 0, (count + 7) / 8);
  for (std::size_t i = 0; i < count; ++i)
    if (indexes[i] & (1 << plane)) line[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
}

bool PcxImage::WriteImage(ImageStream* stream) {
  if (!stream || !dib) return false;
  return RunCodec(info, [&] {
    const LONG width = Width(), height = Height();
    const bool palette = PaletteEntries() != 0;
    const bool wide = BitCount() >= 8;
    BYTE raw[kHeaderSize] = {};
    raw[0] = 10;
    raw[1] = 5;
    raw[2] = 1;
    raw[3] = wide ? 8 : 1;
    PutLE16(raw + 8, static_cast<DWORD>(width - 1));
    PutLE16(raw + 10, static_cast<DWORD>(height - 1));
    PutLE16(raw + 12, static_cast<DWORD>(info.dpiX));
    PutLE16(raw + 14, static_cast<DWORD>(info.dpiY));
    int planes;
    std::size_t bytesPerLine;
    if (wide) {
      planes = palette ? 1 : alphaChannel ? 4 : 3;
      bytesPerLine = width;
    } else {
      planes = PaletteEntries() == 16 ? 4 : 1;
      bytesPerLine = (width + 7) / 8;
      if (planes == 1) {
        std::fill_n(raw + 19, 3, 255);  // entry 0 black, entry 1 white
      } else {
        for (BYTE i = 0; i < 16; ++i) GetPaletteRgb(i, raw[16 + 3 * i], raw[17 + 3 * i], raw[18 + 3 * i]);
      }
    }
    // Lines have an even length, so 5 bytes become 6. For 8-bit planes the end mark -2 writes the
    // extra byte, and for bit planes it is part of the line buffer.
    bytesPerLine += bytesPerLine & 1;
    raw[65] = static_cast<BYTE>(planes);
    PutLE16(raw + 66, static_cast<DWORD>(bytesPerLine));
    PutLE16(raw + 68, palette ? 0 : 1);
    if (stream->Write(raw, kHeaderSize, 1) != 1) ThrowCodecError("cannot write PCX header");

    MemoryImageStream encoded;
    const int endValue = (width & 1) ? -2 : -1;
    if (wide) {
      for (LONG y = height - 1; y >= 0; --y)
        for (int p = 0; p < planes; ++p) {
          // Fresh run state for this plane, so that no run carries on from one plane into the
          // next.
          int last = 0, count = 0;
          for (LONG x = 0; x < width; ++x) {
            // For colour planes, 2 - p picks red, green and blue for planes 0, 1 and 2 out of a
            // pixel stored blue first.
            BYTE value = palette ? PixelIndexAt(x, y)
                         : p == 3 ? AlphaAt(x, y)
                                  : Row(y)[3 * x + 2 - p];
            PutRunByte(value, last, count, &encoded);
          }
          PutRunByte(endValue, last, count, &encoded);
        }
      if (palette) {
        encoded.PutByte(kPaletteSignature);
        for (int i = 0; i < 256; ++i) {
          BYTE rgb[3];
          GetPaletteRgb(static_cast<BYTE>(i), rgb[0], rgb[1], rgb[2]);
          encoded.Write(rgb, 1, 3);
        }
      }
    } else {
      const bool invert = StoresInvertedBits();
      std::vector<BYTE> indexes(static_cast<std::size_t>(width)), line(bytesPerLine);
      for (LONG y = height - 1; y >= 0; --y) {
        for (LONG x = 0; x < width; ++x) {
          BYTE index = PixelIndexAt(x, y);
          indexes[x] = invert ? static_cast<BYTE>(1 - index) : index;
        }
        for (int p = 0; p < planes; ++p) {
          // ExtractPlane clears only (width + 7) / 8 bytes, so a padding byte after them is
          // cleared here.
          std::fill(line.begin(), line.end(), 0);
          ExtractPlane(indexes.data(), indexes.size(), line.data(), p);
          EncodeLine(line.data(), line.size(), &encoded);
        }
      }
    }
    if (encoded.Length() > 0) stream->Write(encoded.Data(), 1, static_cast<std::size_t>(encoded.Length()));
    return true;
  });
}
