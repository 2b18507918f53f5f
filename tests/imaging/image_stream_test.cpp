/*
 * Pins down the stream classes that picture readers and writers work on: one over memory, one over
 * a C file. The tests follow the position, length and error state through sequences of calls, so
 * most checks depend on the calls before them. They also cover who owns a buffer or file, and what
 * a stream without a file answers.
 */
#include "imaging/image_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "picture_checks.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(MemoryImageStream, GrowsInWholePages) {
  MemoryImageStream one;
  BYTE byte = 7;
  EXPECT_EQ(one.Write(&byte, 1, 1), 1u);
  // Capacity is rounded up to 4096-byte steps: one byte takes 4096, and 4097 bytes take 8192 while
  // the length stays 4097.
  EXPECT_EQ(one.Capacity(), 4096u);
  MemoryImageStream big;
  std::vector<BYTE> data(4097, 1);
  EXPECT_EQ(big.Write(data.data(), 1, data.size()), data.size());
  EXPECT_EQ(big.Capacity(), 8192u);
  EXPECT_EQ(big.Length(), 4097);
}

TEST(MemoryImageStream, SeekPastTheEndLeavesAZeroGap) {
  const BYTE four[] = {1, 2, 3, 4};
  MemoryImageStream stream;
  stream.Write(four, 1, 4);
  ASSERT_TRUE(stream.Seek(10, 0));
  BYTE out[4];
  // Seeking to 10 does not lengthen the 4-byte stream, so this read finds nothing and raises the
  // error state. The write that follows fills bytes 4 to 9 with zeros, ends at 14 and leaves the
  // error cleared.
  EXPECT_EQ(stream.Read(out, 1, 4), 0u);
  EXPECT_EQ(stream.HasError(), 1);
  EXPECT_EQ(stream.Write(four, 2, 2), 2u);
  EXPECT_EQ(stream.Length(), 14);
  const BYTE expected[] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(stream.Data(), expected, sizeof expected), 0);
  EXPECT_EQ(stream.HasError(), 0);
  // A refused seek must leave the position where it was.
  EXPECT_FALSE(stream.Seek(-1, 0));
  EXPECT_FALSE(stream.Seek(0, 3));
  EXPECT_EQ(stream.Tell(), 14);
}

TEST(MemoryImageStream, ReadsWholeItemsAndStopsAtTheEnd) {
  BYTE data[10];
  for (int i = 0; i < 10; ++i) data[i] = static_cast<BYTE>(i);
  MemoryImageStream stream(data, sizeof data);
  BYTE out[12] = {};
  // Ten bytes hold two whole items of four. The two odd bytes are still copied and the position
  // moves to 10, but they are not counted.
  EXPECT_EQ(stream.Read(out, 4, 3), 2u);
  EXPECT_EQ(out[9], 9);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(stream.GetByte(), -1);
  EXPECT_EQ(stream.Tell(), 10);
  ASSERT_TRUE(stream.Seek(-3, 2));
  EXPECT_EQ(stream.GetByte(), 7);
  EXPECT_EQ(stream.Read(nullptr, 1, 1), 0u);
  // Writing into borrowed bytes copies them into a buffer of the stream's own.
  EXPECT_TRUE(stream.PutByte(42));
  EXPECT_EQ(data[8], 8);
  EXPECT_EQ(stream.Data()[8], 42);
}

TEST(MemoryImageStream, DetachHandsOverTheBuffer) {
  MemoryImageStream stream;
  stream.Write("abc", 1, 3);
  BYTE* taken = stream.Detach();
  EXPECT_EQ(std::memcmp(taken, "abc", 3), 0);
  EXPECT_EQ(stream.Length(), -1);
  EXPECT_EQ(stream.HasError(), -1);
  std::free(taken);
}

TEST(FileImageStream, OperationsAndNullFile) {
  auto dir = FreshProcessFolder("file-stream");
  std::FILE* file = std::fopen((dir / "f.bin").c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  {
    FileImageStream stream(file, false);
    EXPECT_EQ(stream.Write("hello", 1, 5), 5u);
    EXPECT_TRUE(stream.PutByte('!'));
    EXPECT_EQ(stream.Length(), 6);
    // C files need a seek or flush between writing and reading.
    EXPECT_TRUE(stream.Seek(1, 0));
    EXPECT_EQ(stream.GetByte(), 'e');
    EXPECT_EQ(stream.Tell(), 2);
    EXPECT_TRUE(stream.Flush());
  }  // not owned: still open
  EXPECT_EQ(std::fclose(file), 0);

  FileImageStream none(nullptr, false);
  BYTE b;
  EXPECT_TRUE(none.Close());
  EXPECT_EQ(none.Read(&b, 1, 1), 0u);
  EXPECT_FALSE(none.Seek(0, 0));
  EXPECT_EQ(none.Length(), -1);
  EXPECT_EQ(none.HasError(), -1);
  EXPECT_TRUE(none.AtEnd());
  EXPECT_EQ(none.GetByte(), -1);
  EXPECT_FALSE(none.PutByte(1));
}

}  // namespace
