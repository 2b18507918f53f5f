/*
 * Messages take one of two ways. LogMessageV formats into a local buffer and calls the installed
 * handler, while LogMessageBufferedV, as long as the default handler is in place, appends the
 * finished line to one shared buffer. The default handler empties that buffer before it prints, so
 * lines keep their order whichever way they came. The threshold, the handler and the buffer are
 * shared without a lock, so calls from several threads must not overlap.
 */
#include "platform/sys/logging.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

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
  throw std::logic_error("logging: unknown log level " + std::to_string(level));
}

int ThresholdFromEnvironment() {
  const char* value = std::getenv("MUX_VERBOSITY");
  if (!value) return 0;
  // A value of 1 gives 3 - 1 = 2; 5 gives -2, which is out of range and counts as not set. Text
  // that does not start with a number reads as 0 and gives 3.
  int t = 3 - std::atoi(value);
  return (t >= 1 && t <= 4) ? t : 0;
}

// What the level's line holds before the message, e.g. "++ WARN: [???] ".
const std::string& HeadOf(const LevelFormat& line) {
  static const std::array<std::string, std::size(kLevelFormats)> heads = [] {
    std::array<std::string, std::size(kLevelFormats)> made;
    for (size_t i = 0; i < made.size(); ++i) {
      char head[64];
      // With an empty message only the head and the newline are left.
      std::snprintf(head, sizeof head, kLevelFormats[i].line, kProgramIdentifier, "");
      made[i] = head;
      made[i].pop_back();  // the line's "\n"
    }
    return made;
  }();
  // The index comes from the address, so line must be the table's own element, as FormatFor
  // returns it, and not a copy.
  return heads[static_cast<size_t>(&line - kLevelFormats)];
}

// Lines as the handler would write them, formatted straight into the buffer.
class LineBuffer {
 public:
  // For g_lines this runs at normal program end; lines still waiting are lost when the process is
  // killed.
  ~LineBuffer() { Flush(); }
  // The message's text as it went into the buffer.
  std::string_view Append(const LevelFormat& line, const char* format, va_list args) {
    const std::string& head = HeadOf(line);
    // Room for the longest possible line is made before formatting, so that vsnprintf can write in
    // place and its terminator fits too.
    if (sizeof bytes_ - used_ < head.size() + kLogMessageLimit + 2) Flush();
    std::memcpy(bytes_ + used_, head.data(), head.size());
    char* text = bytes_ + used_ + head.size();
    const int n = std::vsnprintf(text, kLogMessageLimit + 1, format, args);
    // vsnprintf returns the length the full text would have had, so a longer message is cut to the
    // limit here; a failed format counts as an empty one.
    const size_t length = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), kLogMessageLimit);
    text[length] = '\n';
    used_ += head.size() + length + 1;
    // The newline has taken the terminator's place, so the text is usable only through this view,
    // and only until later lines overwrite the buffer.
    return {text, length};
  }
  void Flush() {
    // Whatever stdio still holds for stderr was printed earlier, so it goes out first.
    std::fflush(stderr);
    size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(STDERR_FILENO, bytes_ + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      // Any failure other than an interrupted call gives up the remaining lines, as trying again
      // might never end.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    used_ = 0;
  }
  bool Empty() const { return used_ == 0; }

 private:
  char bytes_[64 * 1024];
  size_t used_ = 0;
};

LineBuffer g_lines;

void FormatMessage(char (&buffer)[kLogMessageLimit + 1], const char* format, va_list args) {
  std::memset(buffer, 0, sizeof buffer);
  std::vsnprintf(buffer, sizeof buffer, format, args);
}

}  // namespace

int IsLogSuppressed(int level) {
  if (g_threshold == 0) g_threshold = ThresholdFromEnvironment();
  // Levels from LOG_WARN up are not suppressed, whatever the threshold.
  return (level < LOG_WARN && level < g_threshold) ? 1 : 0;
}

void StderrLogHandler(int level, const char* text) {
  const LevelFormat& format = FormatFor(level);
  if (g_suppressed(level)) return;
  if (!g_lines.Empty()) g_lines.Flush();
  std::fprintf(stderr, format.line, kProgramIdentifier, text);
  if (format.toDebugger) OutputDebugString(text);
}

int SetLogVerbosity(int verbosity) {
  int previous = g_threshold;
  g_threshold = 3 - verbosity;
  return previous;
}

// The handler drops what the suppression test refuses, so such a message is
// not formatted at all: the multiplexer logs debug lines in its inner loops.
void LogMessageV(int level, const char* format, va_list args) {
  // Levels below LOG_DEBUG are let through, so that the handler's FormatFor can refuse them with
  // its exception.
  if (g_handler == StderrLogHandler && level >= LOG_DEBUG && g_suppressed(level)) return;
  char buffer[kLogMessageLimit + 1];
  FormatMessage(buffer, format, args);
  g_handler(level, buffer);
}

void LogMessageBufferedV(int level, const char* format, va_list args) {
  // Another handler gets its message at once, since the buffer holds lines in the default
  // handler's form.
  if (g_handler != StderrLogHandler) return LogMessageV(level, format, args);
  const LevelFormat& line = FormatFor(level);
  if (g_suppressed(level)) return;
  const std::string_view text = g_lines.Append(line, format, args);
  if (line.toDebugger) OutputDebugString(text);
}

void FlushLog() { g_lines.Flush(); }

void LogMessage(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageV(level, format, args);
  va_end(args);
}

// A macro, because va_start has to run in the variadic function itself.
#define VP_LOG_AT(level)          \
  va_list args;                   \
  va_start(args, format);         \
  LogMessageV(level, format, args); \
  va_end(args)

void LogDebug(const char* format, ...) { VP_LOG_AT(LOG_DEBUG); }
void LogInfo(const char* format, ...) { VP_LOG_AT(LOG_INFO); }
void LogWarning(const char* format, ...) { VP_LOG_AT(LOG_WARN); }
void LogError(const char* format, ...) { VP_LOG_AT(LOG_ERROR); }

const std::string& LogLineHead(int level) { return HeadOf(FormatFor(level)); }

// Ends by throwing, not by exiting: the message goes to the handler first and then travels in a
// FatalStageError with the default status 1.
void LogErrorAndExit(const char* format, ...) {
  char buffer[kLogMessageLimit + 1];
  va_list args;
  va_start(args, format);
  FormatMessage(buffer, format, args);
  va_end(args);
  g_handler(LOG_ERROR, buffer);
  throw FatalStageError(buffer);
}
