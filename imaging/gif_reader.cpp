// The GIF reader: frames, colour tables, extensions, interlace and the LZW
// decoder with codes of at most 12 bits.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/sys/byte_order.h"
#include "imaging/gif_image.h"

namespace {

constexpr int kScreenBytes = 13;
constexpr int kDescriptorBytes = 9;
constexpr int kErrorCodeSize = -20;
constexpr int kErrorLineBuffer = -10;
constexpr int kErrorStack = -30;
constexpr int kFrameSkipped = 2;

bool ReadByte(ImageStream* stream, BYTE& byte) { return stream->Read(&byte, 1, 1) == 1; }

// Frames without pixels, or too large to hold, are passed over unseen.
bool UsableFrame(LONG width, LONG height) {
  return width > 0 && height > 0 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels;
}

int TableEntries(BYTE flags) { return 2 << (flags & 7); }

int BitsForTable(int entries) { return entries <= 2 ? 1 : entries <= 16 ? 4 : 8; }

}  // namespace

void GifImage::SetComment(const char* text) {
  std::size_t n = std::min<std::size_t>(std::strlen(text), sizeof(comment_) - 1);
  std::memcpy(comment_, text, n);
  comment_[n] = '\0';
}

bool GifImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  try {
    return ReadFrames(stream);
  } catch (const std::bad_alloc&) {
    SetLastError("Can't allocate memory");
    return false;
  }
}

bool GifImage::ReadFrames(ImageStream* stream) {
  BYTE screen[kScreenBytes];
  if (stream->Read(screen, kScreenBytes, 1) != 1) return false;
  if (std::memcmp(screen, "GIF8", 4) != 0) return false;
  screenWidth_ = GetLE16(screen + 6);
  screenHeight_ = GetLE16(screen + 8);
  const BYTE screenFlags = screen[10];
  globalSize_ = 0;
  if (screenFlags & 0x80) {
    globalSize_ = TableEntries(screenFlags);
    std::memset(globalTable_, 0, sizeof(globalTable_));
    stream->Read(globalTable_, 3, globalSize_);
  }
  canvasCounter_ = globalSize_ ? 0 : 1;

  info.frameCount = CountFrames(stream);
  if (info.frameToLoad < 0 || info.frameToLoad >= info.frameCount) return false;
  // The counting pass met every graphic control block; each frame takes only
  // the one in front of it.
  std::memset(control_, 0, sizeof(control_));
  nextTransparent_ = -1;

  int frameIndex = 0;
  bool more = true;
  BYTE introducer = 0;
  while (more && ReadByte(stream, introducer)) {
    if (info.cancel) return false;
    if (introducer == 0x21) {
      more = ReadExtension(stream);
    } else if (introducer == 0x2C) {
      int result = ReadFrame(stream, frameIndex);
      if (result < 0) return false;
      if (result == 0) break;
      if (result == kFrameSkipped) continue;
      if (frameIndex == info.frameToLoad) more = false;
      else ++frameIndex;
    } else if (introducer == 0x3B) {
      break;
    }
  }
  AdoptCanvas();
  return true;
}

bool GifImage::ReadDescriptor(ImageStream* stream, FrameDescriptor& frame, BYTE* table,
                              int& tableSize) {
  BYTE raw[kDescriptorBytes];
  if (stream->Read(raw, kDescriptorBytes, 1) != 1) return false;
  frame.left = GetLE16(raw);
  frame.top = GetLE16(raw + 2);
  frame.width = GetLE16(raw + 4);
  frame.height = GetLE16(raw + 6);
  frame.flags = raw[8];
  if (frame.flags & 0x80) {
    tableSize = TableEntries(frame.flags);
    std::memset(table, 0, 768);
    stream->Read(table, 3, tableSize);
  }
  return true;
}

