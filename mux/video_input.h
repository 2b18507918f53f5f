// An MPEG-1 or MPEG-2 video elementary stream cut into access units (one per
// picture, the sequence and GOP headers in front of a picture counted into its
// unit), with decode and presentation times from the picture headers.
#pragma once

#include <cstdint>
#include <memory>

#include "mux/elementary_input.h"
#include "mux/mux_params.h"

class CVideoInput : public CElementaryInput {
 public:
  // Small, so that the input stays in the cache; it grows for a picture
  // that needs more.
  static constexpr uint32_t kReaderBufferSize = 1048576;

  CVideoInput(std::unique_ptr<CFileBitReader> reader, const VideoParams& params, MuxEngineServices& engine);
  bool LendsPayload() const override { return true; }

  static bool IsMpegVideo(CBitReader& reader);

  void SetupVideo(int videoNumber);
  void ReportStatistics() override;
  bool CanMuxAt(Ticks scr) override;
  uint32_t EstimatedBitRate() override { return bitRate_ * 400; }
  bool RunOutDone() override;
  void ScanAccessUnits(int count) override;
  void EmitSector() override;
  virtual void EmitNavSector();
  virtual void NextTimestamps();

  void SetMaxStdBufferDelay(uint32_t muxDataRate);
  Ticks MaxBufferDelay() const { return maxBufferDelay_; }
  int TimestampFlagsFor(int type) const;
  bool BuffersFlagFor(int type) const;

  uint32_t HorizontalSize() const { return horizontalSize_; }
  uint32_t VbvBufferSize() const { return vbvBufferSize_; }
  double FrameRate() const { return frameRate_; }
  uint32_t Pictures() const { return pictures_; }
  // Where the latest picture scanned so far leaves the screen, without the offset.
  Ticks PresentationEnd() const { return presentationEnd_; }

 protected:
  void ParseSequenceHeader();
  void LogSequenceHeader();
  void StartScanning();

  // Timing state the stills input reuses.
  AccessUnit unit_;  // under construction
  int fieldsPresented_ = 0;
  Ticks presentationEnd_ = 0;
  int decodeCount_ = 0;
  bool navigationSectors_ = false;
  VideoParams params_;

 private:
  void ParsePicture();
  void CloseUnit(int64_t end, bool sequenceEnd);
  void CloseSequenceEnd(int64_t position);
  void AppendUnit();
  bool RunOutReached() const;
  bool StartsOwnSector(const AccessUnit& unit) const;
  uint32_t BytesBeforeAlignedPicture() const;

  uint32_t sequenceHeaders_ = 0;
  uint32_t sequenceEnds_ = 0;
  uint32_t pictures_ = 0;
  uint32_t groups_ = 0;
  uint32_t picturesPerType_[4] = {};
  uint64_t bytesPerType_[4] = {};
  uint32_t horizontalSize_ = 0, verticalSize_ = 0;
  uint32_t aspectRatioCode_ = 0, frameRateCode_ = 0;
  uint32_t bitRate_ = 0;
  uint32_t vbvBufferSize_ = 0;
  uint32_t constrainedParameters_ = 0;
  bool timestampsForEveryUnit_;
  int picturesAtLastI_ = 0;
  int fieldsAtLastI_ = 0;
  int temporalReference_ = -1;
  int pictureStructure_ = 3;
  bool pulldownSeen_ = false;
  int repeatFirstField_ = 0;
  int previousTemporalReference_ = 0;
  double frameRate_ = 25.0;
  double peakBitRate_ = 0;
  uint32_t previousStartCode_ = 0x1B3;
  Ticks maxBufferDelay_ = 0;
  bool pictureSeen_ = false;
  int64_t lastIUnitStart_ = 0;
  int reportedAt_ = 0;
};

// The first video input of the DVD profile: a navigation sector goes in front
// of every sector that starts an I picture.
class CNavVideoInput : public CVideoInput {
 public:
  CNavVideoInput(std::unique_ptr<CFileBitReader> reader, const VideoParams& params, MuxEngineServices& engine);
  void EmitNavSector() override;
};

bool FrameRateCodeValid(uint32_t code);
double FrameRateFromCode(uint32_t code);  // 0 for an invalid code
bool AspectCodeValid(int mpegVersion, uint32_t code);
const char* AspectRatioName(int mpegVersion, uint32_t code);
