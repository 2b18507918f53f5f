// Sources whose clocks do not run as a clean recording's would: a splice that
// jumps both streams' timestamps, and a clock that starts late. The outputs
// must keep picture and sound together, judged by mpeg2dec and liba52.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "M2V/media_info.h"
#include "platform/media/media_source.h"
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

// The length of a source whose header states its end time (a clock from 5
// to 15 s), and of a sparse one (two pictures a second apart over 2 s): the
// row's facts and the preview's length are the same, and the sparse
// stream's rate is its own, not the container's time base.
TEST_F(TimingTest, TheRowAndThePreviewGiveTheSourcesLength) {
  struct Case {
    const char* name;
    double start, seconds, spacing, frameRate;
  };
  const Case cases[] = {{"late", 5, 10, 0, 15}, {"sparse", 0, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.video = c.spacing ? testmedia::VideoCodec::MP43 : testmedia::VideoCodec::WMV2;
    spec.startSeconds = c.start;
    spec.durationSeconds = c.seconds;
    spec.pictureSpacingSeconds = c.spacing;
    spec.stillPicture = true;
    const fs::path source = Source(spec, c.name);
    MediaInfoRecord info{};
    ASSERT_TRUE(GetMediaInfo(source.c_str(), &info));
    EXPECT_NEAR(info.duration, c.seconds, 0.1);
    EXPECT_NEAR(info.frameRate, c.frameRate, 0.05);
    EXPECT_NEAR(info.frameRate * info.duration, c.seconds * c.frameRate, 0.2 * c.frameRate);
    media::MediaSource preview;
    ASSERT_EQ(preview.Open(source), S_OK);
    EXPECT_NEAR(static_cast<double>(preview.Duration()) / kUnitsPerSecond, info.duration, 0.001);
  }
}

}  // namespace
