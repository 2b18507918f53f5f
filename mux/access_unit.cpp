/*
 * Keeps parsed units in a fixed ring between the scanner, which appends at one end, and the
 * sender, which takes from the other. AllocAccessUnits has to run before the first Append. A
 * second class tracks bytes waiting in a decoder buffer, oldest first, by their removal times.
 */
#include "mux/access_unit.h"

#include "platform/sys/logging.h"

int CAccessUnitRing::AllocAccessUnits() {
  records_ = std::make_unique<AccessUnit[]>(kSlots);
  read_ = write_ = taken_ = buffered_ = 0;
  return kSlots;
}

void CAccessUnitRing::Append(const AccessUnit& unit) {
  const int inUse = taken_ > 0 ? 1 : 0;
  // Once a unit has been taken, 127 buffered units are the maximum, because 127 + 1 reaches
  // kSlots.
  if (buffered_ + inUse >= kSlots) LogErrorAndExit("INTERNAL ERROR: AU buffer overflow");
  records_[write_] = unit;
  write_ = (write_ + 1) % kSlots;
  ++buffered_;
}

void CAccessUnitRing::DropLast() {
  if (buffered_ == 0) LogErrorAndExit("INTERNAL ERROR: droplast empty AU buffer");
  --buffered_;
  // Adding kSlots - 1 steps back by one without going negative: slot 0 becomes 127.
  write_ = (write_ + kSlots - 1) % kSlots;
}

AccessUnit* CAccessUnitRing::Take() {
  if (buffered_ == 0) return nullptr;
  AccessUnit* unit = &records_[read_];
  read_ = (read_ + 1) % kSlots;
  ++taken_;
  --buffered_;
  return unit;
}

const AccessUnit* CAccessUnitRing::Peek(int n) const {
  return n < buffered_ ? &records_[(read_ + n) % kSlots] : nullptr;
}

AccessUnit* CAccessUnitRing::Lookahead() const { return buffered_ == 0 ? nullptr : &records_[read_]; }

void CDecoderBufferModel::Reset(uint32_t capacity) {
  capacity_ = capacity;
  Clear();
}

void CDecoderBufferModel::AddQueued(uint32_t bytes, Ticks removal) {
  entries_.push_back({bytes, removal});
  queued_ += bytes;
}

void CDecoderBufferModel::DropRemovedBefore(Ticks time) {
  // Entries must be queued in removal order, since the loop stops at the first that stays. One
  // removed exactly at time stays.
  while (!entries_.empty() && entries_.front().removal < time) {
    queued_ -= entries_.front().bytes;
    entries_.pop_front();
  }
}

void CDecoderBufferModel::Clear() {
  entries_.clear();
  queued_ = 0;
}
