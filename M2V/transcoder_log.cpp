/*
 * Formats messages for standard error and filters libav's through one process-wide threshold.
 * Fatal errors are printed first and then thrown, so the catcher gets text that has already been
 * shown. The callback maps libav's level to the smaller scale before it compares, and remembers
 * between calls whether the next message starts a line.
 */
#include "M2V/transcoder_log.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/sys/fatal_error.h"

namespace {

int g_threshold = 2;
bool g_lineStart = true;

std::string FormatText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures and uses up the copy, which leaves args fresh for the second. For
  // "abc" it gives 3, and the second pass gets room for 4 with the terminator.
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void TranscoderPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void TranscoderFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  std::fputs(text.c_str(), stderr);
  throw FatalStageError(text, 1);
}

int TranscoderLogLevel(int libavLevel) {
  if (libavLevel <= AV_LOG_ERROR) return 0;
  if (libavLevel <= AV_LOG_INFO) return 1;
  if (libavLevel <= AV_LOG_DEBUG) return 2;
  return 3;  // trace: below everything the transcoder ever shows
}

void SetTranscoderLogThreshold(int threshold) { g_threshold = threshold; }
int TranscoderLogThreshold() { return g_threshold; }

void TranscoderLogCallback(void* context, int level, const char* format, va_list args) {
  const int ownLevel = TranscoderLogLevel(level);
  if (ownLevel > g_threshold) return;
  if (ownLevel == 0) std::fputs("A>", stderr);
  // The prefix goes only before a message that starts a line, so one printed in pieces gets it
  // once.
  if (g_lineStart && context) {
    const AVClass* avClass = *static_cast<AVClass**>(context);
    if (avClass) std::fprintf(stderr, "[%s @ %p]", avClass->item_name(context), static_cast<const void*>(avClass));
  }
  g_lineStart = std::strchr(format, '\n') != nullptr;
  std::vfprintf(stderr, format, args);
}

void InstallTranscoderLog() { av_log_set_callback(TranscoderLogCallback); }
