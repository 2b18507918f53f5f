// Copying pixels between contexts with ternary raster operations, 1:1 or
// stretched. Between colour and monochrome contexts: colour pixels equal to the
// source context's background colour become white (1), all others black (0);
// monochrome black becomes the target's text colour and white its background
// colour.
#pragma once

#include "platform/gdi/device_context.h"

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource,
            DWORD rop);
// Negative extents mirror the picture.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource,
                int ySource, int sourceWidth, int sourceHeight, DWORD rop);
// Operations of the selected brush and the destination only.
BOOL PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop);

// A source picture of the blits: a surface, and how its colours reach a
// monochrome target.
struct BlitSource {
  const PixelSurface* surface = nullptr;
  bool monochrome = false;
  // For a colour source onto a monochrome target: true keys on the
  // background colour, false takes the nearer of black and white.
  bool keyOnBackground = true;
  COLORREF bkColor = RGB(255, 255, 255);
};

// The blit behind all of them; the source rectangle is in surface coordinates.
BOOL StretchSurface(HDC dest, int x, int y, int width, int height, const BlitSource* source,
                    int xSource, int ySource, int sourceWidth, int sourceHeight, DWORD rop);
