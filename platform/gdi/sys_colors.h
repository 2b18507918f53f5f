// System colours: one fixed table, the classic Windows scheme.
#pragma once

#include "platform/gdi/gdi_objects.h"

// An index outside the table gives black.
COLORREF GetSysColor(int index);
// A stock brush of the colour; never deleted.
HBRUSH GetSysColorBrush(int index);
