// The byte streams every picture reader and writer works on, so that one codec
// serves files and memory alike. Streams report through their results only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "platform/sys/win_types.h"

class ImageStream {
 public:
  virtual ~ImageStream() = default;
  virtual bool Close() = 0;
  // Number of whole items of `size` bytes read or written.
  virtual std::size_t Read(void* buffer, std::size_t size, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t size, std::size_t count) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(std::int64_t offset, int origin) = 0;
  virtual std::int64_t Tell() = 0;
  // -1 when there is no file or buffer underneath.
  virtual std::int64_t Length() = 0;
  virtual bool Flush() = 0;
  virtual bool AtEnd() = 0;
  // Non-zero on error, -1 when there is no file or buffer underneath.
  virtual int HasError() = 0;
  virtual bool PutByte(BYTE byte) { return Write(&byte, 1, 1) == 1; }
  // The byte 0 to 255, or -1.
  virtual int GetByte() = 0;
  // All of the stream's bytes in memory, for a reader that takes them by
  // address; empty when they cannot be had. Valid while the stream lives.
  virtual std::span<const BYTE> Contents();

 private:
  std::vector<BYTE> contents_;
};

class FileImageStream : public ImageStream {
 public:
  FileImageStream(std::FILE* file, bool ownsFile) : file_(file), ownsFile_(ownsFile) {}
  ~FileImageStream() override;
  FileImageStream(const FileImageStream&) = delete;
  FileImageStream& operator=(const FileImageStream&) = delete;

  bool Close() override;
  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t size, std::size_t count) override;
  bool Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override;
  std::int64_t Length() override;
  bool Flush() override;
  bool AtEnd() override;
  int HasError() override;
  bool PutByte(BYTE byte) override;
  int GetByte() override;

 private:
  std::FILE* file_;
  bool ownsFile_;
};

class MemoryImageStream : public ImageStream {
 public:
  // An empty stream that owns the buffer it grows: for writing.
  MemoryImageStream();
  // A stream over bytes the caller owns: for reading.
  MemoryImageStream(const BYTE* data, std::size_t size);
  ~MemoryImageStream() override;
  MemoryImageStream(const MemoryImageStream&) = delete;
  MemoryImageStream& operator=(const MemoryImageStream&) = delete;

  bool Close() override;
  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t size, std::size_t count) override;
  bool Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override;
  std::int64_t Length() override;
  bool Flush() override;
  bool AtEnd() override;
  int HasError() override;
  bool PutByte(BYTE byte) override;
  int GetByte() override;

  std::span<const BYTE> Contents() override { return {buffer_, buffer_ ? length_ : 0}; }
  const BYTE* Data() const { return buffer_; }
  std::size_t Capacity() const { return capacity_; }
  // Hands the buffer to the caller (free it with std::free); the stream is
  // then empty and no longer owns anything.
  BYTE* Detach();

 private:
  bool Grow(std::size_t needed);

  BYTE* buffer_ = nullptr;
  std::size_t length_ = 0;
  bool ownsBuffer_ = false;
  std::size_t position_ = 0;
  std::size_t capacity_ = 0;
};