// 1: frame read, kFrameSkipped: an empty frame passed over, 0: no further
// frame can be read, -1: cancelled.
int GifImage::ReadFrame(ImageStream* stream, int frameIndex) {
  // A local table serves its own frame only; later frames go back to the
  // global table.
  BYTE table[768];
  std::memcpy(table, globalTable_, sizeof(table));
  int tableSize = globalSize_;
  FrameDescriptor frame;
  if (!ReadDescriptor(stream, frame, table, tableSize)) return 0;
  info.transparentIndex = nextTransparent_;
  nextTransparent_ = -1;
  if (!UsableFrame(frame.width, frame.height)) {
    SkipFrameData(stream);
    return kFrameSkipped;
  }
  if (frameIndex == 0 && frame.width != screenWidth_ && frame.height != screenHeight_)
    ++canvasCounter_;

  const bool keepPrevious = frameIndex > 0 && (control_[0] & 0x1C) == 4;
  std::unique_ptr<RasterImage> previous;
  if (keepPrevious && HasPicture())
    previous = std::make_unique<RasterImage>(*this, true, true, true);
  if (frameIndex == 0) firstTransparent_ = info.transparentIndex;

  if (!Allocate(frame.width, frame.height, BitsForTable(tableSize), kImageGif)) {
    SetLastError("Can't allocate memory");
    return -1;
  }
  if (tableSize) SetFramePalette(table, tableSize);

  GifRowCursor cursor{0, Height() - 1, this};
  StartFrameData(frame.height, frame.flags);
  DecodeFrame(stream, cursor, frame.width);
  if (info.cancel) return -1;

  if (previous && canvasCounter_ < 2) {
    // A frame with colours of its own cannot share the previous palette, nor
    // can one whose opaque pixels take the first frame's transparent index.
    if ((frame.flags & 0x80) || previous->PaletteEntries() == 0 ||
        PaintsIndex(*previous, *this, frame.left, frame.top, firstTransparent_)) {
      if (!OverlayFrameColours(*previous, *this, frame.left, frame.top)) {
        SetLastError("No colour is left to mark the transparent pixels");
        return -1;
      }
    } else {
      OverlayFrame(*previous, *this, frame.left, frame.top);
    }
    previous->info.transparentIndex = firstTransparent_;
    TakeBuffersFrom(*previous);
  }
  SeekPastFrameData(stream);
  if (canvasCounter_ >= 2) {
    info.frameToLoad = info.frameCount - 1;
    PaintOnCanvas(frame);
  }
  return 1;
}

void GifImage::SetFramePalette(const BYTE* table, int tableSize) {
  BYTE red[256], green[256], blue[256];
  bool white = false;
  for (int i = 0; i < 256; ++i) {
    red[i] = table[3 * i];
    green[i] = table[3 * i + 1];
    blue[i] = table[3 * i + 2];
    if (i < tableSize && red[i] == 255 && green[i] == 255 && blue[i] == 255) white = true;
  }
  if (info.transparentIndex == -1) {
    SetPaletteFromChannels(tableSize, red, green, blue);
    return;
  }
  // Unused entries read as white, so that a transparent index past the table
  // still names a colour.
  if (tableSize < 256) {
    for (int i = tableSize; i < 256; ++i) red[i] = green[i] = blue[i] = 255;
    white = true;
  }
  if (!white) red[255] = green[255] = blue[255] = 255;
  SetPaletteFromChannels(256, red, green, blue);
}

void GifImage::PaintOnCanvas(const FrameDescriptor& frame) {
  if (!canvas_) {
    canvas_ = std::make_unique<RasterImage>(screenWidth_, screenHeight_, 24, kImageGif);
    if (!canvas_->HasPicture()) return;
  }
  if (!canvas_->HasPicture()) return;
  const LONG canvasTop = canvas_->Height() - 1;
  // Only the part of the frame that lands on the canvas is visited.
  const LONG rows = std::min<LONG>(Height(), canvas_->Height() - frame.top);
  const LONG columns = std::min<LONG>(Width(), canvas_->Width() - frame.left);
  for (LONG row = 0; row < rows; ++row) {
    const LONG y = Height() - 1 - row;
    for (LONG x = 0; x < columns; ++x)
      canvas_->SetPixelColorAt(frame.left + x, canvasTop - (frame.top + row), PixelColorAt(x, y));
  }
}

