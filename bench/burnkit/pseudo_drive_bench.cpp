// Writing a 256 MB DVD image through libburn to the pseudo-drive
// stdio:/dev/null. A real DVD writer takes up to 33 MB/s; the path from the
// image through libburn's fifo must deliver four times that and more, at
// least 100 MB/s, so that the drive and not the program sets the speed.
//
//   bench_burnkit_pseudo_drive [work folder]   (default: the system's temporary folder)
#include <cstdio>
#include <cstdlib>

#include "bench/best_seconds.h"
#include "bench/burnkit/bench_image.h"

namespace fs = std::filesystem;
using namespace burnkit;

namespace {

constexpr std::uint64_t kVobSize = 128000000;  // two title VOBs make 256 MB
constexpr int kRounds = 3;
constexpr double kLimitMegabytesPerSecond = 100;

}  // namespace

int main(int argc, char** argv) {
  fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-pseudo-bench";
  fs::remove_all(work);
  BenchImage bench;
  MakeBenchImage(bench, work / "VIDEO_TS", 2, kVobSize);
  SetKitSettings({work / "drives", false, {"stdio:/dev/null"}});
  Failure failure;
  if (StartUp(failure)) return 2;
  double seconds = BestSeconds(kRounds, [&] {
    std::unique_ptr<Burner> burner;
    if (CreateBurner(burner, failure, nullptr, nullptr, {65, 0, 0, 0}, 64) ||
        burner->WriteTrackAtOnce(*bench.image, false, failure)) {
      std::fprintf(stderr, "write failed: %s\n", failure.text.c_str());
      std::exit(2);
    }
  });
  ShutDown();
  double rate = bench.Megabytes() / seconds;
  bool pass = rate >= kLimitMegabytesPerSecond;
  std::printf("pseudo-drive write of %.0f MB: %8.1f MB/s (limit %.0f MB/s): %s\n",
              bench.Megabytes(), rate, kLimitMegabytesPerSecond, pass ? "PASS" : "FAIL");
  fs::remove_all(work);
  return pass ? 0 : 1;
}
