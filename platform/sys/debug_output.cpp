/*
 * Hands each text to the one installed sink and drops it while none is set.
 */
#include "platform/sys/debug_output.h"

#include <utility>

namespace {
DebugOutputSink g_sink = nullptr;
}

void OutputDebugString(std::string_view text) {
  if (g_sink) g_sink(text);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) { return std::exchange(g_sink, sink); }
