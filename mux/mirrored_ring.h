// A ring of bytes mapped twice, back to back, so that any run of up to its
// size from any place in the first mapping is one contiguous range: reads
// land straight after the bytes still wanted, and dropping bytes in front
// moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class CMirroredRing {
 public:
  CMirroredRing() = default;
  // At least size bytes, rounded up to whole pages.
  explicit CMirroredRing(size_t size);
  ~CMirroredRing();
  CMirroredRing(CMirroredRing&& other) noexcept;
  CMirroredRing& operator=(CMirroredRing&& other) noexcept;
  CMirroredRing(const CMirroredRing&) = delete;
  CMirroredRing& operator=(const CMirroredRing&) = delete;

  uint8_t* Base() const { return base_; }
  size_t Size() const { return size_; }
  // The same byte, seen through the first mapping.
  uint8_t* Fold(uint8_t* position) const { return position >= base_ + size_ ? position - size_ : position; }

 private:
  void Unmap();

  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};
