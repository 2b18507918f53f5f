/*
 * Splits seconds into clock fields by integer division.
 */
#include "app/time_text.h"

#include <cstdio>

std::string FormatDuration(int seconds) {
  char text[32];
  // 3725 gives 01:02:05; hours can pass 99.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}
