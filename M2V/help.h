// The informational options of the command line and the disc-format presets.
#pragma once

#include "M2V/option_table.h"

struct TranscodeContext;

// Each prints and then ends the transcode with status 1.
void ShowHelp(TranscodeContext& context, const char* value);
void ShowVersion(TranscodeContext& context, const char* value);
void ShowLicence(TranscodeContext& context, const char* value);
void ListFormats(TranscodeContext& context, const char* value);

// "-target": sets a disc format's group of settings through the options.
void ApplyTargetPreset(TranscodeContext& context, const char* value);

void PrintBanner();
void PrintOptionHelp(const TranscoderOption* table, const char* heading, unsigned mask, unsigned value);
