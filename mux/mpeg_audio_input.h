// MPEG-1/2 audio (Layers I to III) on stream 0xC0 + audio number.
#pragma once

#include "mux/audio_input.h"

// Setup fills the header fields that the other methods calculate with. Until then
// samplesPerSecond_ is 0, and FrameLength divides by it.
class CMpegAudioInput : public CAudioInput {
 public:
  CMpegAudioInput(std::unique_ptr<CFileBitReader> reader, MuxEngineServices& engine);

  static bool Probe(CBitReader& reader);
  // Kilobits per second by version, layer index (0 = Layer I) and code.
  static uint32_t BitRate(uint32_t version, uint32_t layer, uint32_t code);
  // Takes the raw header codes; 0 means a reserved version or rate.
  static uint32_t SamplingRate(uint32_t version, uint32_t code);

  void Setup(int audioNumber) override;
  void ReportStatistics() override;
  // Rests on the first frame's code, as later frames do not update it. A kilobit counts as 1024
  // bits here, so 128 kbit/s gives 131072.
  uint32_t EstimatedBitRate() override { return BitRate(version_, layer_, bitRateCode_) * 1024; }

  uint32_t FrameSize(bool padded) const { return padded ? paddedFrameSize_ : frameSize_; }

 protected:
  Header ReadNextHeader() override;
  void DiscardIncompleteFrame() override;
  const char* ScanFormat() const override { return "Scanning %d MPA frames to frame %d"; }

 private:
  uint32_t FrameLength(uint32_t bitRateCode, uint32_t padding) const;
  Ticks NextFrameTime() const;

  uint32_t version_ = 0;
  // Zero-based: 0 is Layer I, and it indexes the tables directly.
  uint32_t layer_ = 0;
  uint32_t protection_ = 0;
  uint32_t bitRateCode_ = 0;
  uint32_t samplingRateCode_ = 0;
  uint32_t mode_ = 0, modeExtension_ = 0, copyright_ = 0, original_ = 0, emphasis_ = 0;
  uint32_t samplesPerSecond_ = 0;
  uint32_t frameSize_ = 0, paddedFrameSize_ = 0;
  uint32_t framesUnpadded_ = 0, framesPadded_ = 0;
};
