// Where each encoder setting of the command line goes in today's libavcodec:
// a context field, a flag bit, a private option of the encoder, or nowhere
// (the setting is still parsed and checked, and a note says it has no effect).
#pragma once

#include <variant>

#include "M2V/transcoder_settings.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

enum class BindingKind { Field, Flag, Flag2, Private, PrivateFlag, Gone };

struct EncoderBinding {
  const char* option;  // the command-line name
  std::variant<int TranscoderSettings::*, float TranscoderSettings::*> setting;
  BindingKind kind;
  std::variant<std::monostate, int AVCodecContext::*, unsigned AVCodecContext::*, float AVCodecContext::*,
               int64_t AVCodecContext::*>
      field;
  int flag;                   // Flag, Flag2
  const char* privateOption;  // Private, PrivateFlag
  const char* flagValue;      // PrivateFlag: "+name" set when the setting is on
};

extern const EncoderBinding kEncoderBindings[];
extern const int kEncoderBindingCount;

// Hands every bound setting to a video encoder context. Settings that have
// nowhere to go and differ from their default are noted once each on
// standard error when the verbosity is above 1.
void ApplyEncoderBindings(const TranscoderSettings& settings, AVCodecContext* encoder);

// The setting's value as a number.
double BindingValue(const TranscoderSettings& settings, const EncoderBinding& binding);
