// The common part of the audio elementary inputs: the frame-scanning
// skeleton, sector emission and the run-out test.
#pragma once

#include <cstdint>
#include <memory>

#include "mux/elementary_input.h"

class CAudioInput : public CElementaryInput {
 public:
  CAudioInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine);

  virtual void Setup(int audioNumber) = 0;
  bool RunOutDone() override;
  void EmitSector() override;
  void ScanAccessUnits(int count) override;

  uint32_t DecodeCounter() const { return static_cast<uint32_t>(decodeCounter_); }

 protected:
  enum class Header { kFrame, kEnd, kStopScan };

  // Reads the header of the frame at the frame start into the unit under
  // construction (length and timestamps).
  virtual Header ReadNextHeader() = 0;
  // Warns of the truncated last frame and uncounts it.
  virtual void DiscardIncompleteFrame() = 0;
  virtual const char* ScanFormat() const = 0;

  // Common start of every Setup: configures the source and logs.
  void BeginSetup(int audioNumber, int id, int scale, uint32_t size, uint32_t stuffing, const char* format,
                  int shownId);
  // Puts the unit under construction into the ring as the next in decode order.
  void AppendUnit(Ticks pts);
  bool RunOutReached() const;
  Ticks FrameTime(uint64_t samplesPerFrame, uint32_t samplesPerSecond) const;

  // Reads a payload behind a substream header of headerSize bytes and books
  // it; firstHeaderOffset gets where the next unit starts in it.
  uint32_t ReadBehindHeader(uint8_t* destination, uint32_t headerSize, uint32_t count, Booking& booking,
                            uint32_t& firstHeaderOffset);

  // The 4-byte header of AC-3 and DTS packets: substream, frame count and
  // the pointer to the first frame (offset + 1).
  static void PutFrameHeader(uint8_t* destination, int substream, uint32_t frames, uint32_t firstHeaderOffset);

  AccessUnit unit_;  // under construction; its start is the frame start
  int64_t previousFrameStart_ = 0;
  int decodeCounter_ = 0;
  uint32_t reportedCount_ = 0;
  uint32_t syncWords_ = 0;
  uint32_t headerSkip_ = 0;
  int audioNumber_ = 0;
};
