// Writing a 1 GB DVD image to a virtual drive, against `cp` of the same
// folder in the same run. The write must reach at least half of cp's speed.
//
//   bench_burnkit_write [work folder]   (default: the system's temporary folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/burnkit/bench_image.h"

namespace fs = std::filesystem;
using namespace burnkit;

namespace {

constexpr std::uint64_t kVobSize = 256u << 20;  // four title VOBs make 1 GiB
constexpr int kRounds = 3;

// One timed run, started with no dirty pages left by the run before, so
// that neither side pays for the other's write-back.
template <typename F>
double Seconds(F run) {
  ::sync();
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-burn-bench";
  fs::remove_all(work);
  fs::path folder = work / "VIDEO_TS";
  BenchImage bench;
  MakeBenchImage(bench, folder, 4, kVobSize);
  fs::create_directories(work / "drives");
  std::ofstream(work / "drives" / "writer.drive")
      << "[Drive]\nThrottle=0\n[Media]\nCurrent=0\nMedium0=DVD-RW,2298496,1,0,0\n";

  auto copyFolder = [&] {
    fs::remove_all(work / "copy");
    std::string command = "cp -r '" + folder.string() + "' '" + (work / "copy").string() + "'";
    if (std::system(command.c_str()) != 0) std::exit(2);
  };

  Failure failure;
  SetKitSettings({work / "drives", false, {}});
  if (StartUp(failure)) return 2;
  auto writeImage = [&] {
    std::unique_ptr<Burner> burner;
    if (CreateBurner(burner, failure, nullptr, nullptr, {64, 0, 0, 0}, 64) ||
        burner->Blank(BlankMode::kFull, failure) ||
        burner->WriteTrackAtOnce(*bench.image, false, failure)) {
      std::fprintf(stderr, "write failed: %s\n", failure.text.c_str());
      std::exit(2);
    }
  };
  // Alternating rounds, the best of each, so that a change in the machine's
  // load falls on both sides.
  double cpSeconds = 1e30, writeSeconds = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    cpSeconds = std::min(cpSeconds, Seconds(copyFolder));
    writeSeconds = std::min(writeSeconds, Seconds(writeImage));
  }
  ShutDown();

  double megabytes = bench.Megabytes();
  double ratio = cpSeconds / writeSeconds;
  std::printf("cp of the folder:     %8.1f MB/s\n", megabytes / cpSeconds);
  std::printf("virtual drive write:  %8.1f MB/s\n", megabytes / writeSeconds);
  std::printf("write speed / cp speed = %.2f (limit 0.50): %s\n", ratio, ratio >= 0.5 ? "PASS" : "FAIL");
  fs::remove_all(work);
  return ratio >= 0.5 ? 0 : 1;
}
