// Elementary streams for the multiplexer's tests, written with libavcodec's
// encoders: MPEG-2 video (.m2v) and AC-3 audio (.ac3).
#pragma once

#include <filesystem>

namespace testmedia {

struct Mpeg2VideoSpec {
  int width = 352;
  int height = 288;
  int frameRateNum = 25;
  int frameRateDen = 1;
  double durationSeconds = 10.0;
  int gopSize = 15;
  int bFrames = 0;
  int bitRate = 2000000;
  bool interlaced = false;  // field-coded pictures
};

struct Ac3Spec {
  int sampleRate = 48000;
  int channels = 2;
  int bitRate = 224000;
  double durationSeconds = 10.0;
};

// Write the stream; throw std::runtime_error naming the failing call.
void MakeMpeg2Video(const std::filesystem::path& path, const Mpeg2VideoSpec& spec);
void MakeAc3Audio(const std::filesystem::path& path, const Ac3Spec& spec);

}  // namespace testmedia
