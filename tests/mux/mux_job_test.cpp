/*
 * Takes argument lists through the job parser, then feeds some of the resulting jobs to the
 * engine. Parse builds a job, by default over a tiny generated video, and Refused turns the
 * parser's exception into a yes or no while capturing its usage text. The engine tests hand a job
 * and a segmented output to CMuxEngine and compare rates, run-in and header bytes with exact
 * values, so a change of layout or rounding shows up here.
 */
#include "mux/mux_job.h"

#include <gtest/gtest.h>

#include "mux/mux_engine.h"
#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"
#include "tests/support/elementary_media.h"

namespace {

namespace fs = std::filesystem;

const fs::path& SmallVideo() {
  // One initialiser makes both inputs, side by side in one folder, so SmallAudio has to go through
  // this function to be sure that a.ac3 exists.
  static const fs::path path = [] {
    const fs::path p = muxtest::ScratchFolder("jobsources") / "v.m2v";
    testmedia::Mpeg2VideoSpec spec;
    spec.durationSeconds = 0.5;
    testmedia::MakeMpeg2Video(p, spec);
    testmedia::Ac3Spec audio;
    audio.durationSeconds = 0.5;
    testmedia::MakeAc3Audio(p.parent_path() / "a.ac3", audio);
    return p;
  }();
  return path;
}

fs::path SmallAudio() { return SmallVideo().parent_path() / "a.ac3"; }

// Parses "mux <options> -o out <files>"; the usage goes to a captured stream.
std::unique_ptr<CCommandLineMuxJob> Parse(std::vector<std::string> options, std::vector<std::string> files = {}) {
  CMuxArgumentList list;
  for (const std::string& option : options) list.Append(option.c_str());
  if (files.empty()) files.push_back(SmallVideo().string());
  for (const std::string& file : files) list.Append(file.c_str());
  // The argument list and both vectors end with this function, so the job must keep nothing that
  // points into them.
  return std::make_unique<CCommandLineMuxJob>(list.Count(), list.Slots());
}

bool Refused(std::vector<std::string> options, std::vector<std::string> files = {}) {
  ::testing::internal::CaptureStderr();
  bool refused = false;
  try {
    Parse(std::move(options), std::move(files));
  } catch (const FatalStageError& e) {
    // Just status 1 counts as a refusal; another status gives false, and another type of exception
    // leaves the function and fails the test.
    refused = e.status() == 1;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (refused) {
    EXPECT_NE(err.find("Usage: mux [params] -o <output filename pattern> <input file>... \n"), std::string::npos);
  }
  return refused;
}

struct OptionCase {
  std::vector<std::string> options;
  bool accepted;
};

TEST(CommandLineMuxJob, OptionValuesAreCheckedAndOverflowsRefused) {
  // Neighbouring values mark the limits. For -r it is the 32-bit range: 4,294,967 kbit/s is
  // 4,294,967,000 bits a second and still fits below 4,294,967,296, while one more does not.
  const OptionCase cases[] = {
      {{"-b", "19"}, false},   {{"-b", "20"}, true},       {{"-b", "4095"}, true},    {{"-b", "4096"}, false},
      {{"-b", "100,200"}, true}, {{"-b", "x"}, false},     {{"-O", "40"}, true},      {{"-O", "3x"}, false},
      {{"-O", "2 s"}, true},   {{"-O", "-40ms"}, true},    {{"-O", "100000s"}, false}, {{"-v", "3"}, false},
      {{"-v", "2"}, true},     {{"-f", "10"}, false},      {{"-l", "0"}, false},      {{"-l", "5"}, true},
      {{"-s", "255"}, false},  {{"-s", "16384"}, true},    {{"-S", "2047"}, true},    {{"-S", "2048"}, false},
      {{"-S", "-1"}, false},   {{"-p", "101"}, false},     {{"-r", "4294967"}, true}, {{"-r", "4294968"}, false},
      {{"-r", "99999999999"}, false}, {{"-W", ", ,"}, true}, {{"-W", "foo"}, false},  {{"-L", "48000:2:16"}, true},
      {{"-L", "44100:2:16"}, false}, {{"-L", "48000:2"}, false}, {{"-x"}, false},     {{"-o"}, false},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> options = c.options;
    // The other cases get an output name, so that only the option under test decides. The bare -o
    // goes in as it is: the video name that Parse appends becomes its value, and no input is left.
    if (c.options != std::vector<std::string>{"-o"}) options.insert(options.begin(), {"-o", "out.vob"});
    SCOPED_TRACE(::testing::PrintToString(options));
    EXPECT_EQ(!Refused(options), c.accepted);
  }
}

TEST(CommandLineMuxJob, ValuesReachTheJob) {
  auto job = Parse({"-o", "out%d.vob", "-r", "1", "-O", "40", "-V", "-M", "-h", "-f", "3"});
  EXPECT_EQ(job->outputPattern, "out%d.vob");
  // 1 kbit/s is 125 bytes a second, which comes out as 150, the next multiple of the mux rate's
  // 50-byte unit. The offset of 40 ms is 1,080,000 ticks at 27 MHz.
  EXPECT_EQ(job->dataRate, 150);
  EXPECT_EQ(job->videoOffset, 1080000);
  EXPECT_TRUE(job->variableBitRate && job->multiFileSegment && job->systemHeaderInEveryPack);
  EXPECT_EQ(job->outputProfile, 3);
  ASSERT_EQ(job->videoParams.size(), 1u);
  EXPECT_EQ(job->videoParams[0].decoderBufferKB, 230u);
  auto late = Parse({"-o", "x", "-O", "-40", "-b", "300"});
  // A negative offset delays the other stream: -40 becomes 40 ms on the audio and leaves the video
  // at 0.
  EXPECT_EQ(late->audioOffset, 1080000);
  EXPECT_EQ(late->videoOffset, 0);
  EXPECT_EQ(late->videoParams[0].decoderBufferKB, 300u);
  // The DVD profile prescribes its buffer whatever -b says; a fresh parse
  // starts from the defaults again.
  ::testing::internal::CaptureStderr();
  auto dvd = Parse({"-f", "8", "-b", "300", "-o", "x"}, {SmallVideo().string(), SmallAudio().string()});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dvd->videoParams[0].decoderBufferKB, 232u);
  EXPECT_NE(log.find("Video stream 0: profile 8 selected - ignoring non-standard options!"), std::string::npos);
  EXPECT_NE(log.find("Found 1 audio streams and 1 video streams"), std::string::npos);
  EXPECT_EQ(dvd->inputs[1].kind, kAc3Input);
  EXPECT_FALSE(dvd->variableBitRate);
}

TEST(CommandLineMuxJob, EveryUnrecognisableInputIsNamedBeforeTheEnd) {
  const fs::path folder = muxtest::ScratchFolder("unrecognised");
  const fs::path a = muxtest::WriteFile(folder / "a.bin", {1, 2, 3, 4}), b = muxtest::WriteFile(folder / "b.bin", {5, 6});
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(Parse({"-o", "x"}, {a.string(), b.string()}), FatalStageError);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("File " + a.string() + " unrecogniseable!"), std::string::npos);
  EXPECT_NE(log.find("File " + b.string() + " unrecogniseable!"), std::string::npos);
  EXPECT_NE(log.find("Unrecogniseable file(s)... exiting."), std::string::npos);
}

