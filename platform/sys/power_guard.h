// Keeps the screen saver, the screen blanking and idle sleep off while a
// guard lives, as the main window does for as long as it is open:
//   PowerGuard guard("Converting to DVD");   // released when it goes
// Starting the inhibition goes through a replaceable hook. The program
// installs the desktop-bus one (desktop_bus.h); until then, and in tests, a
// guard only logs one line and the program goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>

// Whatever keeps the inhibition alive; destroying it ends the inhibition.
class PowerInhibition {
 public:
  virtual ~PowerInhibition() = default;
};

// Starts an inhibition; null when none could be had.
using PowerGuardHook = std::function<std::unique_ptr<PowerInhibition>(const std::string& reason)>;

class PowerGuard {
 public:
  explicit PowerGuard(const std::string& reason);
  PowerGuard(const PowerGuard&) = delete;
  PowerGuard& operator=(const PowerGuard&) = delete;

  // True while something holds the screen saver and sleep off.
  bool IsActive() const { return inhibition_ != nullptr; }

 private:
  std::unique_ptr<PowerInhibition> inhibition_;
};

// Replaces the hook (an empty one restores the logging one); returns the old.
PowerGuardHook SetPowerGuardHook(PowerGuardHook hook);
