#include "mux/segmented_output.h"

#include <gtest/gtest.h>

#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"

namespace {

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

}  // namespace
