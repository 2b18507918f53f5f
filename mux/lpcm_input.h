// Linear PCM on private stream 1, from a WAV file (16-bit little-endian
// samples, turned into the big-endian order of DVD LPCM) or raw big-endian
// samples.
#pragma once

#include "mux/audio_input.h"
#include "mux/mux_params.h"

class CLpcmInput : public CAudioInput {
 public:
  static constexpr uint32_t kBufferSize = 59392;

  CLpcmInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine, const LpcmParams& params);

  static bool Probe(CBitReader& reader);

  void Setup(int audioNumber) override;
  uint32_t ReadPayload(uint8_t* destination, uint32_t budget) override;
  uint32_t PayloadHeaderSize() const override { return 7; }
  void ReportStatistics() override;
  uint32_t EstimatedBitRate() override {
    return params_.samplesPerSecond * params_.channels * params_.bitsPerSample;
  }

  uint32_t BytesPerFrame() const { return bytesPerFrame_; }
  uint8_t FormatByte() const;

 protected:
  Header ReadNextHeader() override;
  void DiscardIncompleteFrame() override;
  const char* ScanFormat() const override { return "Scanning %d MPEG LPCM audio frames to frame %d"; }

 private:
  void ReadWavHeader();

  uint32_t frameCount_ = 0;
  LpcmParams params_;
  uint32_t bytesPerFrame_ = 0;
  int frameIndex_ = 0;
  uint8_t dynamicRangeCode_ = 0x80;
  bool wav_ = false;
};
