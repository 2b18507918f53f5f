#include "mux/bit_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "mux/logging.h"
#include "mux/mux_assert.h"

CBitReader::CBitReader() = default;
CBitReader::~CBitReader() = default;

void CBitReader::StepToNextByte() {
  bitIndex_ = 8;
  ++byteIndex_;
  if (byteIndex_ == buffered_) ReadIntoBuffer(kReadChunk);
}

uint32_t CBitReader::ReadBit() {
  if (endOfStream_) return 0;
  ++bitCount_;
  --bitIndex_;
  const uint32_t bit = (buffer_[byteIndex_] >> bitIndex_) & 1;
  if (bitIndex_ == 0) StepToNextByte();
  return bit;
}

uint32_t CBitReader::ReadBits(int n) {
  uint32_t value = 0;
  if (bitIndex_ == 8 && n % 8 == 0) {
    for (; n > 0; n -= 8) {
      if (endOfStream_) return 0;
      value = value << 8 | buffer_[byteIndex_];
      bitCount_ += 8;
      StepToNextByte();
    }
    return value;
  }
  for (; n > 0; --n) {
    if (endOfStream_) return 0;
    value = value << 1 | ReadBit();
  }
  return value;
}

bool CBitReader::FindSyncWord(uint32_t word, int lengthBits, int64_t limit) {
  while (bitIndex_ != 8 && !endOfStream_) ReadBit();
  if (lengthBits % 8 == 0) return FindByteAlignedWord(word, lengthBits / 8, limit);
  const uint32_t mask = lengthBits == 32 ? 0xFFFFFFFFu : (1u << lengthBits) - 1;
  uint32_t window = ReadBits(lengthBits);
  while (!endOfStream_) {
    if ((window & mask) == word) return true;
    if (--limit <= 0) return false;
    window = window << 8 | ReadBits(8);
  }
  return false;
}

namespace {

// The last byte of the first window in [scan, end) that holds the pattern,
// or null. Each window ends at a byte from scan on; lengthBytes - 1 bytes
// before scan are buffered too.
const uint8_t* FindWindowEnd(const uint8_t* scan, const uint8_t* end, const uint8_t* pattern, int lengthBytes) {
  if (lengthBytes == 3 && pattern[0] == 0 && pattern[1] == 0 && pattern[2] == 1) {
#ifdef __SSE2__
    // Sixteen windows at a time: a 01 with two zero bytes in front.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    for (; end - scan >= 16; scan += 16) {
      const __m128i ones = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan)), one);
      const __m128i zeros1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan - 1)), zero);
      const __m128i zeros2 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan - 2)), zero);
      const int hits = _mm_movemask_epi8(_mm_and_si128(ones, _mm_and_si128(zeros1, zeros2)));
      if (hits) return scan + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    // A byte above 1 rules out three windows at once.
    while (scan < end) {
      if (*scan > 1) {
        scan += 3;
      } else if (*scan == 0) {
        ++scan;
      } else {
        if (scan[-1] == 0 && scan[-2] == 0) return scan;
        scan += 3;
      }
    }
    return nullptr;
  }
  const uint8_t last = pattern[lengthBytes - 1];
  while (scan < end) {
    scan = static_cast<const uint8_t*>(std::memchr(scan, last, end - scan));
    if (!scan) return nullptr;
    if (std::memcmp(scan - (lengthBytes - 1), pattern, lengthBytes - 1) == 0) return scan;
    ++scan;
  }
  return nullptr;
}

}  // namespace

// Searches the buffered bytes directly for the word's bytes; the cursor ends
// just after the word, or after the last window tried when the limit runs out.
bool CBitReader::FindByteAlignedWord(uint32_t word, int lengthBytes, int64_t limit) {
  uint8_t pattern[4];
  for (int i = 0; i < lengthBytes; ++i)
    pattern[i] = static_cast<uint8_t>(word >> (8 * (lengthBytes - 1 - i)));
  int64_t tried = 0;  // window start positions tried so far
  for (;;) {
    if (endOfStream_) return false;
    // Make sure a whole window is buffered.
    while (buffered_ - byteIndex_ < static_cast<uint32_t>(lengthBytes))
      if (!ReadIntoBuffer(kReadChunk)) {
        const uint32_t rest = buffered_ - byteIndex_;
        bitCount_ += 8 * static_cast<int64_t>(rest);
        byteIndex_ = buffered_;
        return false;
      }
    const uint8_t* base = buffer_.get() + byteIndex_;
    const int64_t windows = std::min<int64_t>(buffered_ - byteIndex_ - lengthBytes + 1, limit - tried);
    const uint8_t* scan = base + lengthBytes - 1;
    const uint8_t* found = FindWindowEnd(scan, scan + windows, pattern, lengthBytes);
    if (found) {
      const uint32_t advance = static_cast<uint32_t>(found + 1 - base);
      bitCount_ += 8 * static_cast<int64_t>(advance);
      byteIndex_ += advance - 1;
      StepToNextByte();
      return true;
    }
    tried += windows;
    if (tried >= limit) {
      const uint32_t advance = static_cast<uint32_t>(windows) + lengthBytes - 1;
      bitCount_ += 8 * static_cast<int64_t>(advance);
      byteIndex_ += advance - 1;
      StepToNextByte();
      return false;
    }
    // Keep the last partial window and look at more data.
    const uint32_t advance = static_cast<uint32_t>(windows);
    bitCount_ += 8 * static_cast<int64_t>(advance);
    byteIndex_ += advance;
  }
}

