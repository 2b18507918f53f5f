// Multiplexing about 1 GB of MPEG-2 video and AC-3 audio into a DVD program
// stream, against `cp` of the same two files in the same run. The multiplex
// may take at most twice as long as the copy.
//
//   bench_mux [work folder]   (default: the system's temporary folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mux/multiplexer.h"
#include "bench/best_seconds.h"
#include "bench/elementary_sources.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kTargetBytes = 1000u << 20;
constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-mux-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path video = work / "in.m2v", audio = work / "in.ac3", vob = work / "out.vob";
  MakeElementarySources(work, video, audio, kTargetBytes);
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
