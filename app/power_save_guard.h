// Keeps the screen saver, screen blanking and idle sleep off for as long as
// the main window lives, so that a long run is not cut short; destroying the
// guard gives the desktop its own settings back, and so does the end of the
// process, whatever way it ends.
#pragma once

#include "platform/sys/power_guard.h"

class CPowerSaveGuard {
 public:
  CPowerSaveGuard();
  virtual ~CPowerSaveGuard() = default;
  CPowerSaveGuard(const CPowerSaveGuard&) = delete;
  CPowerSaveGuard& operator=(const CPowerSaveGuard&) = delete;

  bool IsActive() const { return guard_.IsActive(); }

 private:
  PowerGuard guard_;
};