void CBitReader::SkipBytes(uint64_t n) {
  MuxAssert(bitIndex_ == 8, "bitidx == 8");
  while (n > 0 && !endOfStream_) {
    const uint64_t step = std::min<uint64_t>(n, buffered_ - byteIndex_);
    byteIndex_ += static_cast<uint32_t>(step);
    bitCount_ += 8 * static_cast<int64_t>(step);
    n -= step;
    if (byteIndex_ == buffered_ && !ReadIntoBuffer(std::max<uint64_t>(std::min<uint64_t>(n, kBufferCeiling / 2), kReadChunk)))
      return;
  }
}

CBitReader::State CBitReader::SaveState() const {
  return State{byteIndex_, bitIndex_, bitCount_, readPosition_, bufferStart_, endOfStream_};
}

void CBitReader::RestoreState(const State& state) {
  MuxAssert(state.bufferStart == bufferStart_, "state saved in the same buffer");
  byteIndex_ = state.byteIndex;
  bitIndex_ = state.bitIndex;
  bitCount_ = state.bitCount;
  readPosition_ = state.readPosition;
  endOfStream_ = state.endOfStream;
}

size_t CBitReader::ReadBufferedBytes(uint8_t* destination, size_t n) {
  if (readPosition_ < bufferStart_)
    LogErrorAndExit("INTERNAL ERROR: access to input stream buffer @ %lld: before first buffered byte (%lld)",
                    static_cast<long long>(readPosition_), static_cast<long long>(bufferStart_));
  const int64_t offset = readPosition_ - bufferStart_;
  if (offset + static_cast<int64_t>(n) > buffered_) {
    if (!AtEnd())
      LogErrorAndExit(
          "INTERNAL ERROR: access to input stream buffer beyond last buffered byte @POS=%lld END=%d REQ=%lld + %d bytes",
          static_cast<long long>(readPosition_), static_cast<int>(buffered_), static_cast<long long>(offset),
          static_cast<int>(n));
    n = static_cast<size_t>(buffered_ - offset);
  }
  std::memcpy(destination, buffer_.get() + offset, n);
  readPosition_ += static_cast<int64_t>(n);
  return n;
}

void CBitReader::FlushBefore(int64_t position) {
  if (position > bufferStart_ + buffered_)
    LogErrorAndExit("INTERNAL ERROR: attempt to flush input beyond buffered amount");
  if (position < bufferStart_)
    LogErrorAndExit("INTERNAL ERROR: attempt to flush input stream before  first buffered byte %lld last is %lld",
                    static_cast<long long>(position), static_cast<long long>(bufferStart_));
  const uint32_t drop = static_cast<uint32_t>(position - bufferStart_);
  if (drop < capacity_ / 2 || drop > byteIndex_) return;
  std::memmove(buffer_.get(), buffer_.get() + drop, buffered_ - drop);
  bufferStart_ = position;
  buffered_ -= drop;
  byteIndex_ -= drop;
}

void CBitReader::ReserveBuffer(uint32_t size) {
  if (size > kBufferCeiling)
    LogErrorAndExit("INTERNAL ERROR: additional data required but  input buffer size would exceed ceiling");
  if (buffered_ >= size || size == capacity_) return;
  std::unique_ptr<uint8_t[]> grown(new uint8_t[size]);
  if (buffered_) std::memcpy(grown.get(), buffer_.get(), buffered_);
  buffer_ = std::move(grown);
  capacity_ = size;
}

uint8_t* CBitReader::GrowForAppend(uint32_t n) {
  MuxAssert(capacity_ != 0, "resize_size != 0");
  uint64_t size = capacity_;
  while (size - buffered_ < n) size *= 2;
  if (size > kBufferCeiling)
    LogErrorAndExit("INTERNAL ERROR: additional data required but  input buffer size would exceed ceiling");
  ReserveBuffer(static_cast<uint32_t>(size));
  return buffer_.get() + buffered_;
}

bool CBitReader::ReadIntoBuffer(uint32_t wanted) {
  uint32_t chunk = 16384;
  while (chunk < wanted) chunk *= 2;
  uint8_t* destination = GrowForAppend(chunk);
  const size_t got = ReadBytes(destination, chunk);
  buffered_ += static_cast<uint32_t>(got);
  MuxAssert(buffered_ <= capacity_, "buffered <= bfr_size");
  if (got == 0) {
    endOfStream_ = true;
    return false;
  }
  return true;
}

CFileBitReader::CFileBitReader(const std::filesystem::path& path, uint32_t firstBufferSize) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) LogErrorAndExit("Unable to open file %s for reading.", path.c_str());
  SetName(path.string());
  posix_fadvise(fileno(file_), 0, 0, POSIX_FADV_SEQUENTIAL);
  ReserveBuffer(firstBufferSize);
  if (!ReadIntoBuffer(kReadChunk)) {
    std::fclose(file_);
    file_ = nullptr;
    LogErrorAndExit("Unable to read from %s.", path.c_str());
  }
}

CFileBitReader::~CFileBitReader() {
  if (file_) std::fclose(file_);
}

size_t CFileBitReader::ReadBytes(uint8_t* destination, size_t count) {
  return std::fread(destination, 1, count, file_);
}

bool CFileBitReader::AtEnd() { return std::feof(file_) != 0; }
