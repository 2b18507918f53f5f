/*
 * Encodes a title's closing navigation command as eight raw bytes; MakePostCommand picks the
 * builder for an action, and unknown kinds or actions end in the all-zero command.
 */
#include "authoring/post_commands.h"

Command MakeJumpTitleCommand(int title) { return {0x30, 0x03, 0, 0, 0, static_cast<uint8_t>(title), 0, 0}; }

// The chain number is cut to ten bits over two bytes: 260 gives 1 and 4. A resume cell other than
// 0 or 1 becomes 0.
Command MakeCallCommand(int kind, int chain, int resumeCell) {
  const uint8_t resume = (resumeCell == 0 || resumeCell == 1) ? static_cast<uint8_t>(resumeCell) : 0;
  if (kind == 3)
    return {0x30, 0x08, static_cast<uint8_t>((chain >> 8) & 3), static_cast<uint8_t>(chain), resume, 0xC0, 0, 0};
  if (kind == 2) return {0x30, 0x08, 0, 0, resume, 0x83, 0, 0};
  return MakeNopCommand();
}

Command MakeNopCommand() { return Command{}; }

Command MakePostCommand(int action, int targetTitle) {
  switch (action) {
    case PostJumpToTitle: return MakeJumpTitleCommand(targetTitle == 0 ? 1 : targetTitle);
    case PostCallManagerChain: return MakeCallCommand(3, 0, 0);
    case PostCallRootMenu: return MakeCallCommand(2, 0, 0);
    default: return MakeNopCommand();
  }
}