void GifImage::AdoptCanvas() {
  if (!canvas_ || !canvas_->HasPicture()) return;
  RasterImageInfo& target = canvas_->info;
  if (control_[0] & 1) {
    target.transparentIndex = 0;
    target.transparentColor = TransparentColor();
  }
  target.frameCount = info.frameCount;
  target.frameToLoad = info.frameToLoad;
  target.frameDelay = info.frameDelay;
  target.cancel = info.cancel;
  TakeBuffersFrom(*canvas_);
  canvas_.reset();
}

LONG GifImage::CountFrames(ImageStream* stream) {
  const std::int64_t start = stream->Tell();
  LONG count = 0;
  BYTE introducer = 0;
  while (ReadByte(stream, introducer) && introducer != 0x3B) {
    if (introducer == 0x21) {
      ReadExtension(stream);
    } else if (introducer == 0x2C) {
      BYTE table[768];
      int tableSize = 0;
      FrameDescriptor frame;
      if (!ReadDescriptor(stream, frame, table, tableSize)) break;
      if (!UsableFrame(frame.width, frame.height)) {
        SkipFrameData(stream);
        continue;
      }
      ++count;
      SkipFrameData(stream);
    }
  }
  stream->Seek(start, 0);
  return count;
}

bool GifImage::ReadExtension(ImageStream* stream) {
  BYTE label = 0;
  if (!ReadByte(stream, label)) return false;
  BYTE size = 0;
  switch (label) {
    case 0xF9: {
      if (!ReadByte(stream, size)) return false;
      int got = 0;
      for (BYTE& b : control_) got += ReadByte(stream, b) ? 1 : 0;
      if (got != size) return false;
      nextTransparent_ = (control_[0] & 1) ? control_[3] : -1;
      info.frameDelay = GetLE16(control_ + 1);
      disposal_ = (control_[0] >> 2) & 7;
      break;
    }
    case 0xFE:
      if (!ReadByte(stream, size)) return false;
      // An empty comment is its own terminator.
      if (size == 0) {
        comment_[0] = '\0';
        return true;
      }
      if (stream->Read(comment_, size, 1) != 1) return false;
      comment_[size] = '\0';
      break;
    case 0xFF: {
      BYTE identifier[11], loop[3];
      if (!ReadByte(stream, size) || size != 11) return false;
      if (stream->Read(identifier, 11, 1) != 1) return false;
      if (!ReadByte(stream, size) || size != 3) return false;
      if (stream->Read(loop, 3, 1) != 1) return false;
      loopCount_ = loop[1] + 256 * loop[2];
      break;
    }
    default:
      break;
  }
  SkipSubBlocks(stream);
  return true;
}

void GifImage::SkipSubBlocks(ImageStream* stream) {
  BYTE size = 0;
  while (ReadByte(stream, size) && size != 0)
    if (!stream->Seek(size, 1)) break;
}

void GifImage::SkipFrameData(ImageStream* stream) {
  BYTE minimumCodeSize = 0;
  if (ReadByte(stream, minimumCodeSize)) SkipSubBlocks(stream);
}

void GifImage::StartFrameData(LONG height, BYTE flags) {
  interlaced_ = (flags & 0x40) != 0;
  nextRow_ = 0;
  rowStep_ = 8;
  frameHeight_ = height;
  pass_ = 0;
  aheadPosition_ = kReadAhead + 1;
}

// Back to one byte past the first read-ahead byte the decoder left, which
// passes over the empty block that ends the frame's data.
void GifImage::SeekPastFrameData(ImageStream* stream) {
  stream->Seek(static_cast<std::int64_t>(aheadPosition_) - aheadLength_ + 1, 1);
}

int GifImage::NextBufferedByte(ImageStream* stream) {
  if (aheadPosition_ >= aheadLength_) {
    aheadLength_ = static_cast<int>(stream->Read(ahead_.get(), 1, kReadAhead));
    aheadPosition_ = 0;
    if (aheadLength_ == 0) return -1;
  }
  return ahead_[aheadPosition_++];
}

void GifImage::InitDecoder(int minimumCodeSize) {
  codeSize_ = minimumCodeSize + 1;
  topSlot_ = 1 << codeSize_;
  clearCode_ = 1 << minimumCodeSize;
  endCode_ = clearCode_ + 1;
  firstFree_ = nextSlot_ = clearCode_ + 2;
  blockLeft_ = 0;
  bitsLeft_ = 0;
  currentByte_ = 0;
  subBlockPosition_ = 0;
  std::memset(stack_.get(), 0, kTableSlots);
  std::memset(suffix_.get(), 0, kTableSlots);
  std::fill_n(prefix_.get(), kTableSlots, std::uint16_t{0});
}

