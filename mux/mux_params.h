// Per-input parameters of a multiplex job.
#pragma once

#include <cstdint>
#include <optional>

struct LpcmParams {
  uint32_t samplesPerSecond = 48000;
  uint32_t channels = 2;
  uint32_t bitsPerSample = 16;

  // The accepted combinations only.
  static std::optional<LpcmParams> Checked(uint32_t rate, uint32_t channels, uint32_t bits);
};

struct VideoParams {
  uint32_t decoderBufferKB = 46;

  static VideoParams ForProfile(int profile);
  // Overwrites the size for the profiles that prescribe one; true when it did.
  bool ForceProfileVideoBuffer(int profile);
};
