#include "mux/bit_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"

namespace {

using muxtest::OpenReader;
using muxtest::ScratchFolder;
using muxtest::WriteFile;

// A reader over bytes in memory, handing them out in small chunks.
class MemoryReader : public CBitReader {
 public:
  MemoryReader(std::vector<uint8_t> bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {
    ReserveBuffer(16384);
    ReadIntoBuffer(16);
  }
  size_t ReadBytes(uint8_t* destination, size_t count) override {
    const size_t n = std::min({count, chunk_, bytes_.size() - position_});
    std::memcpy(destination, bytes_.data() + position_, n);
    position_ += n;
    lastRequest = count;
    return n;
  }
  bool AtEnd() override { return position_ == bytes_.size(); }
  size_t lastRequest = 0;

 private:
  std::vector<uint8_t> bytes_;
  size_t chunk_;
  size_t position_ = 0;
};

TEST(BitReader, ReadsBitsMostSignificantFirst) {
  MemoryReader reader({0x00, 0x00, 0x01, 0xB3, 0x12, 0x34, 0x56}, 3);
  EXPECT_EQ(reader.ReadBits(32), 0x000001B3u);
  EXPECT_EQ(reader.BitCount(), 32);
  EXPECT_EQ(reader.ReadBits(4), 0x1u);
  EXPECT_EQ(reader.ReadBits(12), 0x234u);
  EXPECT_EQ(reader.ReadBits(8), 0x56u);
  EXPECT_FALSE(reader.EndOfStream() && reader.BitCount() != 56);
  EXPECT_EQ(reader.ReadBits(8), 0u);
  EXPECT_TRUE(reader.EndOfStream());
  EXPECT_EQ(reader.ReadBit(), 0u);
}

struct SyncCase {
  std::vector<uint8_t> bytes;
  int64_t limit;
  bool found;
  int64_t bitCountAfter;
};

TEST(BitReader, FindSyncWordTriesAtMostLimitPositions) {
  const SyncCase cases[] = {
      {{0x00, 0x00, 0x00, 0x01, 0xAA}, 2, true, 32},
      {{0x00, 0x00, 0x00, 0x01, 0xAA}, 1, false, 24},
      {{0x00, 0x00, 0x01}, 1, true, 24},
      {{0x11, 0x22, 0x33, 0x44}, 100, false, 32},
  };
  for (const SyncCase& c : cases) {
    for (size_t chunk : {1u, 2u, 64u}) {
      SCOPED_TRACE(testing::Message() << "limit " << c.limit << " chunk " << chunk);
      MemoryReader reader(c.bytes, chunk);
      EXPECT_EQ(reader.FindSyncWord(1, 24, c.limit), c.found);
      EXPECT_EQ(reader.BitCount(), c.bitCountAfter);
    }
  }
}

// Long runs are searched many windows at a time; every place must still be
// found, also right behind zeros that do not make a prefix.
TEST(BitReader, FindSyncWordFindsThePrefixAnywhereInALongRun) {
  for (size_t at : {0u, 1u, 13u, 14u, 15u, 16u, 17u, 31u, 40u, 95u}) {
    for (size_t chunk : {7u, 64u}) {
      SCOPED_TRACE(testing::Message() << "at " << at << " chunk " << chunk);
      std::vector<uint8_t> bytes(100);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 0x21 + i);
      bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 1;
      if (at + 3 < bytes.size()) bytes[at + 3] = 0xB5;
      MemoryReader reader(bytes, chunk);
      EXPECT_TRUE(reader.FindSyncWord(1, 24, 2097152));
      EXPECT_EQ(reader.BitCount(), static_cast<int64_t>(at + 3) * 8);
    }
  }
}

// Slice codes are passed over, each giving the search a fresh limit, as if
// the caller had found and ignored them one by one.
TEST(BitReader, FindStartCodeSkippingPassesOverTheGivenCodes) {
  struct Case {
    std::vector<uint8_t> bytes;
    int64_t limit;
    bool found;
    int64_t bitCountAfter;
  };
  const std::vector<uint8_t> slices = {0x00, 0x00, 0x01, 0x01, 0x77, 0x00, 0x00, 0x01, 0xAF, 0x55,
                                       0x66, 0x77, 0x00, 0x00, 0x01, 0x00, 0x12};
  std::vector<uint8_t> noCode = slices;
  noCode.resize(15);
  const Case cases[] = {
      {slices, 100, true, 15 * 8},
      {slices, 5, true, 15 * 8},  // no gap between codes is longer than the limit
      {slices, 2, false, 9 * 8 + 4 * 8},
      {noCode, 100, true, 15 * 8},  // a prefix at the very end, its code unread
      {{0x00, 0x00, 0x01, 0x05}, 100, false, 32},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {1u, 64u}) {
      SCOPED_TRACE(testing::Message() << "limit " << c.limit << " chunk " << chunk << " size " << c.bytes.size());
      MemoryReader reader(c.bytes, chunk);
      EXPECT_EQ(reader.FindStartCodeSkipping(0x01, 0xAF, c.limit), c.found);
      EXPECT_EQ(reader.BitCount(), c.bitCountAfter);
    }
  }
}

