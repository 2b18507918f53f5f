/*
 * Checks how the multiplexer handles still-picture video in its two stills profiles: the timing of
 * a single stream, the pairing of a normal with a high-resolution stream, and the combinations it
 * refuses. The source streams are made once, on first use, and shared by the tests, while each
 * MakeEngine call builds a new job, output and engine from an argument list. The refusal test
 * relies on the exception leaving MakeEngine itself, before any multiplexing starts.
 */
#include <gtest/gtest.h>

#include "mux/mux_engine.h"
#include "mux/stills_input.h"
#include "platform/sys/fatal_error.h"
#include "tests/mux/mux_test_support.h"
#include "tests/support/elementary_media.h"

namespace {

namespace fs = std::filesystem;

struct StillSources {
  fs::path normal, wide, mp2;
};

const StillSources& Sources() {
  static const StillSources sources = [] {
    const fs::path folder = muxtest::ScratchFolder("stills");
    StillSources s{folder / "normal.m2v", folder / "wide.m2v", folder / "audio.mp2"};
    testmedia::Mpeg2VideoSpec spec;
    spec.durationSeconds = 0.2;
    spec.gopSize = 1;
    testmedia::MakeMpeg2Video(s.normal, spec);
    // The spec is reused, so the second stream differs from the first only in picture size.
    spec.width = 704;
    spec.height = 576;
    testmedia::MakeMpeg2Video(s.wide, spec);
    // A Layer II frame lasts 1152 samples, 24 ms at 48 kHz, and at 192 kbit/s that is 576 bytes.
    // Only the headers are filled in; the payload stays zero.
    std::vector<uint8_t> frames(576 * 3, 0);
    for (int f = 0; f < 3; ++f) {
      const uint8_t header[4] = {0xFF, 0xFD, 0xA4, 0x00};  // Layer II, 192 kbit/s, 48 kHz
      std::copy(header, header + 4, frames.begin() + 576 * f);
    }
    muxtest::WriteFile(s.mp2, frames);
    return s;
  }();
  return sources;
}

// Members are destroyed in reverse order, so the engine goes before the output and the job it was
// built from. Returning a Job moves only the pointers; the objects keep their addresses.
struct Job {
  std::unique_ptr<CCommandLineMuxJob> job;
  std::unique_ptr<CSegmentedFileOutput> output;
  std::unique_ptr<CMuxEngine> engine;
};

Job MakeEngine(int profile, const std::vector<fs::path>& files) {
  const fs::path out = muxtest::ScratchFolder("stills_out") / "out.mpg";
  CMuxArgumentList list;
  for (const std::string& entry : {std::string("-f"), std::to_string(profile), std::string("-o"), out.string()})
    list.Append(entry.c_str());
  for (const fs::path& file : files) list.Append(file.c_str());
  Job job;
  job.job = std::make_unique<CCommandLineMuxJob>(list.Count(), list.Slots());
  job.output = std::make_unique<CSegmentedFileOutput>(job.job->outputPattern);
  job.engine = std::make_unique<CMuxEngine>(*job.job, *job.output, nullptr);
  return job;
}

// Each still is decoded one buffer-fill time after the last one is shown and
// shown for 30 frames: 1.2 s at 25 frames per second.
TEST(StillsInput, SvcdStillsAreTimedByTheFixedInterval) {
  Job job = MakeEngine(kSvcdStills, {Sources().normal});
  job.engine->InitMultiplex();
  ASSERT_EQ(job.engine->Inputs().size(), 1u);
  CElementaryInput* still = job.engine->Inputs()[0];
  EXPECT_EQ(still->streamId, 0xE1);
  EXPECT_EQ(still->bufferSize, 235520u);
  const Ticks fill = job.engine->BytesToTicks(235520);
  EXPECT_EQ(still->CurrentUnit()->DTS, fill);
  // One frame at 25 per second is 1080000 ticks of 27 MHz, and 30 frames make 32400000.
  EXPECT_EQ(still->CurrentUnit()->PTS, fill + 32400000);
  ASSERT_TRUE(still->AdvanceAccessUnit());
  // The second still starts to fill the buffer only when the first is shown, so one more fill time
  // is added to the first PTS.
  EXPECT_EQ(still->CurrentUnit()->DTS, fill + 32400000 + fill);
  job.output->CloseFile();
}

TEST(StillsInput, VcdStillsPairANormalAndAHighResolutionStream) {
  Job job = MakeEngine(kVcdStills, {Sources().normal, Sources().wide});
  // Both inputs exist once the engine is constructed, before RunMultiplex.
  ASSERT_EQ(job.engine->Inputs().size(), 2u);
  EXPECT_EQ(job.engine->Inputs()[0]->streamId, 0xE1);
  EXPECT_EQ(job.engine->Inputs()[0]->bufferSize, 47104u);
  EXPECT_EQ(job.engine->Inputs()[1]->streamId, 0xE2);
  job.engine->RunMultiplex();
  EXPECT_GT(fs::file_size(job.output->CurrentName()), 0u);
}

TEST(StillsInput, VcdStillsRefuseWhatTheyCannotPair) {
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(MakeEngine(kVcdStills, {Sources().normal, Sources().normal}), FatalStageError);
  EXPECT_THROW(MakeEngine(kVcdStills, {Sources().normal, Sources().wide, Sources().wide, Sources().mp2}),
               FatalStageError);
  EXPECT_NO_THROW(MakeEngine(kVcdStills, {Sources().normal, Sources().wide, Sources().wide}));
  EXPECT_THROW(MakeEngine(kSvcdStills, {Sources().normal, Sources().wide}), FatalStageError);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("VCD mixed stills stream cannot contain two streams of the same type!"), std::string::npos);
  EXPECT_NE(log.find("VCD stills: no more than two streams (one normal one hi-res) possible"), std::string::npos);
  EXPECT_NE(log.find("SVCD stills streams may only contain a single video stream"), std::string::npos);
}

}  // namespace
