// Access units (one picture or one audio frame), the ring that holds the
// parsed units of an input, and the model of the receiver's decoder buffer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include "mux/mux_types.h"

enum PictureType { kIPicture = 1, kPPicture = 2, kBPicture = 3, kDPicture = 4, kNoPicture = 5 };

struct AccessUnit {
  int64_t start = 0;  // bits
  uint32_t length = 0;  // bytes
  Ticks PTS = 0;
  int decodeOrder = 0;
  Ticks DTS = 0;
  int presentationOrder = 0;
  int type = 0;
  bool sequenceHeader = false;
  bool sequenceEnd = false;
};

class CAccessUnitRing {
 public:
  static constexpr int kSlots = 128;

  int AllocAccessUnits();
  // Copies the unit in; the unit taken last counts as occupied, so its
  // record is never overwritten while it is being sent.
  void Append(const AccessUnit& unit);
  void DropLast();
  AccessUnit* Take();
  AccessUnit* Lookahead() const;
  // The n-th buffered unit after the read index, or null.
  const AccessUnit* Peek(int n) const;
  int Buffered() const { return buffered_; }
  int Taken() const { return taken_; }
  void Release() { records_.reset(); }

 private:
  std::unique_ptr<AccessUnit[]> records_;
  int read_ = 0;
  int write_ = 0;
  int taken_ = 0;
  int buffered_ = 0;
};

class CDecoderBufferModel {
 public:
  void Reset(uint32_t capacity);
  void AddQueued(uint32_t bytes, Ticks removal);
  void DropRemovedBefore(Ticks time);
  Ticks NextChange() const { return entries_.empty() ? 0 : entries_.front().removal; }
  void Clear();
  int64_t FreeSpace() const { return static_cast<int64_t>(capacity_) - queued_; }

 private:
  struct Entry {
    uint32_t bytes;
    Ticks removal;
  };
  uint32_t capacity_ = 0;
  int64_t queued_ = 0;
  std::deque<Entry> entries_;
};
