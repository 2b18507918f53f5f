// Asking the system to power off, as the run does when the user asked for it:
//   ExitWindowsEx(EWX_SHUTDOWN);
// The request goes through a replaceable hook. The program installs the
// desktop-bus one (logind's PowerOff, in desktop_bus.h); until a hook is
// installed, and so in every test, the request only logs one line.
#pragma once

#include <functional>

constexpr unsigned EWX_SHUTDOWN = 0x1;

// Returns true when the system took the request.
using ShutdownHook = std::function<bool(unsigned flags)>;

bool ExitWindowsEx(unsigned flags);

// Replaces the hook (an empty one restores the logging one); returns the old.
ShutdownHook SetShutdownHook(ShutdownHook hook);
