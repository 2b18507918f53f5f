// Sources whose clocks do not run as a clean recording's would: a splice that
// jumps both streams' timestamps, and a clock that starts late. The outputs
// must keep picture and sound together, judged by mpeg2dec and liba52.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "M2V/media_info.h"
#include "tests/M2V/transcoder_runs.h"
#include "tests/support/elementary_checkers.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;
using testmedia::MediaSpec;

namespace {

constexpr double kAc3Frame = 1536.0 / 48000;  // 32 ms
constexpr double kBlock = 256.0 / 48000;
constexpr double kWmaFrame = 2048.0 / 44100;

class TimingTest : public TranscoderFolderTest {
 protected:
  fs::path Source(const MediaSpec& spec, const std::string& name) {
    const fs::path path = folder_ / (name + ".wmv");
    testmedia::MakeTestMedia(path, spec);
    return path;
  }

  int Transcode(const fs::path& source, const std::vector<std::string>& range, std::string* printed) {
    return RunTranscodeMain(ApplicationArguments(source, range, M2v(), Ac3()), printed);
  }

  fs::path M2v() const { return folder_ / "out.m2v"; }
  fs::path Ac3() const { return folder_ / "out.ac3"; }
};

// The time of the first 256-sample block whose level rises above a quiet one.
double ToneOnset(const std::vector<float>& peaks) {
  for (size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] > 0.05f) return static_cast<double>(i) * kBlock;
  return -1;
}

std::vector<std::string> RunRange(const MediaInfoRecord& info) {
  char start[32], length[32];
  std::snprintf(start, sizeof start, "%.2f", info.startTime);
  std::snprintf(length, sizeof length, "%.2f", info.duration);
  return {"-t", length, "-ss", start};
}

struct Transcoded {
  double videoSeconds = 0, audioSeconds = 0, toneOnset = 0;
};

TEST_F(TimingTest, SoundStaysWithThePictureAcrossATimestampGap) {
  // The same content with and without a 1.1 s jump of both clocks after 1 s;
  // the tone starts 0.5 s after the jump. The codecs' own delay is the same
  // in both, so the tone must come exactly the gap later.
  MediaSpec spec;
  spec.durationSeconds = 3;
  spec.silentUntilSeconds = 1.5;
  MediaSpec spliced = spec;
  spliced.gapAtSeconds = 1.0;
  spliced.gapSeconds = 1.1;
  Transcoded results[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path source = Source(i == 0 ? spec : spliced, i == 0 ? "whole" : "spliced");
    MediaInfoRecord info{};
    ASSERT_TRUE(GetMediaInfo(source.c_str(), &info));
    std::string printed;
    ASSERT_EQ(Transcode(source, RunRange(info), &printed), 0) << printed;
    results[i].videoSeconds = checkers::InspectMpeg2(M2v()).pictureTypes.size() / 25.0;
    results[i].audioSeconds = checkers::InspectAc3(Ac3()).Seconds();
    results[i].toneOnset = ToneOnset(checkers::DecodeAc3BlockPeaks(Ac3()));
  }
  EXPECT_NEAR(results[0].toneOnset, 1.5, 0.1);
  EXPECT_NEAR(results[1].videoSeconds, 3 + 1.1, 0.1);
  // The sound may run on by the decoder's delay and its last AC-3 frame.
  for (const Transcoded& r : results) EXPECT_NEAR(r.audioSeconds, r.videoSeconds, kAc3Frame + kWmaFrame);
  EXPECT_NEAR(results[1].toneOnset, results[0].toneOnset + 1.1, kAc3Frame);
}

TEST_F(TimingTest, ASourceWhoseClockStartsLateIsKeptWholeAndInStep) {
  MediaSpec spec;
  spec.durationSeconds = 3;
  spec.startSeconds = 5;
  const fs::path source = Source(spec, "late");
  MediaInfoRecord info{};
  ASSERT_TRUE(GetMediaInfo(source.c_str(), &info));
  ASSERT_NEAR(info.startTime, 5, 0.1);
  // Its length, not the end time its header states: the run's frame total
  // and the progress come from it.
  EXPECT_NEAR(info.duration, 3, 0.1);
  // With the run's time range from the description, and without any.
  for (const std::vector<std::string>& range : {RunRange(info), std::vector<std::string>{}}) {
    SCOPED_TRACE(range.empty() ? "no range" : "run range");
    std::string printed;
    ASSERT_EQ(Transcode(source, range, &printed), 0) << printed;
    const double videoSeconds = checkers::InspectMpeg2(M2v()).pictureTypes.size() / 25.0;
    EXPECT_NEAR(videoSeconds, 3, 0.1);
    EXPECT_NEAR(checkers::InspectAc3(Ac3()).Seconds(), videoSeconds, 0.1);
  }
}

}  // namespace
