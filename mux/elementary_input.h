// One elementary input file: its reader, the ring of parsed access units, the
// unsent bytes of the current unit, a timestamp offset and the decoder buffer
// model that the scheduler consults before every sector.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>

#include "mux/access_unit.h"
#include "mux/bit_reader.h"
#include "mux/engine_services.h"
#include "mux/packet_source.h"

class CElementaryInput : public CPacketSource {
 public:
  enum Kind { kAudio = 0, kVideo = 1 };

  CElementaryInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine, int kind, int refillBatch);

  uint32_t ReadPayload(uint8_t* destination, uint32_t budget) override;
  std::span<const uint8_t> LendPayload(uint32_t budget) override;
  virtual void ReleaseResources();
  virtual void ReportStatistics() {}
  virtual bool CanMuxAt(Ticks scr);
  virtual uint32_t EstimatedBitRate() = 0;
  virtual bool RunOutDone() = 0;
  virtual void ScanAccessUnits(int count) = 0;
  virtual int AllocAccessUnits();
  virtual bool NeedsRefill();
  virtual void EmitSector() = 0;

  bool AdvanceAccessUnit();
  AccessUnit* TakeNextAccessUnit();
  AccessUnit* LookaheadAccessUnit() const { return ring_.Lookahead(); }

  // What one payload did to the units: how many began in it, and the decode
  // order of the first that both began and ended in it (-1: none).
  struct Booking {
    int started = 0;
    int firstWhole = -1;
  };
  Booking RecordMuxedBytes(uint32_t bytes);

  bool MuxCompleted() const { return unsent_ == 0; }
  void DemuxedTo(Ticks scr) { bufferModel.DropRemovedBefore(scr); }
  void ClearBufferModel() { bufferModel.Clear(); }
  void SetSyncOffset(Ticks ticks) { offset_ = ticks; }
  void UpdateBufferMinMax();
  void OutputSector();
  // Whether a unit begins in the next sector, so that its packet carries a
  // presentation time that a reader can time a VOBU starting there by.
  bool UnitBeginsInNextSector();

  int Kind() const { return kind_; }
  const AccessUnit* CurrentUnit() const { return current_; }
  Ticks Offset() const { return offset_; }
  uint32_t UnsentBytes() const { return unsent_; }
  int BufferMinimum() const { return bufferMin_; }
  int BufferMaximum() const { return bufferMax_; }
  bool EndOfScan() const { return endOfScan_; }
  const CFileBitReader& Reader() const { return *reader_; }

 protected:
  void RefillUnits();
  // The first-header offset of a payload of b bytes read now.
  uint32_t FirstHeaderOffset(uint32_t bytesRead) const;

  int64_t scratchPosition_ = 0;
  std::unique_ptr<CFileBitReader> reader_;
  bool endOfScan_ = false;
  int wanted_ = 0;
  CAccessUnitRing ring_;
  AccessUnit* current_ = nullptr;
  Ticks offset_ = 0;
  uint32_t unsent_ = 0;
  MuxEngineServices& engine_;
  int kind_;
  int bufferMin_ = INT_MAX;
  int bufferMax_ = 1;
  int refillBatch_;
  // Lent payloads not known to be written: the output's mark and where each
  // began in the stream.
  struct Loan {
    uint64_t mark;
    int64_t position;
  };
  std::deque<Loan> loans_;
};
