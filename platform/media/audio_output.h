// Preview sound through SDL2's audio: interleaved 32-bit float samples queued
// to the default device. Without a usable device the output stays closed and
// everything played through it is dropped.
#pragma once

#include <cstdint>

namespace media {

class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();

  // Opens the device for the rate and channel count; false when no device
  // can be opened. The device starts paused.
  bool Open(int sampleRate, int channels);
  void Close();
  bool IsOpen() const { return device_ != 0; }

  void Queue(const float* samples, int frames);
  void SetPaused(bool paused);
  // Drops what is queued and not yet played.
  void Clear();

 private:
  std::uint32_t device_ = 0;
  int channels_ = 0;
};

}  // namespace media