TEST(BitReader, FindSyncWordStartsAtTheNextByteBoundaryAndHandlesOddLengths) {
  MemoryReader reader({0x80, 0x00, 0x00, 0x01, 0xB5, 0x80}, 64);
  reader.ReadBit();
  EXPECT_TRUE(reader.FindSyncWord(0x000001B5, 32, 64));
  EXPECT_EQ(reader.BitCount(), 40);
  MemoryReader odd({0x0B, 0x77, 0xFF}, 64);
  EXPECT_TRUE(odd.FindSyncWord(0x77F, 12, 4));
  EXPECT_EQ(odd.BitCount(), 20);
}

TEST(BitReader, ReadsAskForWholeBlocksDoubledToCoverTheWantedBytes) {
  MemoryReader reader(std::vector<uint8_t>(10, 0), 64);
  EXPECT_EQ(reader.lastRequest, CBitReader::kReadBlock);
  reader.ReadIntoBuffer(CBitReader::kReadBlock + 1);
  EXPECT_EQ(reader.lastRequest, 2 * CBitReader::kReadBlock);
}

TEST(BitReader, SkipBytesStopsAtTheEndOfTheData) {
  MemoryReader reader(std::vector<uint8_t>(100, 7), 16);
  reader.SkipBytes(40);
  EXPECT_EQ(reader.BitCount(), 320);
  EXPECT_FALSE(reader.EndOfStream());
  reader.SkipBytes(1000);
  EXPECT_TRUE(reader.EndOfStream());
  EXPECT_EQ(reader.BitCount(), 800);
}

TEST(BitReader, SavedStateRestoresTheBitCursor) {
  MemoryReader reader({0x0B, 0x77, 0x12}, 64);
  const CBitReader::State saved = reader.SaveState();
  EXPECT_EQ(reader.ReadBits(11), 0x05Bu);
  reader.RestoreState(saved);
  EXPECT_EQ(reader.ReadBits(16), 0x0B77u);
}

// The byte cursor lags behind; flushed bytes stay readable until a read
// needs their room, and asking for dropped bytes is refused.
TEST(BitReader, ByteCursorCopiesAndFlushes) {
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  MemoryReader reader(bytes, 40000);
  reader.SkipBytes(30000);
  uint8_t copy[10000];
  ASSERT_EQ(reader.ReadBufferedBytes(copy, 10000), 10000u);
  EXPECT_EQ(std::memcmp(copy, bytes.data(), 10000), 0);
  reader.FlushBefore(10000);
  ASSERT_EQ(reader.ReadBufferedBytes(copy, 100), 100u);
  EXPECT_EQ(std::memcmp(copy, bytes.data() + 10000, 100), 0);
  reader.ReadBits(8);
  EXPECT_THROW(reader.FlushBefore(1 << 20), FatalStageError);
}

// The bytes wrap around the buffer's ring many times: start codes that lie
// across every 64 KB boundary are found where they are, and the payload
// copied behind them holds the file's bytes.
TEST(BitReader, StartCodesAndPayloadsReadRightWhereTheBufferWraps) {
  std::vector<uint8_t> bytes(3u << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x20 + i % 0xC0);
  std::vector<size_t> codes;
  for (size_t boundary = 65536; boundary + 4 < bytes.size(); boundary += 65536) {
    const size_t at = boundary - 1 - (boundary / 65536) % 3;
    bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = 1;
    codes.push_back(at);
  }
  MemoryReader reader(bytes, 50000);
  std::vector<uint8_t> copy(bytes.size());
  size_t copied = 0;
  for (size_t at : codes) {
    ASSERT_TRUE(reader.FindSyncWord(1, 24, 2097152));
    ASSERT_EQ(reader.BitCount(), static_cast<int64_t>(at + 3) * 8);
    const int64_t before = reader.ReadPosition();
    const size_t n = at + 3 - copied;
    ASSERT_EQ(reader.ReadBufferedBytes(copy.data() + copied, n), n);
    ASSERT_EQ(std::memcmp(copy.data() + copied, bytes.data() + copied, n), 0) << "before " << at;
    copied += n;
    reader.FlushBefore(before);
  }
}

