// Shared scalar types of the multiplexer: every time is a count of 27 MHz
// system-clock ticks.
#pragma once

#include <cstdint>

using Ticks = int64_t;

constexpr Ticks kTicksPerSecond = 27000000;
constexpr Ticks kTicksPer90kHz = 300;
