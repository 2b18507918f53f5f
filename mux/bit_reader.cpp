/*
 * Buffers a stream for two readers at different positions: the bit cursor parses and searches
 * ahead, and the byte cursor hands out payload later. Running out of bytes at the bit cursor
 * triggers ReadIntoBuffer, which first drops what both sides have finished with, then grows the
 * ring if needed and appends a block. FlushBefore marks payload as finished, so without it the
 * buffer grows towards its ceiling. Refills can move the data pointer and change indices, so raw
 * pointers into the buffer are taken again after each one.
 */
#include "mux/bit_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "mux/mux_assert.h"
#include "mux/start_code_scan.h"
#include "platform/sys/input_file.h"
#include "platform/sys/logging.h"

namespace {

uint64_t BigEndian(uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(loaded);
  return loaded;
}

}  // namespace

CBitReader::CBitReader() = default;
CBitReader::~CBitReader() = default;

// Refills as soon as the last buffered byte is used up. Afterwards the cursor is on a buffered
// byte or endOfStream_ is set, which is why callers can read data_[byteIndex_] after testing that
// flag alone.
void CBitReader::StepToNextByte() {
  bitIndex_ = 8;
  ++byteIndex_;
  if (byteIndex_ == buffered_) ReadIntoBuffer(kReadChunk);
}

void CBitReader::AlignToByte() {
  while (bitIndex_ != 8 && !endOfStream_) ReadBit();
}

uint32_t CBitReader::ReadBit() {
  if (endOfStream_) return 0;
  ++bitCount_;
  // bitIndex_ counts the bits still unread in the current byte, from 8 down to 1 between calls.
  --bitIndex_;
  const uint32_t bit = (data_[byteIndex_] >> bitIndex_) & 1;
  if (bitIndex_ == 0) StepToNextByte();
  return bit;
}

// Takes the bits from one big-endian word when eight bytes are buffered from
// the cursor on.
uint32_t CBitReader::ReadBits(int n) {
  // For n up to 32, at most 7 + 32 = 39 bits are passed, so the cursor stays inside the eight
  // bytes and needs no refill. Zero is sent away because the final shift by 64 would be undefined.
  if (n <= 0 || endOfStream_ || buffered_ - byteIndex_ < sizeof(uint64_t)) return ReadBitsBytewise(n);
  uint64_t word;
  std::memcpy(&word, data_ + byteIndex_, sizeof word);
  // With 5 bits left in the byte and n = 12, used is 3 and end is 15: the cursor moves one byte on
  // and leaves 1 bit there.
  const unsigned used = 8 - bitIndex_, end = used + static_cast<unsigned>(n);
  byteIndex_ += end / 8;
  bitIndex_ = 8 - end % 8;
  bitCount_ += n;
  return static_cast<uint32_t>(BigEndian(word) << used >> (64 - n));
}

// Takes as many bits from each byte as it can at once. Kept apart, so that
// the word path above needs no registers saved.
[[gnu::noinline]] uint32_t CBitReader::ReadBitsBytewise(int n) {
  uint32_t value = 0;
  while (n > 0) {
    // A stream that ends in the middle of a value gives 0, not the bits gathered so far.
    if (endOfStream_) return 0;
    const int take = std::min(n, static_cast<int>(bitIndex_));
    bitIndex_ -= take;
    value = value << take | ((data_[byteIndex_] >> bitIndex_) & ((1u << take) - 1));
    bitCount_ += take;
    n -= take;
    if (bitIndex_ == 0) StepToNextByte();
  }
  return value;
}

bool CBitReader::FindSyncWord(uint32_t word, int lengthBits, int64_t limit) {
  AlignToByte();
  if (lengthBits % 8 == 0) return FindByteAlignedWord(word, lengthBits / 8, limit);
  const uint32_t mask = lengthBits == 32 ? 0xFFFFFFFFu : (1u << lengthBits) - 1;
  // For lengths that are not whole bytes, the window slides by 8 bits, so candidates start on byte
  // boundaries. A 12-bit word is compared with bits 0 to 11, then 8 to 19. The limit counts
  // windows.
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
  if (lengthBytes == 3 && pattern[0] == 0 && pattern[1] == 0 && pattern[2] == 1)
    return FindStartCodePrefixEnd(scan, end);
  const uint8_t last = pattern[lengthBytes - 1];
  while (scan < end) {
    // Looks for the last pattern byte first and compares the bytes before it only on a hit.
    // Looking back is within the buffer because scan starts lengthBytes - 1 bytes in.
    scan = static_cast<const uint8_t*>(std::memchr(scan, last, end - scan));
    if (!scan) return nullptr;
    if (std::memcmp(scan - (lengthBytes - 1), pattern, lengthBytes - 1) == 0) return scan;
    ++scan;
  }
  return nullptr;
}

}  // namespace

