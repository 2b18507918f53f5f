// An input buffer with two cursors: a bit cursor that the stream scanners
// use to parse headers ahead of time, and a byte cursor from which packet
// payloads are copied later. The bytes live in a mirrored ring: reads go in
// large blocks straight after the bytes still wanted, and the bytes the byte
// cursor has passed are dropped at the next read without moving the rest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mux/mirrored_ring.h"


class CBitReader {
 public:
  static constexpr uint32_t kBufferCeiling = 33554432;  // 32 MB
  static constexpr uint32_t kReadChunk = 65536;
  // The least one read asks for: few system calls, and a block small enough
  // to stay in the cache while the scanner and the payload copy pass over it.
  static constexpr uint32_t kReadBlock = 131072;

  // The bit cursor's position, for probing a stream and going back.
  struct State {
    size_t byteIndex = 0;
    uint32_t bitIndex = 8;
    int64_t bitCount = 0;
    int64_t readPosition = 0;
    int64_t bufferStart = 0;
    bool endOfStream = false;
  };

  CBitReader();
  virtual ~CBitReader();
  CBitReader(const CBitReader&) = delete;
  CBitReader& operator=(const CBitReader&) = delete;

  virtual size_t ReadBytes(uint8_t* destination, size_t count) = 0;
  virtual bool AtEnd() = 0;

  // Bit cursor, most significant bit first.
  uint32_t ReadBit();
  uint32_t ReadBits(int n);
  bool FindSyncWord(uint32_t word, int lengthBits, int64_t limit);
  // FindSyncWord for the 00 00 01 prefix that passes over start codes whose
  // code byte lies in [lowest, highest], each with a fresh limit, as a caller
  // that ignores them would.
  bool FindStartCodeSkipping(uint8_t lowest, uint8_t highest, int64_t limit);
  void SkipBytes(uint64_t n);
  State SaveState() const;
  void RestoreState(const State& state);

  // Byte cursor. Lent bytes stay where they are until FlushBefore lets
  // them go, also when the buffer grows.
  size_t ReadBufferedBytes(uint8_t* destination, size_t n);
  std::span<const uint8_t> LendBufferedBytes(size_t n);
  // Lets the bytes before position go at the next read.
  void FlushBefore(int64_t position);

  // Buffer management.
  void ReserveBuffer(uint32_t size);
  uint8_t* GrowForAppend(uint32_t n);
  bool ReadIntoBuffer(uint32_t wanted);

  int64_t BitCount() const { return bitCount_; }
  int64_t ReadPosition() const { return readPosition_; }
  bool EndOfStream() const { return endOfStream_; }
  size_t Capacity() const { return capacity_; }
  // Bytes buffered beyond the byte cursor.
  int64_t UnreadBytes() const { return bufferStart_ + buffered_ - readPosition_; }
  const std::string& Name() const { return name_; }

 protected:
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  uint32_t ReadBitsBytewise(int n);
  void AlignToByte();
  void StepToNextByte();
  bool FindByteAlignedWord(uint32_t word, int lengthBytes, int64_t limit);
  template <typename Find>
  bool SearchWindows(int lengthBytes, int64_t limit, Find find);
  void AdvanceBytes(size_t n);
  void DropFlushedBytes();

  CMirroredRing ring_;
  // Rings the buffer grew out of, each with the stream position before
  // which all of its bytes lay.
  std::vector<std::pair<CMirroredRing, int64_t>> retired_;
  uint8_t* data_ = nullptr;  // the first buffered byte, in ring_
  size_t capacity_ = 0;
  size_t buffered_ = 0;
  int64_t bufferStart_ = 0;
  size_t byteIndex_ = 0;
  uint32_t bitIndex_ = 8;
  int64_t bitCount_ = 0;
  int64_t readPosition_ = 0;
  int64_t flushedBefore_ = 0;
  bool endOfStream_ = false;
  std::string name_ = "unnamed";
};

// A regular file, read with pread. Pipes and devices are refused at once, and
// a file that ends before the size it had when opened (cut short while being
// read) is a read error rather than a shorter stream.
class CFileBitReader : public CBitReader {
 public:
  CFileBitReader(const std::filesystem::path& path, uint32_t firstBufferSize);
  ~CFileBitReader() override;

  size_t ReadBytes(uint8_t* destination, size_t count) override;
  bool AtEnd() override;

 private:
  int file_ = -1;
  bool atEnd_ = false;
  int64_t offset_ = 0;
  int64_t sizeAtOpen_ = 0;
};
