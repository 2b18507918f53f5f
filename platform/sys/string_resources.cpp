/*
 * Looks a text up by id with a linear scan of a compile-time table and returns a copy that the
 * caller owns.
 */
#include "platform/sys/string_resources.h"

#include <array>
#include <string_view>

namespace {

struct StringResource {
  unsigned id;
  std::string_view text;
};

constexpr std::array kStringTable = {
    StringResource{IDS_ABOUTBOX, "&Vantor Plyvex..."},
    StringResource{IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
};

}  // namespace

std::string LoadStringResource(unsigned id) {
  for (const StringResource& entry : kStringTable)
    if (entry.id == id) return std::string(entry.text);
  return {};
}