// Takes the next byte of the data, reading the next sub-block when the
// current one is used up. Returns a negative value at the end of the stream
// and the end code at an empty sub-block.
int GifImage::RefillSubBlock(ImageStream* stream) {
  if (blockLeft_ <= 0) {
    int size = NextBufferedByte(stream);
    if (size < 0) return size;
    blockLeft_ = size;
    for (int i = 0; i < size; ++i) {
      int b = NextBufferedByte(stream);
      if (b < 0) return b;
      subBlock_[i] = static_cast<BYTE>(b);
    }
    subBlockPosition_ = 0;
  }
  currentByte_ = subBlock_[subBlockPosition_ < 255 ? subBlockPosition_++ : 254];
  bitsLeft_ = 8;
  if (--blockLeft_ < 0) return endCode_;
  return 0;
}

int GifImage::NextCode(ImageStream* stream) {
  if (bitsLeft_ == 0) {
    int r = RefillSubBlock(stream);
    if (r != 0) return r;
  }
  std::uint32_t code = currentByte_ >> (8 - bitsLeft_);
  while (codeSize_ > bitsLeft_) {
    int got = bitsLeft_;
    int r = RefillSubBlock(stream);
    if (r != 0) return r;
    code |= static_cast<std::uint32_t>(currentByte_) << got;
    bitsLeft_ = got + 8;
  }
  bitsLeft_ -= codeSize_;
  return static_cast<int>(code & ((1u << codeSize_) - 1));
}

int GifImage::DecodeFrame(ImageStream* stream, GifRowCursor& cursor, LONG lineWidth) {
  const int minimum = NextBufferedByte(stream);
  if (minimum < 0) return minimum;
  if (minimum < 2 || minimum > 9) return kErrorCodeSize;
  InitDecoder(minimum);

  std::vector<BYTE> line;
  try {
    line.resize(static_cast<std::size_t>(lineWidth) + 1);
  } catch (const std::bad_alloc&) {
    return kErrorLineBuffer;
  }
  LONG filled = 0;
  // Appends one pixel; a full line goes to the picture.
  auto put = [&](BYTE pixel) -> int {
    line[filled++] = pixel;
    if (filled < lineWidth) return 0;
    filled = 0;
    return StoreLine(cursor, line.data(), lineWidth);
  };

  int oldCode = 0;
  int firstChar = 0;
  int code = 0;
  while ((code = NextCode(stream)) != endCode_) {
    if (code < 0) return 0;
    if (code == clearCode_) {
      codeSize_ = minimum + 1;
      nextSlot_ = firstFree_;
      topSlot_ = 1 << codeSize_;
      do code = NextCode(stream);
      while (code == clearCode_);
      if (code == endCode_ || code < 0) break;
      if (code >= nextSlot_) code = 0;
      oldCode = firstChar = code;
      if (int r = put(static_cast<BYTE>(code)); r < 0) return r;
      continue;
    }
    int depth = 0;
    int working = code;
    if (working >= nextSlot_) {
      stack_[depth++] = static_cast<BYTE>(firstChar);
      working = oldCode;
    }
    // Corrupt tables can link codes in a loop: the walk stops at the
    // stack's end.
    while (working >= firstFree_) {
      if (depth >= kTableSlots) return kErrorStack;
      stack_[depth++] = suffix_[working];
      working = prefix_[working];
    }
    if (depth >= kTableSlots) return kErrorStack;
    stack_[depth++] = static_cast<BYTE>(working);
    if (nextSlot_ < topSlot_) {
      firstChar = static_cast<BYTE>(working);
      suffix_[nextSlot_] = static_cast<BYTE>(working);
      prefix_[nextSlot_] = static_cast<std::uint16_t>(oldCode);
      ++nextSlot_;
      oldCode = code;
    }
    if (nextSlot_ >= topSlot_ && codeSize_ < 12) {
      topSlot_ <<= 1;
      ++codeSize_;
    }
    while (depth > 0)
      if (int r = put(stack_[--depth]); r < 0) return r;
  }
  if (filled > 0) return StoreLine(cursor, line.data(), filled);
  return 0;
}