struct ProfileCase {
  int profile;
  bool withAudio;
  uint32_t muxRate;
  int runIn;
};

TEST(MuxEngine, ProfileRatesRunInAndTheDvdSystemHeader) {
  // The run-in is three quarters of the video buffer in whole sectors, plus one, plus one more
  // with audio. For profile 8 that is 237,568 * 3 / (2,048 * 4) = 87, hence 88 or 89; for profile
  // 4 it is 76 + 2 = 78.
  const ProfileCase cases[] = {
      {8, true, 25200, 89}, {8, false, 25200, 88}, {9, true, 25200, 89}, {4, true, 6972, 1 + 230 * 1024 * 3 / (2324 * 4) + 1},
  };
  const fs::path folder = muxtest::ScratchFolder("engine");
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.profile);
    std::vector<std::string> files = {SmallVideo().string()};
    if (c.withAudio) files.push_back(SmallAudio().string());
    auto job = Parse({"-f", std::to_string(c.profile), "-o", (folder / "x.vob").string()}, files);
    CSegmentedFileOutput output(job->outputPattern);
    CMuxEngine engine(*job, output, nullptr);
    engine.InitMultiplex();
    EXPECT_EQ(engine.MuxRate(), c.muxRate);
    EXPECT_EQ(engine.RunInSectors(), c.runIn);
    if (c.profile == 8) {
      // 2,048 bytes at 1,260,000 bytes a second last 43,885.7 ticks, cut to 43,885. The delay
      // below converts the run-in as one amount, since 89 rounded sectors would fall 63 ticks
      // short.
      EXPECT_EQ(engine.BytesToTicks(2048), 43885);
      EXPECT_EQ(engine.VideoDelay(), engine.BytesToTicks(int64_t{c.runIn} * 2048));
      engine.OutputPrefix();
      const SystemHeaderRecord& header = engine.SystemHeader();
      // Three bytes per entry: the id, then a scale bit and a 13-bit size. 0xE0E8 gives 232 units
      // of 1,024 bytes, 0xC020 gives 32 units of 128.
      ASSERT_EQ(header.length, 24);
      EXPECT_EQ(std::vector<uint8_t>(header.buffer + 12, header.buffer + 24),
                (std::vector<uint8_t>{0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02}));
    }
    output.CloseFile();
  }
}

