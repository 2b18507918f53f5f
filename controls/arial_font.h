// The Arial description the controls and drawing objects start from.
#pragma once

#include <cstring>

#include "platform/gdi/gdi.h"

inline LOGFONT ArialFont(LONG height, LONG weight) {
  LOGFONT font;
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(font.lfFaceName, "Arial");
  return font;
}
