// System colours: the classic Windows scheme, unless the look in use (the
// window layer's palette, the skin) answers for a colour through the source.
#pragma once

#include <optional>

#include "platform/gdi/gdi_objects.h"

// An index outside the table gives black.
COLORREF GetSysColor(int index);
// A stock brush of the colour; never deleted.
HBRUSH GetSysColorBrush(int index);

// Answers the colours the look in use has; none leaves the classic one.
using SysColorSource = std::optional<COLORREF> (*)(int index);
// Replaces the source (null for the classic scheme alone); returns the old.
SysColorSource SetSysColorSource(SysColorSource source);
