/*
 * Implements the stream calls over a C file and over a block of memory, both counting whole items
 * as fread does. Without a file or buffer, as after Detach, reads and writes transfer nothing and
 * return 0. In the memory stream, Read, Write and Seek share one position that may lie beyond the
 * length, and Write goes through Grow first, which makes the block large enough and the stream's
 * own.
 */
#include "imaging/image_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// A copy read from the start; the position is kept.
std::span<const BYTE> ImageStream::Contents() {
  const std::int64_t length = Length(), here = Tell();
  if (length <= 0 || here < 0 || !Seek(0, 0)) return {};
  // Running out of memory ends as an empty span, so callers see no exception from it.
  try {
    contents_.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    contents_.clear();
  }
  const bool whole = !contents_.empty() && Read(contents_.data(), contents_.size(), 1) == 1;
  // Done after a failed read too, since the caller's position must hold either way.
  Seek(here, 0);
  if (!whole) contents_.clear();
  return contents_;
}

// ---- FileImageStream

FileImageStream::~FileImageStream() {
  if (file_ && ownsFile_) std::fclose(file_);
}

bool FileImageStream::Close() {
  bool ok = true;
  // fclose writes out what is still buffered, so a full disk may show here first. Clearing file_
  // afterwards keeps the destructor from closing it again.
  if (file_ && ownsFile_) ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

std::size_t FileImageStream::Read(void* buffer, std::size_t size, std::size_t count) {
  return file_ ? std::fread(buffer, size, count, file_) : 0;
}

std::size_t FileImageStream::Write(const void* buffer, std::size_t size, std::size_t count) {
  return file_ ? std::fwrite(buffer, size, count, file_) : 0;
}

bool FileImageStream::Seek(std::int64_t offset, int origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!file_ || origin < 0 || origin > 2) return false;
  return fseeko(file_, static_cast<off_t>(offset), kWhence[origin]) == 0;
}

std::int64_t FileImageStream::Tell() { return file_ ? ftello(file_) : 0; }

std::int64_t FileImageStream::Length() {
  if (!file_) return -1;
  off_t here = ftello(file_);
  fseeko(file_, 0, SEEK_END);
  off_t end = ftello(file_);
  fseeko(file_, here, SEEK_SET);
  return end;
}

bool FileImageStream::Flush() { return file_ && std::fflush(file_) == 0; }
bool FileImageStream::AtEnd() { return !file_ || std::feof(file_) != 0; }
int FileImageStream::HasError() { return file_ ? std::ferror(file_) : -1; }
bool FileImageStream::PutByte(BYTE byte) { return file_ && std::fputc(byte, file_) == byte; }
int FileImageStream::GetByte() { return file_ ? std::getc(file_) : -1; }

// ---- MemoryImageStream

MemoryImageStream::MemoryImageStream()
    : buffer_(static_cast<BYTE*>(std::malloc(1))), ownsBuffer_(true) {}

// The cast drops const just to share buffer_ with owned memory; ownsBuffer_ stays false, so Close
// does not free the bytes and Grow copies them before a write.
MemoryImageStream::MemoryImageStream(const BYTE* data, std::size_t size)
    : buffer_(const_cast<BYTE*>(data)), length_(size), capacity_(size) {}

MemoryImageStream::~MemoryImageStream() { Close(); }

bool MemoryImageStream::Close() {
  if (buffer_ && ownsBuffer_) {
    std::free(buffer_);
    buffer_ = nullptr;
    length_ = 0;
  }
  return true;
}

// The cleared pointer and flag keep Close from freeing what the caller now holds.
BYTE* MemoryImageStream::Detach() {
  BYTE* taken = buffer_;
  buffer_ = nullptr;
  length_ = position_ = capacity_ = 0;
  ownsBuffer_ = false;
  return taken;
}

