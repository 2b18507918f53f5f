// Multiplexing about 1 GB of MPEG-2 video and AC-3 audio into a DVD program
// stream, against `cp` of the same two files in the same run. The multiplex
// may take at most twice as long as the copy.
//
//   bench_mux [work folder]   (default: the system's temporary folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mux/multiplexer.h"
#include "bench/best_seconds.h"
#include "tests/support/elementary_media.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSegmentSeconds = 20;
constexpr std::uintmax_t kTargetBytes = 1000u << 20;
constexpr int kRounds = 3;

std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Repeats a short encoded segment until the pair reaches the target size; the
// copies join into one stream of many groups of pictures.
void MakeSources(const fs::path& work, const fs::path& video, const fs::path& audio) {
  testmedia::Mpeg2VideoSpec spec;
  spec.width = 720;
  spec.height = 576;
  spec.bitRate = 8000000;
  spec.durationSeconds = kSegmentSeconds;
  testmedia::Ac3Spec sound;
  sound.durationSeconds = kSegmentSeconds;
  testmedia::MakeMpeg2Video(work / "segment.m2v", spec);
  testmedia::MakeAc3Audio(work / "segment.ac3", sound);
  const std::vector<char> v = ReadAll(work / "segment.m2v"), a = ReadAll(work / "segment.ac3");
  std::ofstream videoOut(video, std::ios::binary), audioOut(audio, std::ios::binary);
  for (std::uintmax_t total = 0; total < kTargetBytes; total += v.size() + a.size()) {
    videoOut.write(v.data(), static_cast<std::streamsize>(v.size()));
    audioOut.write(a.data(), static_cast<std::streamsize>(a.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-mux-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path video = work / "in.m2v", audio = work / "in.ac3", vob = work / "out.vob";
  MakeSources(work, video, audio);
  const std::uintmax_t bytes = fs::file_size(video) + fs::file_size(audio);

  const double cpSeconds = BestSeconds(kRounds, [&] {
    fs::remove_all(work / "copy");
    fs::create_directories(work / "copy");
    const std::string command = "cp '" + video.string() + "' '" + audio.string() + "' '" + (work / "copy").string() + "'";
    if (std::system(command.c_str()) != 0) std::exit(2);
  });
  fs::remove_all(work / "copy");
  // Each round starts without the previous output, as each copy does: ext4
  // flushes a file rewritten over a truncated one when it is closed.
  const double muxSeconds = BestSeconds(kRounds, [&] {
    fs::remove(vob);
    if (MultiplexFiles(video.c_str(), audio.c_str(), nullptr, vob.c_str()) != 0) std::exit(2);
  });
  const double ratio = muxSeconds / cpSeconds;
  std::printf("elementary streams %.1f MB, program stream %.1f MB\n", bytes / 1048576.0,
              fs::file_size(vob) / 1048576.0);
  std::printf("cp %.3f s, multiplex %.3f s, ratio %.2f (limit 2.00)\n", cpSeconds, muxSeconds, ratio);
  fs::remove_all(work);
  return ratio <= 2.0 ? 0 : 1;
}