void CBitReader::AdvanceBytes(size_t n) {
  bitCount_ += 8 * static_cast<int64_t>(n);
  // n must be at least 1: the last byte is left to StepToNextByte, so that reaching the end of the
  // buffer refills it.
  byteIndex_ += n - 1;
  StepToNextByte();
}

// Searches the buffered bytes directly: find(scan, end, left) looks at the
// windows ending in [scan, end), at most left of them. The cursor ends just
// after the window found, or after the last window tried when the limit runs
// out.
template <typename Find>
bool CBitReader::SearchWindows(int lengthBytes, int64_t limit, Find find) {
  int64_t left = limit;
  for (;;) {
    if (endOfStream_) return false;
    // Make sure a whole window is buffered.
    while (buffered_ - byteIndex_ < static_cast<size_t>(lengthBytes))
      if (!ReadIntoBuffer(kReadChunk)) {
        // Less than one window is left in the stream, so the remaining bytes are counted as passed
        // and the search ends.
        const size_t rest = buffered_ - byteIndex_;
        bitCount_ += 8 * static_cast<int64_t>(rest);
        byteIndex_ = buffered_;
        return false;
      }
    // Taken after the refill loop, since a refill may move the data.
    const uint8_t* base = data_ + byteIndex_;
    const uint8_t* scan = base + lengthBytes - 1;
    const StartCodeSearch found = find(scan, data_ + buffered_, left);
    if (found.hit) {
      // The hit is the last byte of the window, so a three-byte match at the cursor has hit = base
      // + 2 and advances 3.
      AdvanceBytes(static_cast<size_t>(found.hit + 1 - base));
      return true;
    }
    if (found.left <= 0) {
      AdvanceBytes(static_cast<size_t>(found.stop - base));
      return false;
    }
    // Keep the last partial window and look at more data.
    left = found.left;
    // Moves by the windows tried, not the bytes seen. With 10 bytes buffered and a three-byte
    // pattern, 8 windows are tried and 2 bytes stay, so a pattern across the block border is still
    // found.
    const size_t advance = static_cast<size_t>(found.stop - scan);
    bitCount_ += 8 * static_cast<int64_t>(advance);
    byteIndex_ += advance;
  }
}

bool CBitReader::FindStartCodeSkipping(uint8_t lowest, uint8_t highest, int64_t limit) {
  AlignToByte();
  const auto find = [&](const uint8_t* scan, const uint8_t* end, int64_t left) {
    // Gets both the windows left and the full limit, so the search can start afresh after a code
    // it passes over.
    return ::FindStartCodeSkipping(scan, end, lowest, highest, left, limit);
  };
  for (;;) {
    if (!SearchWindows(3, limit, find)) return false;
    // A code byte that was not buffered yet when its prefix was found.
    if (byteIndex_ >= buffered_) return true;
    // The cursor is on the code byte now. One outside the range ends the search in front of it;
    // one inside is stepped over and the search restarts with the full limit.
    const uint8_t code = data_[byteIndex_];
    if (code < lowest || code > highest) return true;
    bitCount_ += 8;
    StepToNextByte();
  }
}

bool CBitReader::FindByteAlignedWord(uint32_t word, int lengthBytes, int64_t limit) {
  uint8_t pattern[4];
  for (int i = 0; i < lengthBytes; ++i)
    pattern[i] = static_cast<uint8_t>(word >> (8 * (lengthBytes - 1 - i)));
  return SearchWindows(lengthBytes, limit, [&](const uint8_t* scan, const uint8_t* end, int64_t left) {
    // Compares distances before adding, so no pointer is formed beyond the buffered end when left
    // is large.
    const uint8_t* bound = end - scan > left ? scan + left : end;
    return StartCodeSearch{FindWindowEnd(scan, bound, pattern, lengthBytes), bound, left - (bound - scan)};
  });
}

