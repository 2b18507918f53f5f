// Splits at a sequence end, and sectors injected from an extra-sector file.
#include <gtest/gtest.h>

#include "mux/multiplexer.h"
#include "tests/mux/mux_test_support.h"
#include "tests/support/elementary_media.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Single quotes keep a path with spaces as one shell argument and leave %d untouched.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct TwoSequences {
  fs::path folder, video, audio;
  Bytes first, second;  // the video of each sequence, the first with its end code
};

// Builds the media on first use and shares it between the tests, which must leave it unchanged. No
// other test may ask ScratchFolder for "sequences", since that would delete these files.
const TwoSequences& Sources() {
  static const TwoSequences s = [] {
    TwoSequences t;
    t.folder = muxtest::ScratchFolder("sequences");
    testmedia::Mpeg2VideoSpec spec;
    spec.durationSeconds = 2;
    testmedia::MakeMpeg2Video(t.folder / "a.m2v", spec);
    spec.durationSeconds = 1.2;
    testmedia::MakeMpeg2Video(t.folder / "b.m2v", spec);
    t.first = muxtest::ReadFile(t.folder / "a.m2v");
    // The sequence end code goes behind the first video, so in the joined file it is directly
    // followed by the start of the second.
    t.first.insert(t.first.end(), {0x00, 0x00, 0x01, 0xB7});
    t.second = muxtest::ReadFile(t.folder / "b.m2v");
    Bytes joined = t.first;
    joined.insert(joined.end(), t.second.begin(), t.second.end());
    t.video = muxtest::WriteFile(t.folder / "joined.m2v", joined);
    testmedia::Ac3Spec audio;
    // 2 + 1.2 seconds, so that the audio spans both sequences.
    audio.durationSeconds = 3.2;
    t.audio = t.folder / "joined.ac3";
    testmedia::MakeAc3Audio(t.audio, audio);
    return t;
  }();
  return s;
}

std::string RunMux(const std::string& arguments, int* status) {
  // Messages on standard error are merged into the returned log, where the tests search for them.
  return muxtest::RunCommand(std::string(VP_MUX_PROGRAM) + " " + arguments + " 2>&1", status);
}

// A sequence end followed by a new sequence runs the first file out and goes
// on in the next, which starts afresh with a navigation sector.
TEST(SequenceSplit, EachSequenceGoesIntoItsOwnFile) {
  // HaveProgram has already recorded the failure; returning avoids misleading ones from a checker
  // that cannot run.
  if (!muxtest::HaveProgram("extract_mpeg2") || !muxtest::HaveProgram("mpegdemux")) return;
  const fs::path folder = muxtest::ScratchFolder("split");
  int status = -1;
  const std::string log = RunMux("-f 8 -o " + Quoted(folder / "part%d.vob") + " " + Quoted(Sources().video) + " " +
                                     Quoted(Sources().audio),
                                 &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("Running out..."), std::string::npos);
  ASSERT_TRUE(fs::exists(folder / "part2.vob"));
  EXPECT_FALSE(fs::exists(folder / "part3.vob"));
  const Bytes* expected[2] = {&Sources().first, &Sources().second};
  Bytes audio;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const fs::path part = folder / ("part" + std::to_string(i + 1) + ".vob");
    const Bytes bytes = muxtest::ReadFile(part);
    ASSERT_EQ(bytes.size() % 2048, 0u);
    // The system header sits right behind the 14-byte pack header of the first sector, in the
    // second file as well as the first.
    EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.begin() + 18), (Bytes{0x00, 0x00, 0x01, 0xBB}));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0x00, 0x00, 0x01, 0xB9}));
    muxtest::RunCommand("extract_mpeg2 " + Quoted(part) + " > " + Quoted(folder / "v.m2v"));
    // A byte-for-byte match shows that the end code stayed in the first file and that no video
    // crossed the split.
    EXPECT_EQ(muxtest::ReadFile(folder / "v.m2v"), *expected[i]);
    // The AC-3 track is substream 0x80 of private stream 0xBD.
    muxtest::RunCommand("mpegdemux -d -a -s 0xbd -p 0x80 " + Quoted(part) + " " + Quoted(folder / "a.ac3"));
    const Bytes part_audio = muxtest::ReadFile(folder / "a.ac3");
    audio.insert(audio.end(), part_audio.begin(), part_audio.end());
  }
  // Audio is compared only after joining the parts, so the test does not fix where the cut falls,
  // but a frame lost or doubled there still shows.
  EXPECT_EQ(audio, muxtest::ReadFile(Sources().audio));
}

TEST(SequenceSplit, NeedsASegmentNumberOrTheSingleSegmentOption) {
  const fs::path folder = muxtest::ScratchFolder("nosplit");
  int status = -1;
  std::string log = RunMux("-f 8 -o " + Quoted(folder / "one.vob") + " " + Quoted(Sources().video), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(log.find("Need to split output but there appears to be no %d in the filename pattern"), std::string::npos);
  // -M accepts the same video and the same name without %d: the end marker then gives a message
  // and the run succeeds.
  log = RunMux("-f 8 -M -o " + Quoted(folder / "one.vob") + " " + Quoted(Sources().video), &status);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("Sequence end marker found in video stream but single-segment splitting specified!"),
            std::string::npos);
}

TEST(ExtraSectors, AreInjectedBehindTheirPackHeaders) {
  const fs::path folder = muxtest::ScratchFolder("extra");
  // Two whole sectors and a rest of 100 bytes, which must not produce a third injected sector.
  Bytes extra(2 * 2048 + 100, 0xAB);
  const fs::path extraFile = muxtest::WriteFile(folder / "extra.bin", extra);
  const fs::path vob = folder / "out.vob";
  ASSERT_EQ(MultiplexFiles((Sources().folder / "b.m2v").c_str(), nullptr, extraFile.c_str(), vob.c_str()),
            0);
  const Bytes bytes = muxtest::ReadFile(vob);
  int injected = 0;
  for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048) {
    // Byte 14 follows the pack header. A sector of the multiplexer's own has the 0x00 of a start
    // code there, an injected one the 0xAB fill.
    if (bytes[at + 14] != 0xAB) continue;
    ++injected;
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 4), (Bytes{0x00, 0x00, 0x01, 0xBA}));
    EXPECT_TRUE(std::all_of(bytes.begin() + at + 14, bytes.begin() + at + 2048, [](uint8_t b) { return b == 0xAB; }));
  }
  EXPECT_EQ(injected, 2);
  ::testing::internal::CaptureStderr();
  // An extra-sector file that cannot be opened is reported on standard error, but the run still
  // returns 0.
  EXPECT_EQ(MultiplexFiles((Sources().folder / "b.m2v").c_str(), nullptr, (folder / "none.bin").c_str(), vob.c_str()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("fail to open file"), std::string::npos);
}

}  // namespace
