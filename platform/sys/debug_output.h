// The debugger output channel. Linux has no system-wide one, so the text goes
// to a replaceable sink, which is empty until someone listens.
#pragma once

#include <string_view>

using DebugOutputSink = void (*)(std::string_view text);

void OutputDebugString(std::string_view text);

// Replaces the sink; nullptr drops the text. Returns the previous sink.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);