void CBitReader::SkipBytes(uint64_t n) {
  MuxAssert(bitIndex_ == 8, "bitidx == 8");
  while (n > 0 && !endOfStream_) {
    const uint64_t step = std::min<uint64_t>(n, buffered_ - byteIndex_);
    byteIndex_ += static_cast<size_t>(step);
    bitCount_ += 8 * static_cast<int64_t>(step);
    n -= step;
    // Refills even when n has just reached 0, so skipping exactly to the end sets endOfStream_.
    // Long skips are read in pieces of at most half the ceiling. If the stream ends first, the bit
    // count shows how far the skip got, which the audio scan relies on.
    if (byteIndex_ == buffered_ && !ReadIntoBuffer(std::max<uint64_t>(std::min<uint64_t>(n, kBufferCeiling / 2), kReadChunk)))
      return;
  }
}

CBitReader::State CBitReader::SaveState() const {
  return State{byteIndex_, bitIndex_, bitCount_, readPosition_, bufferStart_, endOfStream_};
}

void CBitReader::RestoreState(const State& state) {
  // The byte index is relative to the start of the buffer, so a state is void once a refill has
  // dropped bytes. Growth alone keeps it valid, because the bytes are copied to the same indices.
  MuxAssert(state.bufferStart == bufferStart_, "state saved in the same buffer");
  byteIndex_ = state.byteIndex;
  bitIndex_ = state.bitIndex;
  bitCount_ = state.bitCount;
  readPosition_ = state.readPosition;
  endOfStream_ = state.endOfStream;
}

std::span<const uint8_t> CBitReader::LendBufferedBytes(size_t n) {
  if (readPosition_ < bufferStart_)
    LogErrorAndExit("INTERNAL ERROR: access to input stream buffer @ %lld: before first buffered byte (%lld)",
                    static_cast<long long>(readPosition_), static_cast<long long>(bufferStart_));
  const int64_t offset = readPosition_ - bufferStart_;
  if (offset + static_cast<int64_t>(n) > static_cast<int64_t>(buffered_)) {
    // Asking for more than is buffered is an error while the source has more to give. At its end
    // the request is cut to what remains, so callers must use the returned size.
    if (!AtEnd())
      LogErrorAndExit(
          "INTERNAL ERROR: access to input stream buffer beyond last buffered byte @POS=%lld END=%d REQ=%lld + %d bytes",
          static_cast<long long>(readPosition_), static_cast<int>(buffered_), static_cast<long long>(offset),
          static_cast<int>(n));
    n = static_cast<size_t>(buffered_ - offset);
  }
  readPosition_ += static_cast<int64_t>(n);
  return {data_ + offset, n};
}

size_t CBitReader::ReadBufferedBytes(uint8_t* destination, size_t n) {
  const std::span<const uint8_t> bytes = LendBufferedBytes(n);
  std::memcpy(destination, bytes.data(), bytes.size());
  return bytes.size();
}

void CBitReader::FlushBefore(int64_t position) {
  if (position > bufferStart_ + static_cast<int64_t>(buffered_))
    LogErrorAndExit("INTERNAL ERROR: attempt to flush input beyond buffered amount");
  if (position < bufferStart_)
    LogErrorAndExit("INTERNAL ERROR: attempt to flush input stream before  first buffered byte %lld last is %lld",
                    static_cast<long long>(position), static_cast<long long>(bufferStart_));
  // Just raises a mark, and an earlier position does not lower it. The bytes go in
  // DropFlushedBytes at the next read.
  flushedBefore_ = std::max(flushedBefore_, position);
}

// Flushed bytes go by moving where the buffer starts in the ring; the bit
// cursor's bytes always stay. A ring the buffer grew out of goes once all
// its bytes are flushed.
void CBitReader::DropFlushedBytes() {
  std::erase_if(retired_, [this](const auto& ring) { return ring.second <= flushedBefore_; });
  // Limited by the bit cursor. With the buffer starting at 1000, the mark at 5000 and byteIndex_
  // 3000, 3000 bytes go and the start becomes 4000; the other 1000 wait for a later read.
  const size_t drop = std::min(static_cast<size_t>(flushedBefore_ - bufferStart_), byteIndex_);
  bufferStart_ += static_cast<int64_t>(drop);
  buffered_ -= drop;
  byteIndex_ -= drop;
  data_ = ring_.Fold(data_ + drop);
}

