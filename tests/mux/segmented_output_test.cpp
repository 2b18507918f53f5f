#include "mux/segmented_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Numbered sectors, so that a sector lost, doubled or moved shows.
void WriteSector(CSegmentedFileOutput& output, size_t number, size_t size, Bytes& written) {
  uint8_t* const sector = output.Space(size);
  for (size_t b = 0; b < size; ++b) sector[b] = static_cast<uint8_t>(number * 7 + b);
  written.insert(written.end(), sector, sector + size);
  output.Commit(size);
}

std::string FailureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const FatalStageError& e) {
    return e.what();
  }
  return "";
}

struct NameCase {
  const char* pattern;
  bool literal;
  const char* first;
  const char* second;  // nullptr: a split is refused
};

TEST(SegmentedFileOutput, NamesSegmentsFromThePattern) {
  const NameCase cases[] = {
      {"part%d.vob", false, "part1.vob", "part2.vob"},
      {"movie.vob", false, "movie.vob", nullptr},
      {"100% done.vob", false, "100% done.vob", nullptr},
      {"100%done%d.vob", true, "100%done%d.vob", nullptr},
  };
  const auto folder = muxtest::ScratchFolder("names");
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    CSegmentedFileOutput output((folder / c.pattern).string(), c.literal);
    output.OpenFile();
    const uint8_t bytes[3] = {1, 2, 3};
    output.WriteBytes(bytes, 3);
    EXPECT_EQ(output.CurrentName(), (folder / c.first).string());
    if (c.second) {
      output.StartNextSegment();
      EXPECT_EQ(output.CurrentName(), (folder / c.second).string());
      output.CloseFile();
      EXPECT_EQ(std::filesystem::file_size(folder / c.first), 3u);
    } else {
      EXPECT_THROW(output.StartNextSegment(), FatalStageError);
    }
    output.CloseFile();
  }
}

TEST(SegmentedFileOutput, UnwritableFolderIsAnError) {
  CSegmentedFileOutput output("/nonexistent-folder/out.vob");
  EXPECT_THROW(output.OpenFile(), FatalStageError);
}

struct SplitCase {
  size_t sectorSize;
  size_t sectorsPerSegment;
};

// Splitting as the program-stream writer does: before a sector, once the size
// exceeds 1 MB. The size grows by whole 64 KB write buffers, so 2048-byte
// sectors pass 1 MB after 17 buffers of 32 sectors and one sector more, and
// 2324-byte sectors after 17 buffers of 28.
TEST(SegmentedFileOutput, SplitsWhereTheSixtyFourKilobyteBufferWasWritten) {
  constexpr int64_t kSegmentSize = 1 << 20;
  constexpr size_t kLastSectors = 100;
  const SplitCase cases[] = {{2048, 545}, {2324, 477}};
  const auto folder = muxtest::ScratchFolder("split");
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.sectorSize);
    const fs::path pattern = folder / (std::to_string(c.sectorSize) + "-%d.vob");
    CSegmentedFileOutput output(pattern.string());
    output.OpenFile();
    Bytes written;
    for (size_t i = 0; i < 2 * c.sectorsPerSegment + kLastSectors; ++i) {
      if (output.CurrentSize() > kSegmentSize) output.StartNextSegment();
      WriteSector(output, i, c.sectorSize, written);
    }
    output.CloseFile();
    const size_t sectors[] = {c.sectorsPerSegment, c.sectorsPerSegment, kLastSectors};
    Bytes joined;
    for (int n = 1; n <= 3; ++n) {
      const Bytes part = muxtest::ReadFile(folder / (std::to_string(c.sectorSize) + "-" + std::to_string(n) + ".vob"));
      EXPECT_EQ(part.size(), sectors[n - 1] * c.sectorSize) << "segment " << n;
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_FALSE(fs::exists(folder / (std::to_string(c.sectorSize) + "-4.vob")));
    EXPECT_EQ(joined, written);
  }
}

struct FailureCase {
  size_t bytes;
  const char* whileWriting;  // what the writing raised before the close
};

// /dev/full takes the open and fails every write with ENOSPC. A small output
// fails at the close; a long one already while it is being written, and the
// close still does not pass it as written.
TEST(SegmentedFileOutput, FailedWritesAreRaisedToTheWritingThread) {
  const FailureCase cases[] = {{3, ""}, {16 << 20, "Failed write: /dev/full: No space left on device"}};
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    CSegmentedFileOutput output("/dev/full", true);
    output.OpenFile();
    Bytes written;
    EXPECT_EQ(FailureOf([&] {
                for (size_t i = 0; written.size() < c.bytes; ++i)
                  WriteSector(output, i, std::min<size_t>(2048, c.bytes - written.size()), written);
              }),
              c.whileWriting);
    EXPECT_EQ(FailureOf([&] { output.CloseFile(); }), "Failed write: /dev/full: No space left on device");
  }
}

// A run that failed drops its open output with writes still queued behind a
// slow reader; that must neither hang nor write anything but the start of the
// stream.
TEST(SegmentedFileOutput, DroppedWithWritesQueuedEndsWithoutHanging) {
  const fs::path fifo = muxtest::ScratchFolder("fifo") / "slow.vob";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] {
    const int in = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t block[65536];
    for (ssize_t n; (n = read(in, block, sizeof block)) > 0;) {
      received.insert(received.end(), block, block + n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(in);
  });
  Bytes written;
  {
    CSegmentedFileOutput output(fifo.string(), true);
    output.OpenFile();
    for (size_t i = 0; i < 4096; ++i) WriteSector(output, i, 2048, written);
  }
  reader.join();
  ASSERT_LE(received.size(), written.size());
  EXPECT_TRUE(std::equal(received.begin(), received.end(), written.begin()));
}

}  // namespace
