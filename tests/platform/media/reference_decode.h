// The reference the media-layer tests compare with: files opened, probed and
// decoded the plain libavformat way, without the media layer.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/libav/handles.h"

namespace mediatest {

InputFormatPtr Probe(const std::filesystem::path& path);

// Every picture of the first video stream, decoded in order without seeking,
// with its timestamp.
struct DecodedFrames {
  std::vector<FramePtr> frames;
  std::vector<int64_t> times;
  AVRational timeBase{};
};

DecodedFrames DecodeAll(const std::filesystem::path& path);

// The frame on show at `seconds`: the last one starting at or before it.
size_t FrameAt(const DecodedFrames& decoded, double seconds);

}  // namespace mediatest