int GifImage::StoreLine(GifRowCursor& cursor, BYTE* line, LONG length) {
  RasterImage* picture = cursor.picture;
  const LONG height = picture->Height();
  if (interlaced_) {
    const LONG target = height - 1 - nextRow_;
    if (target >= 0 && target < height) cursor.row = target;
    nextRow_ += rowStep_;
    if (nextRow_ >= frameHeight_) {
      do {
        if (pass_ > 0) rowStep_ /= 2;
        ++pass_;
      } while (rowStep_ / 2 > frameHeight_);
      nextRow_ = rowStep_ / 2;
    }
  } else if (cursor.column < 0 || cursor.row < 0 || cursor.row >= height) {
    return -1;
  }
  const LONG row = cursor.row;
  if (!interlaced_) --cursor.row;
  if (!picture->HasPicture() || row < 0 || row >= height) return 0;

  const int bits = picture->BitCount();
  std::size_t bytes = static_cast<std::size_t>(length);
  if (bits < 8) {
    const int perByte = 8 / bits;
    const BYTE mask = static_cast<BYTE>((1 << bits) - 1);
    bytes = (static_cast<std::size_t>(length) + perByte - 1) / perByte;
    for (std::size_t i = 0; i < bytes; ++i) {
      BYTE packed = 0;
      for (int k = 0; k < perByte; ++k) {
        std::size_t x = i * perByte + k;
        BYTE v = x < static_cast<std::size_t>(length) ? (line[x] & mask) : 0;
        packed = static_cast<BYTE>(packed | (v << (8 - bits * (k + 1))));
      }
      line[i] = packed;
    }
  }
  std::memcpy(picture->Row(row), line, std::min<std::size_t>(bytes, picture->info.stride));
  return 0;
}

// Calls `paint` for each pixel of the frame that lands inside the previous
// picture and is not the frame's transparent index (bottom-up rows).
template <class Paint>
void GifImage::ForEachVisiblePixel(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top,
                                   Paint paint) {
  const LONG transparent = frame.info.transparentIndex;
  const LONG previousTop = previous.Height() - 1;
  const LONG rows = std::min<LONG>(frame.Height(), previous.Height() - top);
  const LONG columns = std::min<LONG>(frame.Width(), previous.Width() - left);
  for (LONG row = 0; row < rows; ++row) {
    const LONG y = frame.Height() - 1 - row;
    for (LONG x = 0; x < columns; ++x) {
      if (transparent != -1 && frame.PixelIndexAt(x, y) == transparent) continue;
      paint(x, y, left + x, previousTop - (top + row));
    }
  }
}

template <class Test>
bool GifImage::AnyVisiblePixel(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top, Test test) {
  bool found = false;
  ForEachVisiblePixel(previous, frame, left, top, [&](LONG x, LONG y, LONG, LONG) { found = found || test(x, y); });
  return found;
}

bool GifImage::PaintsIndex(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top, LONG index) {
  return index != -1 &&
         AnyVisiblePixel(previous, frame, left, top, [&](LONG x, LONG y) { return frame.PixelIndexAt(x, y) == index; });
}

// The pixels of the picture so far that show nothing: those of the first
// frame's transparent index, or of the key colour once it holds colours.
std::vector<bool> GifImage::ClearPixels(const RasterImage& picture) const {
  const LONG width = picture.Width(), height = picture.Height();
  std::vector<bool> clear(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
  const bool indexed = picture.PaletteEntries() != 0;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x)
      clear[static_cast<std::size_t>(y) * width + x] =
          indexed ? picture.PixelIndexAt(x, y) == firstTransparent_
                  : SameQuad(picture.PixelColorAt(x, y), picture.info.transparentColor);
  return clear;
}

