// The multiplexer's entries: the stage call of a run and the command line.
#pragma once

#include "mux/mux_engine.h"

// Multiplexes one MPEG-2 video and an optional AC-3 file into a DVD program
// stream named exactly as given. Returns 0 on success, 1 when the run failed
// (after its message) and -1 without a video or an output name.
int MultiplexFiles(const char* videoFile, const char* audioFile, const char* extraSectorFile, const char* outputFile);

// Runs one multiplex from a command line; "%d" in the -o value stands for the
// segment number. Returns the run's status: 0, or 1 after a failure.
int MultiplexMain(int argc, char** argv, const char* extraSectorFile);
