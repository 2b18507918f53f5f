// The progress callbacks that the stages of a run call, and the process-wide
// state behind the VOB stage's percentage.
#pragma once

#include "platform/sys/progress_info.h"

// Seconds of all jobs (each job's end - start once) and of the jobs the VOB
// stage has finished.
extern double VobTotalSeconds;
extern double VobDoneSeconds;

// The multiplexer's callback: the current file's position in seconds.
void OnVobProgress(double seconds);
// The authoring's callback: stage 0 writing VOBs, 1 fixing, 2 done.
void OnAuthorProgress(int stage, int percent);
// The transcoder's and the burn's callback.
void OnProgressInfo(ProgressInfo* info, void* reserved);

// Forgets the percents shown and the call counts, before a stage begins.
void ResetRunProgress();
