/*
 * Finds a message's handler by trying the entries of each map in order, from the derived class to
 * its bases. The first entry that Matches accepts ends the search, even if its handler declines.
 */
#include "platform/ui/message_map.h"

namespace {

bool Matches(const MessageEntry& e, UINT message, WPARAM wParam, LPARAM lParam) {
  if (e.message != message) return false;
  switch (message) {
    case WM_COMMAND:
      // Ids are compared as 16 bits, so an entry with id -1 matches 65535.
      return HIWORD(static_cast<DWORD>(wParam)) == e.code && LOWORD(static_cast<DWORD>(wParam)) == static_cast<WORD>(e.id);
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      return header && header->code == e.code && header->idFrom == static_cast<UINT_PTR>(e.id);
    }
    case WM_REFLECT_BASE + WM_COMMAND:
      // No id is compared, as the message is already at the control that sent it.
      return HIWORD(static_cast<DWORD>(wParam)) == e.code;
    case WM_REFLECT_BASE + WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      return header && header->code == e.code;
    }
    default:
      return true;
  }
}

}  // namespace

bool MessageMap::Dispatch(Window& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
  for (const MessageMap* map = this; map; map = map->base_) {
    for (const MessageEntry& e : map->entries_) {
      if (Matches(e, message, wParam, lParam)) return e.call(window, wParam, lParam, result);
    }
  }
  return false;
}
