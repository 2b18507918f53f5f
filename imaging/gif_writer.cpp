// The GIF writer and its run-length code emitter. The emitter sends the codes
// of single pixels and of runs of one pixel whose strings it knows the
// decoder's table to hold: after a clear code, codes B, B + 1, B + 2 ... stand
// for runs of 2, 3, 4 ... copies of the pixel sent first, because the decoder
// adds one entry per code it receives.
#include <cstring>

#include "imaging/gif_image.h"

namespace {

// A tile holds 17 * 15 = 255 pixels, so each can have a palette entry of its own while entry 0
// stays free for the transparent colour. A larger product would no longer fit a table of 256
// entries.
constexpr int kTileColumns = 17;
constexpr int kTileRows = 15;

// Newton's iteration from a power of two. Values below 2 return at once, since 0 would lead to a
// division by zero. The test for r + 1 stops an endless swing: for x = 3 the guesses would
// alternate between 1 and 2.
int IntegerSqrt(int x) {
  if (x < 2) return x;
  int r = 1;
  for (int t = x; t != 0; t >>= 2) r *= 2;
  for (;;) {
    int next = (x / r + r) / 2;
    if (next == r || next == r + 1) return r;
    r = next;
  }
}

}  // namespace

// Pictures of up to 8 bits become one frame on the global table; deeper ones become many tiles,
// each with a local table.
bool GifImage::WriteImage(ImageStream* stream) {
  if (!stream) {
    SetLastError("Can't open GIF for writing");
    return false;
  }
  out_ = stream;
  if (BitCount() > 8) {
    WriteTrueColorMosaic();
    return true;
  }
  WriteScreenDescriptor();
  WriteControlExtension();
  WriteFrame(false);
  WriteComment();
  out_->PutByte(0x3B);
  return true;
}

void GifImage::WriteWord(unsigned value) {
  out_->PutByte(static_cast<BYTE>(value & 0xFF));
  out_->PutByte(static_cast<BYTE>((value / 256) & 0xFF));
}

void GifImage::WritePalette() {
  for (DWORD i = 0; i < PaletteEntries(); ++i) {
    RGBQUAD q = GetPaletteEntry(static_cast<BYTE>(i));
    const BYTE rgb[3] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
    out_->Write(rgb, 1, 3);
  }
}

void GifImage::WriteScreenDescriptor() {
  out_->Write("GIF89a", 1, 6);
  WriteWord(static_cast<unsigned>(Width()));
  WriteWord(static_cast<unsigned>(Height()));
  const int bits = BitCount();
  const bool palette = PaletteEntries() != 0;
  // The low three bits give the table size as 2 << n, so 8 bits per pixel yield 0xF7 and 256
  // entries. Without a palette the top bit stays clear, which announces no global table.
  out_->PutByte(palette ? static_cast<BYTE>(0x80 | ((bits - 1) << 4) | (bits - 1)) : 0x11);
  out_->PutByte(0);
  out_->PutByte(0);
  if (palette) WritePalette();
}

void GifImage::WriteControlExtension() {
  // Bit 0 says whether the index byte counts. With no transparent index, -1 goes out as 255 and is
  // ignored because this bit is clear.
  control_[0] = static_cast<BYTE>(((disposal_ & 7) << 2) | (info.transparentIndex != -1 ? 1 : 0));
  control_[1] = static_cast<BYTE>(info.frameDelay & 0xFF);
  control_[2] = static_cast<BYTE>((info.frameDelay >> 8) & 0xFF);
  control_[3] = static_cast<BYTE>(info.transparentIndex & 0xFF);
  const BYTE head[3] = {0x21, 0xF9, 4};
  out_->Write(head, 1, 3);
  out_->Write(control_, 1, 4);
  out_->PutByte(0);
}

void GifImage::WriteFrame(bool localTable) {
  out_->PutByte(0x2C);
  WriteWord(static_cast<unsigned>(info.offsetX));
  WriteWord(static_cast<unsigned>(info.offsetY));
  WriteWord(static_cast<unsigned>(Width()));
  WriteWord(static_cast<unsigned>(Height()));
  out_->PutByte(localTable ? 0x87 : 0);
  if (localTable) WritePalette();
  // The format has no code size below 2, so 1-bit pictures use 2 as well, which makes their clear
  // code 4.
  const int minimum = BitCount() < 2 ? 2 : BitCount();
  out_->PutByte(static_cast<BYTE>(minimum));
  EmitCodes(minimum + 1);
  out_->PutByte(0);
}

void GifImage::WriteComment() {
  const std::size_t length = std::strlen(comment_);
  // A length byte of zero would already end the extension. Any other text goes out as one
  // sub-block, so its length must fit in a byte.
  if (length == 0) return;
  const BYTE head[3] = {0x21, 0xFE, static_cast<BYTE>(length)};
  out_->Write(head, 1, 3);
  out_->Write(comment_, 1, length);
  out_->PutByte(0);
}