TEST(FileBitReader, StartCodeAcrossTheFirstChunkIsFoundByBothCursors) {
  const auto folder = ScratchFolder("straddle");
  std::vector<uint8_t> bytes(70000, 0xAA);
  const size_t at = CBitReader::kReadChunk - 2;
  bytes[at] = 0x00;
  bytes[at + 1] = 0x00;
  bytes[at + 2] = 0x01;
  bytes[at + 3] = 0xB8;
  auto reader = OpenReader(WriteFile(folder / "straddle.m2v", bytes));
  ASSERT_TRUE(reader->FindSyncWord(1, 24, 2097152));
  EXPECT_EQ(reader->BitCount(), static_cast<int64_t>(at + 3) * 8);
  EXPECT_EQ(reader->ReadBits(8), 0xB8u);
  std::vector<uint8_t> copy(at + 4);
  ASSERT_EQ(reader->ReadBufferedBytes(copy.data(), copy.size()), copy.size());
  EXPECT_EQ(copy[at + 2], 0x01);
  EXPECT_EQ(copy[at + 3], 0xB8);
}

// A long file drops what lies behind the byte cursor as it goes; what
// follows must still read right, and what went is refused.
TEST(FileBitReader, ALongFileStillServesItsRestAfterDroppingUsedBytes) {
  const auto folder = ScratchFolder("long");
  std::vector<uint8_t> bytes(40u << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  auto reader = OpenReader(WriteFile(folder / "long.m2v", bytes));
  std::vector<uint8_t> copy(1u << 20);
  for (size_t at = 0; at < bytes.size(); at += copy.size()) {
    const int64_t before = reader->ReadPosition();
    reader->SkipBytes(copy.size());
    ASSERT_EQ(reader->ReadBufferedBytes(copy.data(), copy.size()), copy.size());
    ASSERT_EQ(std::memcmp(copy.data(), bytes.data() + at, copy.size()), 0) << "at " << at;
    reader->FlushBefore(before);
  }
  EXPECT_TRUE(reader->EndOfStream() || reader->ReadBits(8) == 0);
  EXPECT_THROW(reader->FlushBefore(0), FatalStageError);
}

// A FIFO would wait for a writer and a device may never end: both are
// refused at once, without opening them for a blocking read.
TEST(FileBitReader, PipesDevicesAndFoldersAreRefusedAtOnce) {
  const auto folder = ScratchFolder("pipe");
  const auto fifo = folder / "video.m2v";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& input : {fifo, std::filesystem::path("/dev/zero"), folder}) {
    try {
      OpenReader(input);
      ADD_FAILURE() << input << ": no error";
    } catch (const FatalStageError& e) {
      EXPECT_NE(std::string(e.what()).find("Unable to open file " + input.string() + " for reading: it is not a regular file."),
                std::string::npos)
          << e.what();
    }
  }
}

// A file cut short after it was opened is a read error, not a shorter stream.
TEST(FileBitReader, AFileThatShrinksWhileReadIsAReadError) {
  const auto folder = ScratchFolder("shrink");
  const auto path = WriteFile(folder / "video.m2v", std::vector<uint8_t>(1u << 20, 0x5A));
  auto reader = OpenReader(path);
  std::filesystem::resize_file(path, 100000);
  try {
    reader->SkipBytes(1u << 20);
    ADD_FAILURE() << "no error";
  } catch (const FatalStageError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to read from " + path.string() + ".");
  }
}

TEST(FileBitReader, MissingAndEmptyFilesAreRefused) {
  const auto folder = ScratchFolder("refused");
  try {
    OpenReader(folder / "missing.m2v");
    ADD_FAILURE() << "no error";
  } catch (const FatalStageError& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to open file"), std::string::npos);
    EXPECT_EQ(e.status(), 1);
  }
  try {
    OpenReader(WriteFile(folder / "empty.m2v", {}));
    ADD_FAILURE() << "no error";
  } catch (const FatalStageError& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to read from"), std::string::npos);
  }
}

// Lent bytes are not copied: they must outlast the buffer growing away from
// them, until they are flushed.
TEST(BitReader, LentBytesStayWhileTheBufferGrows) {
  std::vector<uint8_t> bytes(300000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  MemoryReader reader(bytes, 4096);
  const std::span<const uint8_t> lent = reader.LendBufferedBytes(100);
  reader.SkipBytes(250000);
  EXPECT_GT(reader.Capacity(), 250000u);
  EXPECT_TRUE(std::equal(lent.begin(), lent.end(), bytes.begin()));
  const std::span<const uint8_t> next = reader.LendBufferedBytes(100);
  EXPECT_TRUE(std::equal(next.begin(), next.end(), bytes.begin() + 100));
}

}  // namespace