namespace {

DWORD ColourOf(RGBQUAD quad) { return QuadValue(quad) & 0xFFFFFF; }

bool SameColour(RGBQUAD a, RGBQUAD b) { return ColourOf(a) == ColourOf(b); }

// Paints the clear pixels of a 24-bit picture in its key colour, first
// moving the key to a colour no other pixel has when one of them has it.
// False when every colour is taken.
bool KeyClearPixels(RasterImage& picture, const std::vector<bool>& clear) {
  if (std::find(clear.begin(), clear.end(), true) == clear.end()) return true;
  const LONG width = picture.Width(), height = picture.Height();
  auto forEachPixel = [&](bool wanted, auto visit) {
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x)
        if (clear[static_cast<std::size_t>(y) * width + x] == wanted) visit(x, y);
  };
  RGBQUAD& key = picture.info.transparentColor;
  bool keyTaken = false;
  forEachPixel(false, [&](LONG x, LONG y) { keyTaken = keyTaken || SameColour(picture.PixelColorAt(x, y), key); });
  if (keyTaken) {
    constexpr DWORD kColours = DWORD{1} << 24;
    std::vector<bool> taken(kColours, false);
    forEachPixel(false, [&](LONG x, LONG y) { taken[ColourOf(picture.PixelColorAt(x, y))] = true; });
    const DWORD free = static_cast<DWORD>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    if (free == kColours) return false;
    key = RGBQUAD{BYTE(free), BYTE(free >> 8), BYTE(free >> 16), key.rgbReserved};
  }
  forEachPixel(true, [&](LONG x, LONG y) { picture.SetPixelColorAt(x, y, key); });
  return true;
}

}  // namespace

// Whether an opaque pixel of the picture so far, or a visible one of the
// frame, may have the key colour; only then are the clear pixels told apart
// pixel by pixel, which costs a pass over the whole picture.
bool GifImage::KeyMayBeShared(const RasterImage& previous, const RasterImage& frame, LONG left, LONG top,
                              RGBQUAD key) const {
  if (firstTransparent_ == -1) return false;
  for (DWORD i = 0; i < previous.PaletteEntries(); ++i)
    if (i != static_cast<DWORD>(firstTransparent_) && SameColour(previous.GetPaletteEntry(BYTE(i)), key)) return true;
  return AnyVisiblePixel(previous, frame, left, top,
                         [&](LONG x, LONG y) { return SameColour(frame.PixelColorAt(x, y), key); });
}

// Every pixel of the previous picture by its colour, then the frame's
// visible pixels by theirs; the result is a 24-bit picture keyed on a colour
// that only its clear pixels have, the first frame's transparent colour
// where it can be.
bool GifImage::OverlayFrameColours(RasterImage& previous, const RasterImage& frame, LONG left,
                                   LONG top) const {
  const bool indexed = previous.PaletteEntries() != 0;
  const RGBQUAD key = indexed && firstTransparent_ != -1 ? previous.GetPaletteEntry(BYTE(firstTransparent_))
                                                         : previous.info.transparentColor;
  const bool shared = KeyMayBeShared(previous, frame, left, top, key);
  std::vector<bool> clear = shared ? ClearPixels(previous) : std::vector<bool>{};
  if (indexed) {
    RasterImage colours(previous, true, false, false);
    if (!colours.HasPicture() || !previous.Allocate(previous.Width(), previous.Height(), 24, kImageGif)) return true;
    for (LONG y = 0; y < previous.Height(); ++y)
      for (LONG x = 0; x < previous.Width(); ++x) previous.SetPixelColorAt(x, y, colours.PixelColorAt(x, y));
    if (firstTransparent_ != -1) previous.info.transparentColor = key;
  }
  const LONG width = previous.Width();
  ForEachVisiblePixel(previous, frame, left, top, [&](LONG x, LONG y, LONG targetX, LONG targetY) {
    previous.SetPixelColorAt(targetX, targetY, frame.PixelColorAt(x, y));
    if (shared) clear[static_cast<std::size_t>(targetY) * width + targetX] = false;
  });
  return !shared || KeyClearPixels(previous, clear);
}

void GifImage::OverlayFrame(RasterImage& previous, const RasterImage& frame, LONG left,
                            LONG top) const {
  ForEachVisiblePixel(previous, frame, left, top, [&](LONG x, LONG y, LONG targetX, LONG targetY) {
    previous.SetPixelIndexAt(targetX, targetY, frame.PixelIndexAt(x, y));
  });
}
