// Internal consistency checks of the multiplexer. A failed check ends the
// stage with an error instead of stopping the program.
#pragma once

#include "platform/sys/logging.h"

inline void MuxAssert(bool condition, const char* expression) {
  if (!condition) LogErrorAndExit("INTERNAL ERROR: assertion \"%s\" failed", expression);
}
