// The transcoder's own messages on standard error, its fatal errors, and the
// log callback every libav message goes through.
#pragma once

#include <cstdarg>

// Writes the message to standard error as it is.
void TranscoderPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message and ends the transcode: throws FatalStageError with
// status 1, which TranscodeMain returns.
[[noreturn]] void TranscoderFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The message levels of the transcoder's log: 0 error, 1 information,
// 2 debug; libav's own levels are mapped onto them.
int TranscoderLogLevel(int libavLevel);

// Messages above the threshold are dropped; it starts at 2 and lives for the
// process ("-v" sets it).
void SetTranscoderLogThreshold(int threshold);
int TranscoderLogThreshold();

void TranscoderLogCallback(void* context, int level, const char* format, va_list args);

// Routes libav's log through TranscoderLogCallback; called at every entry.
void InstallTranscoderLog();
