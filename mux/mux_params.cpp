/*
 * Checks LPCM settings and looks up video buffer sizes by profile; both VideoParams methods read
 * the same table, one for a default and one to override a given size.
 */
#include "mux/mux_params.h"

std::optional<LpcmParams> LpcmParams::Checked(uint32_t rate, uint32_t channels, uint32_t bits) {
  if (rate != 48000 && rate != 96000) return std::nullopt;
  if (channels < 1 || channels > 7) return std::nullopt;
  if (bits != 16 && bits != 20 && bits != 24) return std::nullopt;
  return LpcmParams{rate, channels, bits};
}

namespace {

struct ProfileBuffer {
  int profile;
  uint32_t defaultKB;
  bool prescribed;
};

// Profiles 0, 2 and 6 have no row: ForProfile falls back to 46 and ForceProfileVideoBuffer changes
// nothing. Profile 3 merely defaults to 230, while profile 4 imposes it.
constexpr ProfileBuffer kProfileBuffers[] = {
    {1, 46, true},   {3, 230, false}, {4, 230, true}, {5, 230, false},
    {7, 230, false}, {8, 232, true},  {9, 232, true},
};

const ProfileBuffer* FindProfileBuffer(int profile) {
  for (const ProfileBuffer& entry : kProfileBuffers)
    if (entry.profile == profile) return &entry;
  return nullptr;
}

}  // namespace

VideoParams VideoParams::ForProfile(int profile) {
  const ProfileBuffer* entry = FindProfileBuffer(profile);
  return VideoParams{entry ? entry->defaultKB : 46u};
}

bool VideoParams::ForceProfileVideoBuffer(int profile) {
  const ProfileBuffer* entry = FindProfileBuffer(profile);
  if (!entry || !entry->prescribed) return false;
  decoderBufferKB = entry->defaultKB;
  return true;
}