// The tiles share this picture's stream and are placed by their offsets on a screen of the full
// size.
void GifImage::WriteTrueColorMosaic() {
  WriteScreenDescriptor();
  GifImage tile;
  tile.out_ = out_;
  const LONG width = Width(), height = Height();
  for (LONG top = 0; top < height; top += kTileRows) {
    const LONG rows = std::min<LONG>(kTileRows, height - top);
    for (LONG left = 0; left < width; left += kTileColumns) {
      const LONG columns = std::min<LONG>(kTileColumns, width - left);
      if (tile.Width() != columns || tile.Height() != rows || !tile.HasPicture())
        tile.Allocate(columns, rows, 8, kImageBmp);
      if (info.transparentIndex >= 0) {
        tile.info.transparentIndex = 0;
        tile.SetPaletteEntry(0, TransparentColor());
      }
      for (LONG i = 0; i < rows; ++i) {
        // Rows are stored bottom-up while top counts downwards: with height 40, top 15 and 15
        // rows, tile rows 0 to 14 take picture rows 10 to 24.
        const LONG y = height - top - rows + i;  // the picture's row of tile row i
        for (LONG j = 0; j < columns; ++j) {
          // The + 1 keeps entry 0 out of use; the last pixel of a full tile gets 17 * 14 + 1 + 16
          // = 255.
          const BYTE entry = static_cast<BYTE>(kTileColumns * i + 1 + j);
          tile.SetPaletteEntry(entry, PixelColorAt(left + j, y));
          tile.SetPixelIndexAt(j, i, tile.NearestPaletteIndex(tile.GetPaletteEntry(entry)));
        }
      }
      tile.info.offsetX = left;
      tile.info.offsetY = top;
      tile.WriteControlExtension();
      tile.WriteFrame(true);
    }
  }
  WriteComment();
  out_->PutByte(0x3B);
}

// Pixels come top row first, so the row index falls from Height() - 1. The result is -1 once all
// are handed out.
int GifImage::NextPixel() {
  if (pixelsLeft_ <= 0) return -1;
  --pixelsLeft_;
  const int pixel = PixelIndexAt(encodeColumn_, encodeRow_);
  if (++encodeColumn_ >= Width()) {
    encodeColumn_ = 0;
    --encodeRow_;
  }
  return pixel;
}

// ---- code emitter

void GifImage::ResetCodeState() {
  GifCodeEmitter& e = emitter_;
  e.codeWidth = e.initialWidth;
  // After n codes the decoder's next free slot is clearCode + 1 + n, so its codes widen at n =
  // clearCode - 1: 255 for 8-bit pictures.
  e.bump = e.initialBump = e.clearCode - 1;
  // Ordinary pixels clear the table just before the codes would widen, at 254 for 8-bit pictures.
  // With 3-bit codes that would come too often, so they are let grow to 4 bits.
  e.clearLimit = e.initialClearLimit = e.initialWidth <= 3 ? 9 : e.clearCode - 2;
  e.codesSinceClear = 0;
  e.tableSize = 0;
  e.justCleared = true;
}

// Codes are packed low bits first. Fewer than 8 bits remain between calls.
void GifImage::PutCode(int code) {
  GifCodeEmitter& e = emitter_;
  e.accumulator |= static_cast<std::uint32_t>(code) << e.bitCount;
  e.bitCount += e.codeWidth;
  while (e.bitCount >= 8) {
    PutBlockByte(static_cast<BYTE>(e.accumulator & 0xFF));
    e.accumulator >>= 8;
    e.bitCount -= 8;
  }
}

void GifImage::ClearTable() {
  // The clear code must still go out at the current width, so the reset follows it.
  PutCode(emitter_.clearCode);
  ResetCodeState();
}

// Run codes pass through here too, since every code counts towards the decoder's table growth. The
// call may clear the table, which callers must allow for.
void GifImage::EmitPlain(int code) {
  GifCodeEmitter& e = emitter_;
  e.justCleared = false;
  PutCode(code);
  ++e.codesSinceClear;
  if (e.codesSinceClear >= e.bump) {
    ++e.codeWidth;
    e.bump += 1 << (e.codeWidth - 1);
  }
  if (e.codesSinceClear >= e.clearLimit) ClearTable();
}

void GifImage::RestoreClearLimit() {
  GifCodeEmitter& e = emitter_;
  e.clearLimit = e.initialClearLimit;
  if (e.codesSinceClear >= e.clearLimit) ClearTable();
}

// Fewest codes for a run started on an empty table, where j codes cover 1 + 2 + ... + j pixels: 10
// pixels take 4 codes, 11 take 5.
int GifImage::TriangleCost(int count) const {
  const int n = emitter_.maxCodes;
  const int per = n * (n + 1) / 2;
  int cost = (count / per) * n;
  const int k = count % per;
  if (k > 0) {
    int j = IntegerSqrt(k);
    while (j * (j + 1) >= 2 * k) --j;
    while (j * (j + 1) < 2 * k) ++j;
    cost += j;
  }
  return cost;
}