std::size_t MemoryImageStream::Read(void* buffer, std::size_t size, std::size_t count) {
  if (!buffer_ || !buffer || size == 0 || count == 0 || position_ > length_) return 0;
  std::size_t left = length_ - position_;
  // Dividing avoids overflow in size * count. With 10 bytes left, 3 items of 4 exceed 10 / 4 = 2,
  // so all 10 bytes are copied, the position moves 10 and the result is 2 whole items.
  std::size_t n = count > left / size ? left : size * count;
  std::memcpy(buffer, buffer_ + position_, n);
  position_ += n;
  return n / size;
}

// Capacity grows by the shortfall rounded up to whole 4 KiB pages. Borrowed
// bytes are never written: the first write copies them into a buffer of the
// stream's own.
bool MemoryImageStream::Grow(std::size_t needed) {
  if (needed <= capacity_ && ownsBuffer_) return true;
  constexpr std::size_t kPage = 4096;
  std::size_t grown = capacity_;
  if (needed > capacity_) {
    // From 100 borrowed bytes to 5000: 4899 / 4096 + 1 = 2 pages, so 100 + 8192 = 8292.
    grown = capacity_ + ((needed - capacity_ - 1) / kPage + 1) * kPage;
    if (grown < needed) return false;
  }
  BYTE* bigger;
  if (ownsBuffer_) {
    // realloc leaves the old block alone on failure, so buffer_ is not replaced until the result
    // is known.
    bigger = static_cast<BYTE*>(std::realloc(buffer_, grown));
  } else {
    bigger = static_cast<BYTE*>(std::malloc(std::max<std::size_t>(grown, 1)));
    if (bigger) std::memcpy(bigger, buffer_, length_);
  }
  if (!bigger) return false;
  buffer_ = bigger;
  capacity_ = grown;
  ownsBuffer_ = true;
  return true;
}

std::size_t MemoryImageStream::Write(const void* buffer, std::size_t size, std::size_t count) {
  if (!buffer_ || !buffer || size == 0 || count == 0) return 0;
  if (count > std::numeric_limits<std::size_t>::max() / size) return 0;
  std::size_t n = size * count;
  if (position_ > std::numeric_limits<std::size_t>::max() - n) return 0;
  if (!Grow(position_ + n)) return 0;
  // A seek past the end leaves a gap that reads as zeros.
  if (position_ > length_) std::memset(buffer_ + length_, 0, position_ - length_);
  std::memcpy(buffer_ + position_, buffer, n);
  position_ += n;
  if (position_ > length_) length_ = position_;
  return count;
}

bool MemoryImageStream::Seek(std::int64_t offset, int origin) {
  if (!buffer_) return false;
  std::int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<std::int64_t>(position_); break;
    case 2: base = static_cast<std::int64_t>(length_); break;
    default: return false;
  }
  // base is at least 0, so the sum can overflow upwards only; going before the start is caught
  // below, and going past the end is allowed.
  if (offset > std::numeric_limits<std::int64_t>::max() - base) return false;
  std::int64_t target = base + offset;
  if (target < 0) return false;
  position_ = static_cast<std::size_t>(target);
  return true;
}

std::int64_t MemoryImageStream::Tell() { return buffer_ ? static_cast<std::int64_t>(position_) : -1; }
std::int64_t MemoryImageStream::Length() { return buffer_ ? static_cast<std::int64_t>(length_) : -1; }
bool MemoryImageStream::Flush() { return buffer_ != nullptr; }
bool MemoryImageStream::AtEnd() { return !buffer_ || position_ >= length_; }
// A position past the end counts as the error state; one exactly at the end does not.
int MemoryImageStream::HasError() { return buffer_ ? (position_ > length_ ? 1 : 0) : -1; }
bool MemoryImageStream::PutByte(BYTE byte) { return buffer_ && Write(&byte, 1, 1) == 1; }

int MemoryImageStream::GetByte() {
  if (AtEnd()) return -1;
  return buffer_[position_++];
}