TEST(MuxEngine, NavigationSectorLayout) {
  const fs::path folder = muxtest::ScratchFolder("nav");
  auto job = Parse({"-f", "8", "-o", (folder / "x.vob").string()}, {SmallVideo().string(), SmallAudio().string()});
  CSegmentedFileOutput output(job->outputPattern);
  CMuxEngine engine(*job, output, nullptr);
  engine.RunMultiplex();
  const std::vector<uint8_t> vob = muxtest::ReadFile(folder / "x.vob");
  ASSERT_GE(vob.size(), 4096u);
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(Bytes(vob.begin(), vob.begin() + 14),
            (Bytes{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8}));
  EXPECT_EQ(Bytes(vob.begin() + 14, vob.begin() + 24), (Bytes{0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x04}));
  // The lengths make the two packets fill the sector: 38 + 6 + 0x3D4 (980) = 1024, and 1024 + 6 +
  // 0x3FA (1018) = 2048.
  EXPECT_EQ(Bytes(vob.begin() + 38, vob.begin() + 47), (Bytes{0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x81, 0x00, 0x00}));
  EXPECT_TRUE(std::all_of(vob.begin() + 47, vob.begin() + 1024, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Bytes(vob.begin() + 1024, vob.begin() + 1033), (Bytes{0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x81, 0x00, 0x00}));
  EXPECT_TRUE(std::all_of(vob.begin() + 1033, vob.begin() + 2048, [](uint8_t b) { return b == 0; }));
  // The second sector: the first video packet, opening with the sequence header.
  EXPECT_EQ(Bytes(vob.begin() + 2048 + 14, vob.begin() + 2048 + 18), (Bytes{0x00, 0x00, 0x01, 0xE0}));
  // Skips the 14-byte pack header and nine fixed packet header bytes, the last of which, at offset
  // 8, says how many optional bytes follow.
  const size_t payload = 2048 + 14 + 9 + vob[2048 + 14 + 8];
  EXPECT_EQ(Bytes(vob.begin() + payload, vob.begin() + payload + 4), (Bytes{0x00, 0x00, 0x01, 0xB3}));
}

}  // namespace
