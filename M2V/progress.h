// The transcoder's links with its caller: the progress record and callback,
// the stop request and the run's expected frame total and start clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/progress_info.h"

// Non-zero asks the running transcode to stop; cleared when a run starts.
extern int TranscodeStopFlag;
// Video frames the caller expects in this run, set before the run.
extern int TranscodeTotalFrames;
// MonotonicMilliseconds() taken by the caller just before the run.
extern std::uint64_t TranscodeStartClock;

void SetTranscodeProgressCallback(ProgressCallback callback);
void StopTranscode();

// "%02d:%02d:%02d" of whole seconds; hours are not limited to two digits.
std::string FormatHms(long long seconds);

// What a report is made of, read from the run's outputs.
struct ProgressSample {
  bool hasVideo = false;     // the run has a video output
  int videoFrames = 0;       // frames written to the first video output
  int64_t filePosition = 0;  // bytes written to the first output file
  int64_t videoBytes = 0, audioBytes = 0, headerBytes = 0;
};

// Reports at most every 0.5 s (the first call of the process only starts the
// throttle), and always when it is the last report of a run.
void ReportProgress(const ProgressSample& sample, int verbose, bool isLast);

// The report line for frames written of the expected total after elapsedMs.
std::string FormatProgressText(int videoFrames, int totalFrames, std::uint64_t elapsedMs,
                               int* percent);
