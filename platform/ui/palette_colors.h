// The system colours a Qt palette stands for, so that GetSysColor answers
// from the look in use: the window layer installs the application palette's,
// the skin its own.
#pragma once

#include <optional>

#include "platform/gdi/gdi_types.h"

class QPalette;

// None for the colours a palette has no role for.
std::optional<COLORREF> PaletteSysColor(const QPalette& palette, int index);
