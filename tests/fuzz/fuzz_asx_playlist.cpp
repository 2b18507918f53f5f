// Playlist text from anywhere: the reference scan must neither crash nor read
// outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/media/asx_playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AsxReferences(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
