// The elementary streams the benchmarks feed the multiplexer: MPEG-2 video and
// AC-3 audio made with libavcodec, as the transcoder makes them. A short
// encoded segment is repeated until the pair reaches the wanted size; the
// copies join into one stream of many groups of pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/elementary_media.h"

inline constexpr double kSourceSegmentSeconds = 20;

// Returns the seconds of video written.
inline double MakeElementarySources(const std::filesystem::path& work, const std::filesystem::path& video,
                                    const std::filesystem::path& audio, std::uintmax_t targetBytes) {
  testmedia::Mpeg2VideoSpec spec;
  spec.width = 720;
  spec.height = 576;
  spec.bitRate = 8000000;
  spec.durationSeconds = kSourceSegmentSeconds;
  testmedia::Ac3Spec sound;
  sound.durationSeconds = kSourceSegmentSeconds;
  testmedia::MakeMpeg2Video(work / "segment.m2v", spec);
  testmedia::MakeAc3Audio(work / "segment.ac3", sound);
  auto readAll = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::vector<char> v = readAll(work / "segment.m2v"), a = readAll(work / "segment.ac3");
  std::ofstream videoOut(video, std::ios::binary), audioOut(audio, std::ios::binary);
  double seconds = 0;
  for (std::uintmax_t total = 0; total < targetBytes; total += v.size() + a.size()) {
    videoOut.write(v.data(), static_cast<std::streamsize>(v.size()));
    audioOut.write(a.data(), static_cast<std::streamsize>(a.size()));
    seconds += kSourceSegmentSeconds;
  }
  return seconds;
}
