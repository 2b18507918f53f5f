// The transcoder's entry and the two option-time steps that open its files.
#pragma once

#include "M2V/transcode_context.h"

// Runs one whole transcode from an argument vector (entry 0 the program
// name). Returns 0 when it went through, 1 after a fatal error, an informational
// option or a failed set-up; it never ends the process.
int TranscodeMain(int argc, char** argv);

// "-i": opens the input with the settings current at that moment.
void OpenInputFile(TranscodeContext& context, const char* name);

// A bare argument: creates the output with the settings current at that
// moment.
void OpenOutputFile(TranscodeContext& context, const char* name);

// The run over the opened files; returns 0, or 1 when its set-up failed.
int RunTranscode(TranscodeContext& context);
