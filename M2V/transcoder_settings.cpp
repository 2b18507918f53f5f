/*
 * The function-local static is built on first use and then shared.
 */
#include "M2V/transcoder_settings.h"

ProcessTranscoderSettings& ProcessSettings() {
  static ProcessTranscoderSettings settings;
  return settings;
}

void ResetTranscoderDefaults(TranscoderSettings& settings) { settings = TranscoderSettings{}; }
