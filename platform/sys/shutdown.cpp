/*
 * Hands a shutdown request to the current hook and returns its answer; the default hook logs the
 * flags and returns false.
 */
#include "platform/sys/shutdown.h"

#include <cstdio>
#include <utility>

namespace {

bool LogOnly(unsigned flags) {
  std::fprintf(stderr, "shutdown request (flags %u) not sent: no system bus connection\n", flags);
  return false;
}

ShutdownHook& CurrentHook() {
  static ShutdownHook hook = LogOnly;
  return hook;
}

}  // namespace

bool ExitWindowsEx(unsigned flags) { return CurrentHook()(flags); }

ShutdownHook SetShutdownHook(ShutdownHook hook) {
  // An empty std::function would throw when called.
  if (!hook) hook = LogOnly;
  return std::exchange(CurrentHook(), std::move(hook));
}
