// AC-3 (ATSC A/52) audio on private stream 1.
#pragma once

#include "mux/audio_input.h"

// Supplies AC-3 frames to the scan loop of CAudioInput, which calls ReadNextHeader at each frame
// start and DiscardIncompleteFrame when the last frame is cut short. The payload size is the
// caller's budget, and four bytes of each payload are set aside for a header.
class CAc3Input : public CAudioInput {
 public:
  static constexpr uint32_t kBufferSize = 16384;

  CAc3Input(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine);

  static bool Probe(CBitReader& reader);
  // Frame bytes for the sampling-rate and frame-size codes; 0 when invalid.
  static uint32_t FrameSize(uint32_t samplingRateCode, uint32_t frameSizeCode);

  void Setup(int audioNumber) override;
  uint32_t ReadPayload(uint8_t* destination, uint32_t budget) override;
  uint32_t PayloadHeaderSize() const override { return 4; }
  void ReportStatistics() override;
  uint32_t EstimatedBitRate() override { return bitRate_ * 1024; }

  uint32_t FrameCount() const { return frameCount_; }
  uint32_t SamplesPerSecond() const { return samplesPerSecond_; }

 protected:
  Header ReadNextHeader() override;
  void DiscardIncompleteFrame() override;
  // The two numbers are filled in by ScanAccessUnits, first the count asked for and then the
  // running target.
  const char* ScanFormat() const override { return "Scanning %d AC3 audio frames to frame %d"; }

 private:
  uint32_t CheckedFrameSize(uint32_t frameSizeCode) const;

  uint32_t frameSize_ = 0;
  uint32_t samplingRateCode_ = 0;
  uint32_t samplesPerSecond_ = 0;
  uint32_t bitRate_ = 0;
  uint32_t frameCount_ = 0;
};
