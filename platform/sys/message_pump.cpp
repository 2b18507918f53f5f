/*
 * Forwards each pump call to one plain function pointer, doing nothing while it is null.
 */
#include "platform/sys/message_pump.h"

#include <utility>

namespace {
PumpMessagesHook g_pump = nullptr;
}

void PumpMessages() {
  if (g_pump) g_pump();
}

PumpMessagesHook SetPumpMessagesHook(PumpMessagesHook hook) { return std::exchange(g_pump, hook); }
