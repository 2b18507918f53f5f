/*
 * Formats printf-style messages and hands them to the process logger at the warning level.
 * AuthorFatal formats into a local buffer first, because the same text must be both logged and
 * carried by the exception.
 */
#include "authoring/author_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/sys/fatal_error.h"
#include "platform/sys/logging.h"

void AuthorLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageV(LOG_WARN, format, args);
  va_end(args);
}

void AuthorLogBuffered(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageBufferedV(LOG_WARN, format, args);
  va_end(args);
}

void AuthorFatal(const char* format, ...) {
  char text[kLogMessageLimit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogMessage(LOG_WARN, "%s", text);
  throw FatalStageError(text);
}

// A write that transferred nothing leaves no errno, so 0 is reported as EIO.
void AuthorWriteFailed(int error) { AuthorFatal("ERR:  Error writing data: %s\n", std::strerror(error ? error : EIO)); }

// Ninety ticks make a millisecond: 135045 gives "1.500", the odd half millisecond being cut off.
std::string FormatTicks(int ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", ticks / 90000, (ticks / 90) % 1000);
  return text;
}
