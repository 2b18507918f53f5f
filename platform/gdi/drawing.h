// Fills, frames and lines with brushes and pens. Lines and pixels use the
// context's pen operation (SetROP2); fills and frames copy the brush.
#pragma once

#include "platform/gdi/device_context.h"

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rect);
// Fills with one colour, leaving the context's state as it was.
void FillSolidRect(HDC hdc, const RECT* rect, COLORREF color);
void FillSolidRect(HDC hdc, int x, int y, int width, int height, COLORREF color);
// A 1-pixel 3-D frame: top and left edges in one colour (without the top-right
// and bottom-left corners), right and bottom edges in the other.
void Draw3dRect(HDC hdc, const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
// Inverts every other pixel of the rectangle's edges; drawing it twice
// restores what was there.
BOOL DrawFocusRect(HDC hdc, const RECT* rect);

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// Draws from the current position to (x, y), the end point excluded.
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
