/*
 * Fills a folder with made-up DVD-Video files and builds a UDF image from a tree of items naming
 * them. MakeBenchImage writes each file before making its item under VIDEO_TS, and leaves AUDIO_TS
 * empty. Megabytes reads the image that call stores, so it must come second.
 */
#include "bench/burnkit/bench_image.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace burnkit;

namespace {

constexpr std::uint64_t kTableSize = 16384;

void WriteFile(const fs::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  std::uint32_t seed = 7;
  // The low bits of this generator repeat after short periods, so bits 16 to 23 are taken.
  for (char& c : block) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  // The last write is cut to what remains: 128000000 bytes take 122 full blocks, then 73728 bytes.
  for (std::uint64_t done = 0; done < size; done += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - done)));
}

}  // namespace

double BenchImage::Megabytes() const {
  return static_cast<double>(image->SectorCount()) * kSectorSize / 1e6;
}

void MakeBenchImage(BenchImage& bench, const fs::path& folder, int titleVobs,
                    std::uint64_t vobSize) {
  fs::create_directories(folder);
  std::vector<std::string> names = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO"};
  for (int part = 1; part <= titleVobs; ++part)
    names.push_back("VTS_01_" + std::to_string(part) + ".VOB");
  names.push_back("VTS_01_0.BUP");
  Failure failure;
  MakeFolderItem(bench.folders[0], 1, "", nullptr, failure);
  MakeFolderItem(bench.folders[1], 2, "VIDEO_TS", &bench.folders[0], failure);
  MakeFolderItem(bench.folders[2], 3, "AUDIO_TS", &bench.folders[0], failure);
  // Numbers 1 to 3 went to the folders, so files start at 4. With four table files, files[80] has
  // room for 76 title VOBs.
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteFile(folder / names[i], names[i].find(".VOB") != std::string::npos ? vobSize : kTableSize);
    MakeFileItem(bench.files[i], static_cast<int>(i) + 4, names[i], folder / names[i],
                 &bench.folders[1], failure);
  }
  if (CreateUdfImage(bench.folders[0], bench.folders[1], bench.folders[2], bench.image, "BENCH",
                     failure)) {
    std::fprintf(stderr, "image failed: %s\n", failure.text.c_str());
    std::exit(2);
  }
}
