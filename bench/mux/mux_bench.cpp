// Multiplexing about 1 GB of MPEG-2 video and AC-3 audio into a DVD program
// stream, against a plain user-space copy of the same two files (read into
// memory in 1 MB blocks, then written) in the same run: the multiplexer must
// read its bytes too, so an in-kernel copy is no fair measure. The multiplex
// may take at most 1.3 times as long as the copy. The program stream's
// checksum is printed, to compare the output of two builds.
//
//   bench_mux [work folder]   (default: the system's temporary folder)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mux/multiplexer.h"
#include "bench/best_seconds.h"
#include "bench/elementary_sources.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kTargetBytes = 1000u << 20;
constexpr int kRounds = 5;
constexpr double kLimit = 1.3;
constexpr std::size_t kCopyBlock = 1u << 20;

// Copies from to to as `dd bs=1M` does: every byte passes through memory.
void CopyThroughMemory(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) std::exit(2);
  std::vector<char> block(kCopyBlock);
  for (ssize_t n; (n = ::read(in, block.data(), block.size())) != 0;) {
    if (n < 0) std::exit(2);
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) std::exit(2);
      done += w;
    }
  }
  ::close(in);
  if (::close(out) != 0) std::exit(2);
}

// FNV-1a over the file's bytes.
std::uint64_t Checksum(const fs::path& file) {
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) std::exit(2);
  std::vector<unsigned char> block(kCopyBlock);
  std::uint64_t hash = 14695981039346656037ull;
  for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ block[static_cast<std::size_t>(i)]) * 1099511628211ull;
  ::close(in);
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "vp-mux-bench";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path video = work / "in.m2v", audio = work / "in.ac3", vob = work / "out.vob";
  MakeElementarySources(work, video, audio, kTargetBytes);
  const std::uintmax_t bytes = fs::file_size(video) + fs::file_size(audio);

  // Copy and multiplex take turns, so that other work on the machine weighs
  // on both alike. Each round starts without the previous output: ext4
  // flushes a file rewritten over a truncated one when it is closed.
  double copySeconds = 1e30, muxSeconds = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    copySeconds = std::min(copySeconds, BestSeconds(1, [&] {
      fs::remove_all(work / "copy");
      fs::create_directories(work / "copy");
      CopyThroughMemory(video, work / "copy" / "in.m2v");
      CopyThroughMemory(audio, work / "copy" / "in.ac3");
    }));
    muxSeconds = std::min(muxSeconds, BestSeconds(1, [&] {
      fs::remove(vob);
      if (MultiplexFiles(video.c_str(), audio.c_str(), nullptr, vob.c_str()) != 0) std::exit(2);
    }));
  }
  fs::remove_all(work / "copy");
  const double ratio = muxSeconds / copySeconds;
  std::printf("elementary streams %.1f MB, program stream %.1f MB, checksum %016llx\n", bytes / 1048576.0,
              fs::file_size(vob) / 1048576.0, static_cast<unsigned long long>(Checksum(vob)));
  std::printf("copy %.3f s, multiplex %.3f s, ratio %.2f (limit %.2f)\n", copySeconds, muxSeconds, ratio, kLimit);
  fs::remove_all(work);
  return ratio <= kLimit ? 0 : 1;
}
