/*
 * Passes a box to the installed hook, or prints it and gives the negative answer while the hook is
 * empty.
 */
#include "platform/sys/message_box.h"

#include <cstdio>
#include <utility>

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

int NegativeAnswer(unsigned type) {
  // The mask drops the icon nibble: 0x24 becomes 0x4, MB_YESNO, and gives IDNO.
  switch (type & MB_BUTTONMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  if (const MessageBoxHook& hook = Hook()) return hook({text, caption, type});
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return NegativeAnswer(type);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  return std::exchange(Hook(), std::move(hook));
}
