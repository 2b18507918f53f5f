// Keys that answer windows act once per press. A key held down (or left
// down by a client that pressed it and never released it) repeats as long
// as it is down; those repeats never answer a question, press a default
// button or cancel, whichever window comes up while the key is down.
#pragma once

#include <cstdint>

class QObject;
class QEvent;

// The last key released and when (the window system's time, 0 unknown).
struct KeyRelease {
  int key = 0;
  std::uint64_t timestamp = 0;
};

// True for a repeat of Return, Enter or Escape: marked as one, or pressed at
// the very time the same key was last released.
bool IsHeldAnswerKey(const QEvent& event, const KeyRelease& lastRelease);

// An event filter that drops those repeats before any window sees them; the
// window layer installs it on the application object.
QObject* MakeHeldKeyFilter(QObject* parent);