void CBitReader::ReserveBuffer(uint32_t size) {
  if (size > kBufferCeiling)
    LogErrorAndExit("INTERNAL ERROR: additional data required but  input buffer size would exceed ceiling");
  if (buffered_ >= size || size == capacity_) return;
  CMirroredRing grown(size);
  if (buffered_) std::memcpy(grown.Base(), data_, buffered_);
  // The old ring is kept, as lent spans may still point into it. The position stored is the end of
  // its bytes; once the flush mark reaches that, the ring can go.
  retired_.emplace_back(std::move(ring_), bufferStart_ + static_cast<int64_t>(buffered_));
  ring_ = std::move(grown);
  data_ = ring_.Base();
  capacity_ = ring_.Size();
}

uint8_t* CBitReader::GrowForAppend(uint32_t n) {
  // Doubling a capacity of zero would loop forever, so ReserveBuffer has to come first.
  MuxAssert(capacity_ != 0, "resize_size != 0");
  uint64_t size = capacity_;
  while (size - buffered_ < n) size *= 2;
  if (size > kBufferCeiling)
    LogErrorAndExit("INTERNAL ERROR: additional data required but  input buffer size would exceed ceiling");
  ReserveBuffer(static_cast<uint32_t>(size));
  // With capacity 131072, 100000 bytes buffered and n = 131072, the free 31072 are too few and the
  // size doubles to 262144. The address is formed after the reserve, which may have replaced the
  // ring.
  return data_ + buffered_;
}

bool CBitReader::ReadIntoBuffer(uint32_t wanted) {
  // Rounds up by doubling: 200000 wanted bytes become a block of 262144.
  uint32_t block = kReadBlock;
  while (block < wanted) block *= 2;
  // Dropping comes before growing, so that freed space is reused and the ring stays small.
  DropFlushedBytes();
  uint8_t* destination = GrowForAppend(block);
  const size_t got = ReadBytes(destination, block);
  buffered_ += got;
  MuxAssert(buffered_ <= capacity_, "buffered <= bfr_size");
  // A short block is not the end; the stream ends when a read brings nothing at all.
  if (got == 0) {
    endOfStream_ = true;
    return false;
  }
  return true;
}

CFileBitReader::CFileBitReader(const std::filesystem::path& path, uint32_t firstBufferSize) {
  std::string problem;
  file_ = OpenRegularInput(path.string(), problem);
  if (file_ < 0 && problem == kNotRegularFile)
    LogErrorAndExit("Unable to open file %s for reading: it is not a regular file.", path.c_str());
  if (file_ < 0) LogErrorAndExit("Unable to open file %s for reading.", path.c_str());
  SetName(path.string());
  struct stat facts {};
  fstat(file_, &facts);
  sizeAtOpen_ = facts.st_size;
  posix_fadvise(file_, 0, 0, POSIX_FADV_SEQUENTIAL);
  try {
    ReserveBuffer(firstBufferSize);
    // The first block is read here, so an empty file is refused at once.
    if (!ReadIntoBuffer(kReadChunk)) LogErrorAndExit("Unable to read from %s.", Name().c_str());
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    close(file_);
    throw;
  }
}

CFileBitReader::~CFileBitReader() { close(file_); }

size_t CFileBitReader::ReadBytes(uint8_t* destination, size_t count) {
  size_t got = 0;
  while (got < count && !atEnd_) {
    const ssize_t n = pread(file_, destination + got, count - got, offset_);
    if (n < 0 && errno == EINTR) continue;
    // Reading nothing before the size noted at opening counts as a failure. Beyond that size it is
    // the normal end, so a file that has grown is read on.
    if (n < 0 || (n == 0 && offset_ < sizeAtOpen_)) LogErrorAndExit("Unable to read from %s.", Name().c_str());
    if (n == 0) atEnd_ = true;
    got += static_cast<size_t>(n);
    offset_ += n;
  }
  return got;
}

bool CFileBitReader::AtEnd() { return atEnd_; }
