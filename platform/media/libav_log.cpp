#include "platform/media/libav_log.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/sys/logging.h"

namespace {

struct LevelMapping {
  int libavLevel;  // this level and every more severe one
  int loggerLevel;
};

// libav's errors while reading a source are the file's damage, which the
// caller reports in its own words: warnings of the logger.
// Below information, libav talks to its own developers.
constexpr LevelMapping kLevels[] = {
    {AV_LOG_ERROR, LOG_WARN},
    {AV_LOG_WARNING, LOG_INFO},
    {AV_LOG_INFO, LOG_DEBUG},
};

void LoggerCallback(void* context, int level, const char* format, va_list args) {
  const int loggerLevel = LoggerLevelOfLibav(level);
  if (loggerLevel == 0) return;
  char line[kLogMessageLimit + 1];
  int printPrefix = 1;
  av_log_format_line2(context, level, format, args, line, sizeof line, &printPrefix);
  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  if (line[0]) LogMessage(loggerLevel, "%s", line);
}

}  // namespace

int LoggerLevelOfLibav(int libavLevel) {
  for (const LevelMapping& m : kLevels)
    if (libavLevel <= m.libavLevel) return m.loggerLevel;
  return 0;
}

void RouteLibavLogToLogger() { av_log_set_callback(LoggerCallback); }
