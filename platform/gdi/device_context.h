// Device contexts: the drawing state (colours, modes, selected objects, clip)
// over a pixel surface. Three kinds exist:
// - surface contexts over a surface someone else owns, such as a window's
//   (CreateSurfaceDC); the window layer gives each its origin and bounds;
// - memory contexts (CreateCompatibleDC), drawing into the bitmap selected in
//   them, a 1 x 1 monochrome bitmap until one is selected;
// - the screen context (CreateScreenDC): a colour context with no pixels of its
//   own, for resolution, compatibility and palettes.
// Coordinates are logical = device pixels (the text mapping mode).
#pragma once

#include <optional>

#include "platform/gdi/gdi_objects.h"

struct DeviceContext {
  enum class Kind { Surface, Memory, Screen };
  Kind kind = Kind::Memory;
  PixelSurface* external = nullptr;  // surface contexts
  Bitmap* bitmap = nullptr;          // memory contexts: the selected bitmap
  Bitmap* defaultBitmap = nullptr;   // memory contexts: the 1 x 1 monochrome one
  POINT origin;                      // where logical (0, 0) lies on the surface
  std::optional<RECT> bounds;        // surface contexts: drawable part of the surface

  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  int mapMode = MM_TEXT;
  POINT penPosition;
  POINT brushOrigin;
  bool printing = false;

  Brush* brush = nullptr;
  Pen* pen = nullptr;
  Font* font = nullptr;
  Palette* palette = nullptr;
  std::optional<RECT> clip;  // logical coordinates; none = no clip region
};

HDC CreateSurfaceDC(PixelSurface* surface);
HDC CreateCompatibleDC(HDC hdc);
HDC CreateScreenDC();
BOOL DeleteDC(HDC hdc);

// Surface contexts: where the context's (0, 0) lies on the surface, and the
// part of the surface it may draw on (in surface coordinates).
void SetSurfaceOrigin(HDC hdc, int x, int y);
void SetSurfaceBounds(HDC hdc, const RECT* bounds);

// The surface the context draws on (null for the screen context).
PixelSurface* GetDCSurface(HDC hdc);
bool IsMonochromeDC(HDC hdc);

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC hdc, UINT kind);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC hdc);

COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// Logical and device coordinates are the same in the text mapping mode.
BOOL LPtoDP(HDC hdc, POINT* points, int count);
BOOL DPtoLP(HDC hdc, POINT* points, int count);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous);
int GetDeviceCaps(HDC hdc, int index);

// Printing contexts keep colour-keyed pixels transparent; the flag is the
// caller's to set.
void SetPrinting(HDC hdc, bool printing);
bool IsPrinting(HDC hdc);

// Clipping to one rectangle in logical coordinates: a region clips to its
// bounding box.
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, RECT* rect);
BOOL RectVisible(HDC hdc, const RECT* rect);
BOOL PtVisible(HDC hdc, int x, int y);
