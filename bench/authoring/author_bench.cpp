// Authoring about 1 GB of DVD program stream into a VIDEO_TS folder (title
// VOB files, navigation packs and IFOs), against `cp` of the same file in the
// same run. The authoring may take at most four times as long as the copy.
//
//   bench_authoring [work folder]   (default: the system's temporary folder)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/dvd_author.h"
#include "bench/best_seconds.h"
#include "tests/support/program_stream_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kVobusPerChunk = 100;
constexpr int kChunks = 250;  // 25,000 VOBUs of 20 sectors: 1,000 MB
constexpr int kRounds = 3;
constexpr double kLimit = 4.0;

// One continuous stream written chunk by chunk, so it never sits in memory.
void MakeStream(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  testps::StreamSpec spec;
  spec.vobus = kVobusPerChunk;
  spec.audioEvery = 4;
  spec.endSector = false;
  const int sectorsPerChunk = kVobusPerChunk * spec.sectorsPerVobu;
  for (int c = 0; c < kChunks; ++c) {
    spec.scrStart = testps::ScrOfSector(int64_t(c) * sectorsPerChunk);
    spec.ptsStart = 45000 + static_cast<uint32_t>(c * kVobusPerChunk * spec.picturesPerVobu * spec.ticksPerPicture);
    for (const testps::Sector& s : testps::MakeProgramStream(spec))
      out.write(reinterpret_cast<const char*>(s.data()), s.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-authoring-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path input = work / "in.vob", dvd = work / "DVD Movie";
  MakeStream(input);
  const double seconds = kChunks * kVobusPerChunk * 0.48;

  const double cpSeconds = BestSeconds(kRounds, [&] {
    const std::string command = "cp '" + input.string() + "' '" + (work / "copy.vob").string() + "'";
    if (std::system(command.c_str()) != 0) std::exit(2);
  });
  fs::remove(work / "copy.vob");
  // The authoring's log goes to standard error; keep it out of the figures.
  std::fflush(stderr);
  const int savedError = dup(2);
  std::freopen("/dev/null", "w", stderr);
  const double authorSeconds = BestSeconds(kRounds, [&] {
    fs::remove_all(dvd);
    CDVDVideoAuthor author;
    author.SetOutputFolder(dvd.c_str());
    author.AddTitleSet();
    author.AddTitle(input.c_str(), 300, static_cast<int>(seconds), PostNone, 0);
    if (author.WriteDVDVideo() != 0) std::exit(2);
  });
  std::fflush(stderr);
  dup2(savedError, 2);
  const double ratio = authorSeconds / cpSeconds;
  std::printf("program stream %.1f MB\n", fs::file_size(input) / 1048576.0);
  std::printf("cp %.3f s, authoring %.3f s, ratio %.2f (limit %.2f)\n", cpSeconds, authorSeconds, ratio, kLimit);
  fs::remove_all(work);
  return ratio <= kLimit ? 0 : 1;
}
