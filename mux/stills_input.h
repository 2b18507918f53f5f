// Video inputs of still pictures, each shown for a fixed number of frames:
// the SVCD stills input and the VCD one, which pairs a normal and a
// high-resolution stream so that they end together.
#pragma once

#include "mux/video_input.h"

class CFixedFrameInterval {
 public:
  virtual ~CFixedFrameInterval() = default;
  virtual int NextInterval() { return frames_; }

 private:
  int frames_ = 30;
};

class CStillsInput : public CVideoInput {
 public:
  CStillsInput(std::unique_ptr<CFileBitReader> reader, const VideoParams& params, MuxEngineServices& engine);

  void SetupStills();
  void NextTimestamps() override;
  bool LastSectorOfStill();

 private:
  CFixedFrameInterval interval_;
  Ticks stillsClock_ = 0;
  Ticks lastStillDts_ = 0;
};

class CVcdStillsInput : public CStillsInput {
 public:
  using CStillsInput::CStillsInput;

  void SetSibling(CVcdStillsInput* sibling);
  bool CanMuxAt(Ticks scr) override;

 private:
  CVcdStillsInput* sibling_ = nullptr;
  bool warned_ = false;
};
