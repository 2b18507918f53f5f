// The six hatch patterns of hatched brushes: 8 x 8 cells repeated from the
// device's origin.
#pragma once

#include "platform/gdi/gdi_types.h"

// Whether the pattern (HS_HORIZONTAL to HS_DIAGCROSS) draws device pixel
// (x, y) in the brush's colour; other pixels are the background's.
bool HatchCovers(int style, int x, int y);
