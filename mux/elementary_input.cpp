/*
 * Keeps the payload bytes leaving an input in step with the access units they belong to. Refilling
 * scans units ahead into the ring, and a payload is then copied or lent from the reader and booked
 * by RecordMuxedBytes. Booking feeds the decoder buffer model and moves current_ and unsent_ on,
 * unit by unit. When no unit is left, unsent_ stays 0, which is what MuxCompleted tests.
 */
#include "mux/elementary_input.h"

#include <algorithm>

CElementaryInput::CElementaryInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine, int kind,
                                   int refillBatch)
    : reader_(std::move(reader)), engine_(engine), kind_(kind), refillBatch_(refillBatch) {}

uint32_t CElementaryInput::ReadPayload(uint8_t* destination, uint32_t budget) {
  const int64_t before = reader_->ReadPosition();
  const uint32_t copied = static_cast<uint32_t>(reader_->ReadBufferedBytes(destination, budget));
  reader_->FlushBefore(before);
  RecordMuxedBytes(copied);
  return copied;
}

// What the output has written goes back first, so that the buffer can use
// its room again.
std::span<const uint8_t> CElementaryInput::LendPayload(uint32_t budget) {
  while (!loans_.empty() && engine_.OutputWrittenTo(loans_.front().mark)) {
    reader_->FlushBefore(loans_.front().position);
    loans_.pop_front();
  }
  const int64_t before = reader_->ReadPosition();
  const std::span<const uint8_t> lent = reader_->LendBufferedBytes(budget);
  // The loan keeps the payload's start, not its end: once its mark is written, only the bytes
  // before this payload are given back, and its own wait for a later loan.
  loans_.push_back({engine_.OutputMark(), before});
  RecordMuxedBytes(static_cast<uint32_t>(lent.size()));
  return lent;
}

void CElementaryInput::ReleaseResources() {
  ring_.Release();
  current_ = nullptr;
  reader_.reset();
}

bool CElementaryInput::CanMuxAt(Ticks) {
  return !RunOutDone() && bufferModel.FreeSpace() > static_cast<int64_t>(maxPacketData);
}

int CElementaryInput::AllocAccessUnits() { return ring_.AllocAccessUnits(); }

bool CElementaryInput::NeedsRefill() {
  if (endOfScan_) return false;
  // Scanning stays a batch ahead of the units taken: with 25 taken and a batch of 10, it goes on
  // until wanted_ reaches 35. It also goes on while less than a sector is unread.
  return wanted_ < ring_.Taken() + refillBatch_ || reader_->UnreadBytes() < engine_.Syntax().sectorSize;
}

bool CElementaryInput::AdvanceAccessUnit() {
  AccessUnit* next = TakeNextAccessUnit();
  if (!next) {
    unsent_ = 0;
    return false;
  }
  current_ = next;
  unsent_ = next->length;
  return true;
}

AccessUnit* CElementaryInput::TakeNextAccessUnit() {
  RefillUnits();
  return ring_.Take();
}

// Example: 300 bytes of a begun unit are unsent, units of 800 follow, and 2000 bytes are booked.
// The loop queues 300, 800 and 800, each at its own unit's decode time, and the last 100 go to a
// third new unit. So started is 3, firstWhole is the first new unit, and unsent_ ends at 700 with
// newAccessUnitNextSector false.
CElementaryInput::Booking CElementaryInput::RecordMuxedBytes(uint32_t bytes) {
  Booking booking;
  if (bytes == 0 || MuxCompleted()) return booking;
  Ticks t = current_->DTS + offset_;
  while (unsent_ < bytes) {
    bufferModel.AddQueued(unsent_, t);
    bytes -= unsent_;
    if (newAccessUnitNextSector) {
      ++booking.started;
      if (booking.firstWhole < 0) booking.firstWhole = current_->decodeOrder;
    }
    if (!AdvanceAccessUnit()) return booking;
    newAccessUnitNextSector = true;
    t = current_->DTS + offset_;
  }
  bufferModel.AddQueued(bytes, t);
  if (newAccessUnitNextSector) ++booking.started;
  if (unsent_ > bytes) {
    unsent_ -= bytes;
    newAccessUnitNextSector = false;
  } else {
    if (newAccessUnitNextSector && booking.firstWhole < 0) booking.firstWhole = current_->decodeOrder;
    if (AdvanceAccessUnit()) newAccessUnitNextSector = true;
  }
  return booking;
}

uint32_t CElementaryInput::FirstHeaderOffset(uint32_t bytesRead) const {
  // Reads unsent_ as it stands before the payload is booked. 0 means that a unit begins right at
  // the start or that the current one runs on past the payload.
  if (newAccessUnitNextSector || unsent_ > bytesRead) return 0;
  return unsent_;
}

void CElementaryInput::UpdateBufferMinMax() {
  const int free = static_cast<int>(bufferModel.FreeSpace());
  bufferMin_ = std::min(bufferMin_, free);
  bufferMax_ = std::max(bufferMax_, free);
}

// Ends only if ScanAccessUnits makes progress or sets endOfScan_.
void CElementaryInput::RefillUnits() {
  while (NeedsRefill()) ScanAccessUnits(refillBatch_);
}

void CElementaryInput::OutputSector() {
  RefillUnits();
  EmitSector();
}

bool CElementaryInput::UnitBeginsInNextSector() {
  if (newAccessUnitNextSector) return true;
  RefillUnits();
  // The comparison is strict: a current unit that just fills the payload leaves no byte for the
  // next one to begin in.
  return LookaheadAccessUnit() && unsent_ < engine_.PacketPayload(*this, buffersInHeader, false, false);
}
