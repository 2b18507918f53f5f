/*
 * Answers with the steady clock's milliseconds, which never run backwards, unless a hook is set;
 * that hook is then asked on each call instead.
 */
#include "platform/sys/clock.h"

#include <chrono>

namespace {

std::uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

ClockHook g_clock = nullptr;

}  // namespace

std::uint64_t MonotonicMilliseconds() { return g_clock ? g_clock() : SteadyMilliseconds(); }

ClockHook SetClockHook(ClockHook hook) {
  ClockHook previous = g_clock;
  g_clock = hook;
  return previous;
}
