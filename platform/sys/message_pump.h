// The window-message pump. Long stages call PumpMessages so that the window
// stays alive; the window layer installs the real pump, and until then it
// does nothing.
#pragma once

using PumpMessagesHook = void (*)();

// Dispatches every pending window message of the calling thread.
void PumpMessages();

// Replaces the pump; nullptr restores the no-op. Returns the previous hook.
PumpMessagesHook SetPumpMessagesHook(PumpMessagesHook hook);
