// The owner-drawn button's derived pictures: greyscale and darker copies of
// its icons and bitmaps, and the transparency masks of its state bitmaps.
#pragma once

#include "platform/gdi/gdi.h"

// truncate(0.299 R + 0.587 G + 0.114 B) in all three channels.
COLORREF GreyColor(COLORREF color);
// Each channel c becomes truncate(c - factor * c) for 0 < factor <= 1; any
// other factor leaves the colour as it is.
COLORREF DarkenColor(COLORREF color, double factor);
// The factor of the darker copies.
constexpr double kDarkerFactor = 0.25;

// New bitmaps of width x height compatible with the screen; pixels of the
// transparent colour are kept, all others made grey or darker. Null when a
// context or bitmap cannot be made.
HBITMAP CreateGreyBitmap(HBITMAP source, int width, int height, COLORREF transparent);
HBITMAP CreateDarkerBitmap(HBITMAP source, int width, int height, COLORREF transparent);

// New icons with the source's mask; black pixels stay black, the others are
// made grey or darker. Null when the icon cannot be read.
HICON CreateGreyIcon(HICON source);
HICON CreateDarkerIcon(HICON source);

// A monochrome mask of the bitmap: white where it has the transparent colour,
// black elsewhere. The bitmap is changed in place, its transparent pixels
// turned black, so that OR-ing it over a background the mask has cleared
// draws it with that colour transparent. Null when no mask can be made.
HBITMAP CreateMaskBitmap(HBITMAP bitmap, int width, int height, COLORREF transparent);
