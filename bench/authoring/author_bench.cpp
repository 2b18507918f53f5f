// Authoring about 1 GB of DVD program stream into a VIDEO_TS folder (title
// VOB files, navigation packs and IFOs), against `cp` of the same file in the
// same run. The program stream is what a run really authors: MPEG-2 video and
// AC-3 audio made with libavcodec, multiplexed by the multiplexer. Copy and
// authoring rounds alternate, each starting without the previous output, so
// that both meet the same page cache and write-back. The authoring may take
// at most twice as long as the copy.
//
//   bench_authoring [work folder]   (default: the system's temporary folder)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/dvd_author.h"
#include "bench/best_seconds.h"
#include "bench/elementary_sources.h"
#include "mux/multiplexer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kTargetBytes = 1000u << 20;
constexpr int kRounds = 3;
constexpr double kLimit = 2.0;

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-authoring-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path video = work / "in.m2v", audio = work / "in.ac3", input = work / "in.vob";
  const fs::path copy = work / "copy.vob", dvd = work / "DVD Movie";
  // The multiplexer's and the authoring's logs go to standard error; keep
  // them out of the figures.
  std::fflush(stderr);
  const int savedError = dup(2);
  std::freopen("/dev/null", "w", stderr);
  const double seconds = MakeElementarySources(work, video, audio, kTargetBytes);
  if (MultiplexFiles(video.c_str(), audio.c_str(), nullptr, input.c_str()) != 0) return 2;
  fs::remove(video);
  fs::remove(audio);

  const std::string command = "cp '" + input.string() + "' '" + copy.string() + "'";
  auto author = [&] {
    CDVDVideoAuthor run;
    run.SetOutputFolder(dvd.c_str());
    run.AddTitleSet();
    run.AddTitle(input.c_str(), 300, static_cast<int>(seconds), PostNone, 0);
    if (run.WriteDVDVideo() != 0) std::exit(2);
  };
  double cpSeconds = 1e30, authorSeconds = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(copy);
    cpSeconds = std::min(cpSeconds, BestSeconds(1, [&] {
                           if (std::system(command.c_str()) != 0) std::exit(2);
                         }));
    fs::remove(copy);
    fs::remove_all(dvd);
    authorSeconds = std::min(authorSeconds, BestSeconds(1, author));
  }
  std::fflush(stderr);
  dup2(savedError, 2);
  const double ratio = authorSeconds / cpSeconds;
  std::printf("program stream %.1f MB from %.0f s of MPEG-2 and AC-3, load average %s\n",
              fs::file_size(input) / 1048576.0, seconds, LoadAverage().c_str());
  std::printf("cp %.3f s, authoring %.3f s, ratio %.2f (limit %.2f)\n", cpSeconds, authorSeconds, ratio, kLimit);
  fs::remove_all(work);
  return ratio <= kLimit ? 0 : 1;
}