// Sends ever longer runs, each using the entry the decoder has just gained. A run of 8 goes out as
// 1, 2, 3 and then 2 pixels.
void GifImage::FlushRunFromClear(int count) {
  GifCodeEmitter& e = emitter_;
  e.clearLimit = e.maxCodes;
  e.tablePixel = e.runPixel;
  int n = 1;
  while (count > 0) {
    if (n == 1) {
      e.tableSize = 1;
      EmitPlain(e.runPixel);
      --count;
    } else if (count >= n) {
      e.tableSize = n;
      EmitPlain(e.baseCode + n - 2);
      count -= n;
    } else if (count == 1) {
      ++e.tableSize;
      EmitPlain(e.runPixel);
      count = 0;
    } else {
      // Even a shorter code makes the decoder add the next longer run, so the known table still
      // grows by one.
      ++e.tableSize;
      EmitPlain(e.baseCode + count - 2);
      count = 0;
    }
    // A count of zero means EmitPlain cleared the table, so the run must start again from a single
    // pixel.
    n = e.codesSinceClear == 0 ? 1 : n + 1;
  }
  RestoreClearLimit();
}

void GifImage::FlushRunClearOrRepeat(int count) {
  // The 1 pays for the clear code. Four pixels are sent singly, as 1 + 3 is no gain; five cost 1 +
  // 3 and are worth a clear.
  if (1 + TriangleCost(count) < count) {
    ClearTable();
    FlushRunFromClear(count);
    return;
  }
  for (int i = 0; i < count; ++i) EmitPlain(emitter_.runPixel);
}

void GifImage::FlushRunWithTable(int count) {
  GifCodeEmitter& e = emitter_;
  int repeats = count / e.tableSize;
  int left = count % e.tableSize;
  int extra = left != 0 ? 1 : 0;
  // When the codes would overfill the table, the repeats are cut to fill it exactly. The last one
  // then triggers the clear, and the rest starts afresh.
  if (e.codesSinceClear + repeats + extra > e.maxCodes) {
    repeats = e.maxCodes - e.codesSinceClear;
    left = count - repeats * e.tableSize;
    extra = 1 + TriangleCost(left);
  }
  if (1 + TriangleCost(count) < repeats + extra) {
    ClearTable();
    FlushRunFromClear(count);
    return;
  }
  e.clearLimit = e.maxCodes;
  // With runs of up to 4 known, 10 pixels become two codes for 4 and one for 2.
  for (int i = 0; i < repeats; ++i) EmitPlain(e.baseCode + e.tableSize - 2);
  if (left != 0) {
    if (e.justCleared)
      FlushRunFromClear(left);
    else
      EmitPlain(left == 1 ? e.runPixel : e.baseCode + left - 2);
  }
  RestoreClearLimit();
}

void GifImage::FlushRun() {
  GifCodeEmitter& e = emitter_;
  if (e.runLength == 1)
    EmitPlain(e.runPixel);
  else if (e.justCleared)
    FlushRunFromClear(e.runLength);
  else if (e.tableSize < 2 || e.tablePixel != e.runPixel)
    FlushRunClearOrRepeat(e.runLength);
  else
    FlushRunWithTable(e.runLength);
  e.runLength = 0;
}

void GifImage::PutBlockByte(BYTE byte) {
  GifCodeEmitter& e = emitter_;
  e.block[e.blockLength++] = byte;
  if (e.blockLength == 255) WriteBlock();
}

void GifImage::WriteBlock() {
  GifCodeEmitter& e = emitter_;
  out_->PutByte(static_cast<BYTE>(e.blockLength));
  out_->Write(e.block, 1, e.blockLength);
  e.blockLength = 0;
}

void GifImage::FlushBlock() {
  // An empty block must not be written: its zero length would end the frame's data.
  if (emitter_.blockLength > 0) WriteBlock();
}

void GifImage::FlushCodes() {
  GifCodeEmitter& e = emitter_;
  if (e.bitCount > 0) PutBlockByte(static_cast<BYTE>(e.accumulator & 0xFF));
  e.accumulator = 0;
  e.bitCount = 0;
  FlushBlock();
}

void GifImage::EmitCodes(int initialWidth) {
  GifCodeEmitter& e = emitter_;
  e = GifCodeEmitter{};
  e.initialWidth = initialWidth;
  e.clearCode = 1 << (initialWidth - 1);
  e.endCode = e.clearCode + 1;
  e.baseCode = e.clearCode + 2;
  // Two codes short of the point where widths would pass 12 bits: 3837 against 3839 for 8-bit
  // pictures.
  e.maxCodes = 4093 - e.clearCode;
  encodeColumn_ = 0;
  encodeRow_ = Height() - 1;
  pixelsLeft_ = static_cast<std::int64_t>(Width()) * Height();
  ResetCodeState();
  PutCode(e.clearCode);
  for (;;) {
    const int pixel = NextPixel();
    // The closing -1 differs from every pixel, so it also flushes the last run before the loop
    // ends.
    if (e.runLength > 0 && pixel != e.runPixel) FlushRun();
    if (pixel == -1) break;
    if (e.runLength > 0 && pixel == e.runPixel) {
      ++e.runLength;
    } else {
      e.runPixel = pixel;
      e.runLength = 1;
    }
  }
  PutCode(e.endCode);
  FlushCodes();
}
