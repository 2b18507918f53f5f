// The transcoder's command line: one table of every option, and the parser
// that walks an argument vector and applies each option in turn.
#pragma once

#include <string>
#include <variant>

#include "M2V/transcoder_settings.h"

struct TranscodeContext;

enum OptionFlag : unsigned {
  OptionTakesValue = 0x1,
  OptionSwitch = 0x2,
  OptionExpert = 0x4,
  OptionString = 0x8,
  OptionVideo = 0x10,
  OptionAudio = 0x20,
  OptionCapture = 0x40,
  OptionInteger = 0x80,
  OptionFloat = 0x100,
};

// A handler gets the option's value, or nullptr for an option without one.
using OptionHandler = void (*)(TranscodeContext& context, const char* value);
using OptionTarget = std::variant<OptionHandler, int TranscoderSettings::*, float TranscoderSettings::*,
                                  std::string TranscoderSettings::*>;

// The integers an option takes; a row without one takes no integer.
struct IntegerRange {
  bool integer = false;
  long long low = 0, high = 0;
};

struct TranscoderOption {
  const char* name;  // without the leading '-'; empty ends the table
  unsigned flags;
  OptionTarget target;
  const char* help;
  const char* valueName;
  IntegerRange range = {};
};

// The table, ended by a row with an empty name.
extern const TranscoderOption kTranscoderOptions[];

// Applies every argument from index 1 on; bare arguments create outputs.
void ParseCommandLine(TranscodeContext& context, int argc, char** argv, const TranscoderOption* table);

// The "-s" rule: frame size, with bands that keep the picture's shape when
// "-fixaspect" was given before it.
void HandleFrameSizeOption(TranscodeContext& context, const char* value);

// With "-fixaspect" before "-s" and an "-aspect", the bands keep the
// source's display aspect (its sample aspect, square when unknown) on the
// output's display aspect; called when an output is made.
void SettleKeepAspectBands(TranscoderSettings& settings);

// Sets one option by name as if it stood on the command line.
void SetOption(TranscodeContext& context, const char* name, const char* value);

// The code PrintOpenError takes for a numbered-picture name without a number
// pattern; every other code is libav's.
constexpr int kMissingNumberPattern = -0x4E554D50;

// The message for a failed input opening.
void PrintOpenError(const char* name, int code);
