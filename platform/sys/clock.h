// The process's monotonic millisecond clock. Tests that check throttling or
// elapsed-time texts install a fake clock.
#pragma once

#include <cstdint>

using ClockHook = std::uint64_t (*)();

std::uint64_t MonotonicMilliseconds();

// Replaces the clock; nullptr restores the real one. Returns the previous hook.
ClockHook SetClockHook(ClockHook hook);
