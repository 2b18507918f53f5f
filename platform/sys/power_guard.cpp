/*
 * A guard calls the current hook once, on construction, and owns what it returns, so replacing the
 * hook later leaves existing guards as they are.
 */
#include "platform/sys/power_guard.h"

#include <cstdio>
#include <utility>

namespace {

std::unique_ptr<PowerInhibition> LogOnly(const std::string& reason) {
  std::fprintf(stderr, "power guard (%s) not set: no desktop bus connection\n", reason.c_str());
  return nullptr;
}

PowerGuardHook& CurrentHook() {
  static PowerGuardHook hook = LogOnly;
  return hook;
}

}  // namespace

PowerGuard::PowerGuard(const std::string& reason) : inhibition_(CurrentHook()(reason)) {}

PowerGuardHook SetPowerGuardHook(PowerGuardHook hook) {
  // Calling an empty std::function throws, so the default takes its place.
  if (!hook) hook = LogOnly;
  return std::exchange(CurrentHook(), std::move(hook));
}
