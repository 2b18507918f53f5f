/*
 * Turns samples of a running transcode into progress text, a percentage and closing statistics.
 * ReportProgress drives it: the throttle drops reports that come too soon, the text is built from
 * the shared frame total and start clock, and the verbosity decides whether the callback and the
 * statistics follow.
 */
#include "M2V/progress.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/sys/clock.h"

int TranscodeStopFlag = 0;
int TranscodeTotalFrames = 0;
// Subtracted from MonotonicMilliseconds(), so it must hold a reading of that same clock, taken
// before the first video report.
std::uint64_t TranscodeStartClock = 0;

namespace {

constexpr std::uint64_t kReportIntervalMs = 500;

ProgressCallback g_callback = nullptr;
ProgressInfo g_info;
std::optional<std::uint64_t> g_lastReport;

bool ThrottleAllows() {
  const std::uint64_t now = MonotonicMilliseconds();
  // The first call only starts the interval, so no report passes until 500 ms later.
  if (!g_lastReport) {
    g_lastReport = now;
    return false;
  }
  if (now - *g_lastReport < kReportIntervalMs) return false;
  g_lastReport = now;
  return true;
}

void PrintStatistics(const ProgressSample& sample) {
  const double payload = static_cast<double>(sample.videoBytes + sample.audioBytes + sample.headerBytes);
  // Container bytes beyond the payload, in percent: 1050 written for 1000 of payload gives 5. An
  // empty payload gives 0 rather than a division by zero.
  const double overhead = payload > 0 ? (sample.filePosition - payload) * 100.0 / payload : 0.0;
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\n",
               sample.videoBytes / 1024.0, sample.audioBytes / 1024.0, sample.headerBytes / 1024.0,
               overhead);
}

}  // namespace

void SetTranscodeProgressCallback(ProgressCallback callback) { g_callback = callback; }

void StopTranscode() { TranscodeStopFlag = 1; }

std::string FormatHms(long long seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60,
                seconds % 60);
  return text;
}

std::string FormatProgressText(int videoFrames, int totalFrames, std::uint64_t elapsedMs,
                               int* percent) {
  // Without a frame yet, or without a total, the estimate has nothing to
  // divide by: the times are shown as unknown.
  const bool known = videoFrames > 0 && totalFrames > 0;
  const double fraction = totalFrames > 0 ? static_cast<double>(videoFrames) / totalFrames : 0.0;
  std::string text = "Total time:";
  // Elapsed time over the finished fraction: 50 of 200 frames after 10000 ms gives 10000 / 0.25 =
  // 40000 ms, shown as 00:00:40.
  text += known ? FormatHms(static_cast<long long>(elapsedMs / fraction * 0.001)) : "--:--:--";
  text += "; Elapsed Time:";
  text += known ? FormatHms(static_cast<long long>(elapsedMs / 1000)) : "--:--:--";
  char finished[64];
  std::snprintf(finished, sizeof finished, "; Finished %.2f%%;", fraction * 100);
  text += finished;
  *percent = static_cast<int>(fraction * 100);
  return text;
}

void ReportProgress(const ProgressSample& sample, int verbose, bool isLast) {
  // The last report skips the throttle, so it is not lost when it closely follows another.
  if (!isLast && !ThrottleAllows()) return;
  std::string text;
  if (sample.hasVideo)
    text = FormatProgressText(sample.videoFrames, TranscodeTotalFrames,
                              MonotonicMilliseconds() - TranscodeStartClock, &g_info.percent);
  // Verbosity 0 calls back only for the last report, a negative one never.
  if (verbose > 0 || (verbose == 0 && isLast)) {
    std::snprintf(g_info.text, sizeof g_info.text, "%s", text.c_str());
    if (g_callback) g_callback(&g_info, nullptr);
  }
  if (verbose == 0 && !isLast) return;
  std::fflush(stderr);
  if (isLast && verbose >= 0) PrintStatistics(sample);
}
