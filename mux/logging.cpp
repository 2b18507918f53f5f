/*
 * Formats log messages into a fixed buffer and passes them to the current handler, by default one
 * that writes to stderr. The level functions meet in LogMessageV, which skips the formatting when
 * the default handler would drop the message. LogErrorAndExit bypasses that test, hands its text
 * straight to the handler and then throws. The threshold is looked up in the environment on first
 * need and is plain shared state without a lock.
 */
#include "mux/logging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/sys/debug_output.h"
#include "platform/sys/fatal_error.h"

namespace {

int g_threshold = 0;  // 0: none set yet, MUX_VERBOSITY is consulted
LogHandler g_handler = StderrLogHandler;
LogSuppressionTest g_suppressed = IsLogSuppressed;
const char* const kProgramIdentifier = "???";

struct LevelFormat {
  int level;
  const char* line;
  bool toDebugger;
};

constexpr LevelFormat kLevelFormats[] = {
    {LOG_DEBUG, "--DEBUG: [%s] %s\n", false},
    {LOG_INFO, "   INFO: [%s] %s\n", false},
    {LOG_WARN, "++ WARN: [%s] %s\n", true},
    {LOG_ERROR, "**ERROR: [%s] %s\n", true},
};

const LevelFormat& FormatFor(int level) {
  for (const LevelFormat& format : kLevelFormats)
    if (format.level == level) return format;
  throw std::logic_error("mux/logging: unknown log level " + std::to_string(level));
}

int ThresholdFromEnvironment() {
  const char* value = std::getenv("MUX_VERBOSITY");
  if (!value) return 0;
  // A higher verbosity gives a lower threshold: "2" gives 1 and "0" gives 3. Results outside 1 to
  // 4 count as not set, so the next test consults the environment again.
  int t = 3 - std::atoi(value);
  return (t >= 1 && t <= 4) ? t : 0;
}

void FormatMessage(char (&buffer)[kLogMessageLimit + 1], const char* format, va_list args) {
  // The buffer comes as an array reference so that sizeof gives its full size; longer text is cut
  // to kLogMessageLimit characters.
  std::memset(buffer, 0, sizeof buffer);
  std::vsnprintf(buffer, sizeof buffer, format, args);
}

}  // namespace

int IsLogSuppressed(int level) {
  if (g_threshold == 0) g_threshold = ThresholdFromEnvironment();
  // Warnings and errors pass whatever the threshold is.
  return (level < LOG_WARN && level < g_threshold) ? 1 : 0;
}

void StderrLogHandler(int level, const char* text) {
  // Looked up before the suppression test, so an unknown level throws even when it would be
  // suppressed.
  const LevelFormat& format = FormatFor(level);
  if (g_suppressed(level)) return;
  std::fprintf(stderr, format.line, kProgramIdentifier, text);
  if (format.toDebugger) OutputDebugString(text);
}

int SetLogVerbosity(int verbosity) {
  int previous = g_threshold;
  g_threshold = 3 - verbosity;
  // This is the old threshold, not a verbosity: passing 3 minus it restores the former state, 0
  // included.
  return previous;
}

// The handler drops what the suppression test refuses, so such a message is
// not formatted at all: the multiplexer logs debug lines in its inner loops.
void LogMessageV(int level, const char* format, va_list args) {
  if (g_handler == StderrLogHandler && level >= LOG_DEBUG && g_suppressed(level)) return;
  char buffer[kLogMessageLimit + 1];
  FormatMessage(buffer, format, args);
  g_handler(level, buffer);
}

void LogMessage(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageV(level, format, args);
  va_end(args);
}

// A macro, because va_start must be used in the variadic function itself and name its last fixed
// parameter, which therefore has to be called format.
#define VP_LOG_AT(level)          \
  va_list args;                   \
  va_start(args, format);         \
  LogMessageV(level, format, args); \
  va_end(args)

void LogDebug(const char* format, ...) { VP_LOG_AT(LOG_DEBUG); }
void LogInfo(const char* format, ...) { VP_LOG_AT(LOG_INFO); }
void LogWarning(const char* format, ...) { VP_LOG_AT(LOG_WARN); }
void LogError(const char* format, ...) { VP_LOG_AT(LOG_ERROR); }

void LogErrorAndExit(const char* format, ...) {
  char buffer[kLogMessageLimit + 1];
  va_list args;
  va_start(args, format);
  FormatMessage(buffer, format, args);
  va_end(args);
  g_handler(LOG_ERROR, buffer);
  // Callers count on not getting control back: they go on as if the condition they checked held.
  throw FatalStageError(buffer);
}
