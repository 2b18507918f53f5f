// The transcoder's entry and the two option-time steps that open its files.
#pragma once

#include "M2V/transcode_context.h"

// Runs one whole transcode from an argument vector (entry 0 the program
// name). Returns 0 when it went through, 1 after a fatal error, an informational
// option or a failed set-up; it never ends the process.
int TranscodeMain(int argc, char** argv);

// "-i": opens the input with the settings current at that moment.
void OpenInputFile(TranscodeContext& context, const char* name);

// Opens a name with a format (null to probe) and its parameters, which the
// opening consumes; the forced codecs of the settings apply. Returns libav's
// result; on success *opened holds the context.
int OpenInputContext(const TranscoderSettings& settings, const std::string& name, const AVInputFormat* format,
                     AVDictionary** options, InputFormatPtr* opened);

// Makes an opened context the next input: a decoder per stream, the settings
// take its streams, and its clock starts at the seek point or its first
// timestamp.
void AddInputFile(TranscodeContext& context, InputFormatPtr format, const std::string& name,
                  const FileIdentity& identity, int64_t seekStart);

// A bare argument: creates the output with the settings current at that
// moment.
void OpenOutputFile(TranscodeContext& context, const char* name);

// The run over the opened files; returns 0, or 1 when its set-up failed.
int RunTranscode(TranscodeContext& context);
