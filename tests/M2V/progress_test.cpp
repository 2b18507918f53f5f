// Progress reports, their throttle and texts, and the log callback.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "M2V/progress.h"
#include "M2V/transcoder_log.h"
#include "platform/sys/clock.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Drives the progress reports with a clock set by hand, then checks the time format, the stop flag
// and the log callback. The fixture routes the clock to g_now and the reports to g_reports, so a
// test moves time by changing one and counts results in the other. The throttle's own state
// outlives a test, which is why the tests that step the clock first set their own time.
std::uint64_t g_now = 0;
std::uint64_t FakeClock() { return g_now; }

std::vector<ProgressInfo> g_reports;
void CollectReport(ProgressInfo* info, void* reserved) {
  EXPECT_EQ(reserved, nullptr);
  g_reports.push_back(*info);
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The former hook is kept so that TearDown can put it back for tests outside the fixture.
    previous_ = SetClockHook(FakeClock);
    // The list is global and would otherwise still hold the previous test's reports.
    g_reports.clear();
    SetTranscodeProgressCallback(CollectReport);
  }
  void TearDown() override {
    SetClockHook(previous_);
    SetTranscodeProgressCallback(nullptr);
  }
  ClockHook previous_ = nullptr;
};

ProgressSample VideoAt(int frames) {
  ProgressSample sample;
  sample.hasVideo = true;
  sample.videoFrames = frames;
  return sample;
}

TEST_F(ProgressTest, ReportTextAfterAQuarterOfTheFrames) {
  int percent = -1;
  // The total is projected from the pace so far: 62 s for 250 of 1000 frames gives 62 * 4 = 248 s,
  // or 00:04:08.
  EXPECT_EQ(FormatProgressText(250, 1000, 62000, &percent),
            "Total time:00:04:08; Elapsed Time:00:01:02; Finished 25.00%;");
  EXPECT_EQ(percent, 25);
  EXPECT_EQ(FormatProgressText(248, 1000, 62000, &percent),
            "Total time:00:04:10; Elapsed Time:00:01:02; Finished 24.80%;");
  // More frames than the announced total are not clamped: 62 / 1.5 = 41.3 s is cut to 41, and the
  // percentage is 150.
  EXPECT_EQ(FormatProgressText(1500, 1000, 62000, &percent).substr(0, 20), "Total time:00:00:41;");
  EXPECT_EQ(percent, 150);
}

// Either zero would put a division by zero into the projection, so dashes are shown and percent is
// still written, as 0.
TEST_F(ProgressTest, NoFrameOrNoTotalShowsUnknownTimes) {
  int percent = -1;
  EXPECT_EQ(FormatProgressText(0, 1000, 5000, &percent), "Total time:--:--:--; Elapsed Time:--:--:--; Finished 0.00%;");
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(FormatProgressText(10, 0, 5000, &percent), "Total time:--:--:--; Elapsed Time:--:--:--; Finished 0.00%;");
  EXPECT_EQ(percent, 0);
}

TEST_F(ProgressTest, ReportsAtMostTwiceASecondPlusTheLast) {
  TranscodeTotalFrames = 1000;
  g_now = 10'000'000;
  TranscodeStartClock = g_now - 62000;
  testing::internal::CaptureStderr();
  ReportProgress(VideoAt(240), 1, false);  // starts or moves the throttle
  // Whether the call above reported depends on earlier tests, so its result is discarded.
  g_reports.clear();
  // Twenty steps of 100 ms cover 2000 ms, enough for four reports half a second apart.
  for (int step = 1; step <= 20; ++step) {
    g_now += 100;
    ReportProgress(VideoAt(240 + step), 1, false);
  }
  // No time has passed since the fourth report; the final call is exempt from the throttle.
  ReportProgress(VideoAt(260), 1, true);
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_EQ(g_reports.size(), 5u);  // at 500, 1000, 1500 and 2000 ms, and the last
  // The first report comes at 62.5 s and frame 245: 62.5 / 0.245 = 255 s, or 00:04:15. The integer
  // percentage drops the half.
  EXPECT_EQ(std::string(g_reports[0].text), "Total time:00:04:15; Elapsed Time:00:01:02; Finished 24.50%;");
  EXPECT_EQ(g_reports[0].percent, 24);
  EXPECT_EQ(g_reports.back().percent, 26);
  EXPECT_NE(printed.find("video:0kB audio:0kB global headers:0kB muxing overhead"), std::string::npos);
}

TEST_F(ProgressTest, QuietVerbosityGivesOnlyTheLastReport) {
  TranscodeTotalFrames = 100;
  g_now = 20'000'000;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) {
    // Each step exceeds the half-second throttle, so only verbosity 0 can hold these reports back.
    g_now += 1000;
    ReportProgress(VideoAt(i), 0, false);
  }
  ReportProgress(VideoAt(5), 0, true);
  // Below 0 even the final report is withheld, which leaves one in the list.
  ReportProgress(VideoAt(5), -1, true);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].percent, 5);
}

TEST_F(ProgressTest, WithoutVideoTheTextStaysEmpty) {
  testing::internal::CaptureStderr();
  ReportProgress(ProgressSample{}, 1, true);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_STREQ(g_reports[0].text, "");
}

TEST(FormatHmsTest, HoursAreNotCut) {
  EXPECT_EQ(FormatHms(3725), "01:02:05");
  // Hours use at least two digits and grow as needed: 360000 / 3600 = 100.
  EXPECT_EQ(FormatHms(360000), "100:00:00");
  EXPECT_EQ(FormatHms(0), "00:00:00");
}

TEST(StopRequest, StopTranscodeRaisesTheFlag) {
  TranscodeStopFlag = 0;
  StopTranscode();
  EXPECT_EQ(TranscodeStopFlag, 1);
  // The flag is global, so it is lowered again for whatever runs next in this process.
  TranscodeStopFlag = 0;
}

// The callback takes a va_list, so this wrapper builds one from ordinary arguments.
void Log(void* context, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TranscoderLogCallback(context, level, format, args);
  va_end(args);
}

TEST(TranscoderLog, ErrorsGetTheirPrefixAndLevelsMapOntoTheThreshold) {
  const int saved = TranscoderLogThreshold();
  SetTranscoderLogThreshold(2);
  testing::internal::CaptureStderr();
  Log(nullptr, AV_LOG_ERROR, "broken %d\n", 7);
  Log(nullptr, AV_LOG_INFO, "half a line, ");
  // This piece continues an unfinished line and must join it without anything in between.
  Log(nullptr, AV_LOG_INFO, "the rest\n");
  Log(nullptr, AV_LOG_TRACE, "never\n");
  // At threshold 0 a warning is dropped, while fatal messages still pass and get the error prefix.
  SetTranscoderLogThreshold(0);
  Log(nullptr, AV_LOG_WARNING, "dropped\n");
  Log(nullptr, AV_LOG_FATAL, "fatal\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A>broken 7\nhalf a line, the rest\nA>fatal\n");
  SetTranscoderLogThreshold(saved);
  EXPECT_EQ(TranscoderLogLevel(AV_LOG_ERROR), 0);
  EXPECT_EQ(TranscoderLogLevel(AV_LOG_INFO), 1);
  EXPECT_EQ(TranscoderLogLevel(AV_LOG_DEBUG), 2);
}

}  // namespace
