// The drawing objects behind the handles: bitmaps over pixel surfaces, brushes,
// pens, fonts, rectangular regions and palettes. Objects are created by the
// Create* calls and freed by DeleteObject; stock objects are never freed.
#pragma once

#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/pixel_surface.h"

enum class GdiKind { Bitmap, Brush, Pen, Font, Region, Palette };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
  bool stock = false;
  int selections = 0;  // contexts that have it selected; it is not deleted meanwhile
};

// A bitmap is a pixel surface. A monochrome bitmap keeps only black and white
// pixels. A DIB section also keeps its bits in DIB layout for the caller; the
// two are brought in step around every drawing call (see SurfaceAccess).
struct Bitmap : GdiObject {
  Bitmap(int w, int h, bool mono)
      : GdiObject(GdiKind::Bitmap), surface(w, h), monochrome(mono) {}
  PixelSurface surface;
  bool monochrome = false;
  // DIB section only.
  bool dibSection = false;
  BITMAPINFOHEADER dibHeader;
  std::vector<BYTE> dibBits;
};

struct Brush : GdiObject {
  Brush(UINT style, COLORREF c) : GdiObject(GdiKind::Brush), style(style), color(c) {}
  UINT style;
  COLORREF color;
};

struct Pen : GdiObject {
  Pen(int style, int width, COLORREF c)
      : GdiObject(GdiKind::Pen), style(style), width(width), color(c) {}
  int style;
  int width;
  COLORREF color;
};

struct Font : GdiObject {
  explicit Font(const LOGFONT& lf) : GdiObject(GdiKind::Font), logfont(lf) {}
  LOGFONT logfont;
};

// Rows [top, bottom) of a region: the columns of its spans [left, right),
// sorted and apart.
struct RegionBand {
  LONG top = 0;
  LONG bottom = 0;
  std::vector<std::pair<LONG, LONG>> spans;
};

// A region is bands of spans, top to bottom, apart, no two neighbours alike;
// a rectangle is one band of one span. `rect` is the bounding box.
struct Region : GdiObject {
  explicit Region(const RECT& r);
  RECT rect;  // normalised; empty when left >= right or top >= bottom
  std::vector<RegionBand> bands;
};

struct Palette : GdiObject {
  explicit Palette(std::vector<PALETTEENTRY> e)
      : GdiObject(GdiKind::Palette), entries(std::move(e)) {}
  std::vector<PALETTEENTRY> entries;
};

// Bitmaps.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);

// Brushes, pens, palettes (regions: region.h).
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(int style, int width, COLORREF color);
HPALETTE CreatePalette(const LOGPALETTE* palette);

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);

// GetObject for bitmaps (BITMAP), fonts (LOGFONT), pens (LOGPEN) and
// brushes (LOGBRUSH): the bytes copied, 0 when the buffer is too small.
int GetObject(HGDIOBJ object, int size, void* buffer);
DWORD GetObjectType(HGDIOBJ object);

// Read access to a bitmap's pixels for the window layer (cursors, image lists).
const PixelSurface* GetBitmapSurface(HBITMAP bitmap);
