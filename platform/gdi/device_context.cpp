/*
 * Creates and deletes device contexts and keeps their selected objects, colours, modes, origin and
 * clipping. A context draws on a caller's surface, on the bitmap selected into it, or, for the
 * screen kind, on no surface at all; GetDCSurface makes that choice. Setters store a value and
 * hand back the previous one, so callers can restore it. Clip rectangles are kept in the context,
 * while the clip queries go through SurfaceAccess, which works in surface coordinates.
 */
#include "platform/gdi/device_context.h"

#include "platform/gdi/raster.h"

namespace {

constexpr int kScreenDpi = 96;

HDC NewContext(DeviceContext::Kind kind) {
  auto* dc = new DeviceContext;
  dc->kind = kind;
  auto select = [&](auto*& slot, int stock) {
    slot = static_cast<std::remove_reference_t<decltype(slot)>>(GetStockObject(stock));
  };
  select(dc->brush, WHITE_BRUSH);
  select(dc->pen, BLACK_PEN);
  select(dc->font, SYSTEM_FONT);
  return dc;
}

// Returns the old object so the caller can select it again later. The old count drops before the
// new one rises, so selecting the same object twice leaves its count unchanged.
template <typename T>
T* Swap(T*& slot, T* object) {
  T* previous = slot;
  if (previous) --previous->selections;
  slot = object;
  ++object->selections;
  return previous;
}

void Release(GdiObject* object) {
  if (object) --object->selections;
}

}  // namespace

// The surface remains the caller's: DeleteDC does not free it, and it must stay alive while the
// context is used.
HDC CreateSurfaceDC(PixelSurface* surface) {
  if (!surface) return nullptr;
  HDC dc = NewContext(DeviceContext::Kind::Surface);
  dc->external = surface;
  return dc;
}

HDC CreateCompatibleDC(HDC) {
  HDC dc = NewContext(DeviceContext::Kind::Memory);
  // A memory context starts with a 1 by 1 bitmap, so it has a surface before the caller selects
  // one. The separate pointer is kept because SelectObject replaces bitmap, and DeleteDC still has
  // to free this one.
  dc->defaultBitmap = new Bitmap(1, 1, true);
  dc->bitmap = dc->defaultBitmap;
  ++dc->bitmap->selections;
  return dc;
}

HDC CreateScreenDC() { return NewContext(DeviceContext::Kind::Screen); }

// The counts are released before anything is deleted, because the selected bitmap may be the
// default one and its count must not be touched after it is freed. A bitmap the caller selected is
// only released, not deleted.
BOOL DeleteDC(HDC hdc) {
  if (!hdc) return FALSE;
  Release(hdc->bitmap);
  Release(hdc->brush);
  Release(hdc->pen);
  Release(hdc->font);
  Release(hdc->palette);
  delete hdc->defaultBitmap;
  delete hdc;
  return TRUE;
}

void SetSurfaceOrigin(HDC hdc, int x, int y) {
  if (hdc) hdc->origin = POINT{x, y};
}

void SetSurfaceBounds(HDC hdc, const RECT* bounds) {
  if (!hdc) return;
  // Null removes the bounds, which differs from an empty rectangle: that would remain set as a
  // bound.
  if (bounds) hdc->bounds = *bounds; else hdc->bounds.reset();
}

// Null means there is nothing to draw on, as for a screen context. Size queries through
// GetDeviceCaps then give 0.
PixelSurface* GetDCSurface(HDC hdc) {
  if (!hdc) return nullptr;
  if (hdc->kind == DeviceContext::Kind::Surface) return hdc->external;
  if (hdc->kind == DeviceContext::Kind::Memory && hdc->bitmap) return &hdc->bitmap->surface;
  return nullptr;
}

bool IsMonochromeDC(HDC hdc) {
  return hdc && hdc->kind == DeviceContext::Kind::Memory && hdc->bitmap && hdc->bitmap->monochrome;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (!hdc || !object) return nullptr;
  switch (object->kind) {
    case GdiKind::Bitmap: {
      auto* bitmap = static_cast<Bitmap*>(object);
      if (hdc->kind != DeviceContext::Kind::Memory) return nullptr;
      // This test must come before the next one: the context's own selection is counted too, so
      // reselecting the current bitmap would otherwise be refused.
      if (bitmap == hdc->bitmap) return bitmap;
      if (bitmap->selections > 0) return nullptr;  // a bitmap lives in one context at a time
      return Swap(hdc->bitmap, bitmap);
    }
    case GdiKind::Brush: return Swap(hdc->brush, static_cast<Brush*>(object));
    case GdiKind::Pen: return Swap(hdc->pen, static_cast<Pen*>(object));
    case GdiKind::Font: return Swap(hdc->font, static_cast<Font*>(object));
    // The context takes a copy of the region's rectangle and no reference to the region, so the
    // caller may change or delete it afterwards.
    case GdiKind::Region: {
      // Selecting a region clips to it; the result is the region kind.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(hdc, static_cast<Region*>(object))));
    }
    case GdiKind::Palette: return SelectPalette(hdc, static_cast<Palette*>(object), FALSE);
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT kind) {
  if (!hdc) return nullptr;
  switch (kind) {
    case OBJ_BITMAP: return hdc->bitmap;
    case OBJ_BRUSH: return hdc->brush;
    case OBJ_PEN: return hdc->pen;
    case OBJ_FONT: return hdc->font;
    case OBJ_PAL: return hdc->palette;
  }
  return nullptr;
}

// A null result is ambiguous: it comes from a null argument, but also from the first palette
// selected into a context that had none. The last argument has no effect.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  if (!hdc || !palette) return nullptr;
  HPALETTE previous = hdc->palette;
  Release(previous);
  hdc->palette = palette;
  ++palette->selections;
  return previous;
}

// Surfaces hold true colour: a palette never changes what is drawn.
UINT RealizePalette(HDC hdc) { return 0; }

namespace {

COLORREF SetColour(HDC hdc, COLORREF DeviceContext::*member, COLORREF color) {
  if (!hdc) return CLR_INVALID;
  COLORREF previous = hdc->*member;
  // Only the 24 colour bits are stored, which drops the palette flags a COLORREF can carry in its
  // top byte: 0x020000FF becomes 0x0000FF, plain red.
  hdc->*member = color & 0xFFFFFF;
  return previous;
}

}  // namespace

COLORREF SetBkColor(HDC hdc, COLORREF color) { return SetColour(hdc, &DeviceContext::bkColor, color); }
COLORREF GetBkColor(HDC hdc) { return hdc ? hdc->bkColor : CLR_INVALID; }
COLORREF SetTextColor(HDC hdc, COLORREF color) { return SetColour(hdc, &DeviceContext::textColor, color); }
COLORREF GetTextColor(HDC hdc) { return hdc ? hdc->textColor : CLR_INVALID; }

namespace {

// A mode outside low to high changes nothing and gives 0. That is distinct from a previous mode,
// since GDI's mode values begin at 1. The range test is enough because each family of modes is
// numbered without gaps.
int SetMode(HDC hdc, int DeviceContext::*member, int mode, int low, int high) {
  if (!hdc || mode < low || mode > high) return 0;
  int previous = hdc->*member;
  hdc->*member = mode;
  return previous;
}

}  // namespace

int SetBkMode(HDC hdc, int mode) { return SetMode(hdc, &DeviceContext::bkMode, mode, TRANSPARENT, OPAQUE); }
int GetBkMode(HDC hdc) { return hdc ? hdc->bkMode : 0; }
int SetStretchBltMode(HDC hdc, int mode) {
  return SetMode(hdc, &DeviceContext::stretchMode, mode, BLACKONWHITE, HALFTONE);
}
int GetStretchBltMode(HDC hdc) { return hdc ? hdc->stretchMode : 0; }
int SetROP2(HDC hdc, int rop2) { return SetMode(hdc, &DeviceContext::rop2, rop2, R2_BLACK, R2_WHITE); }
int GetROP2(HDC hdc) { return hdc ? hdc->rop2 : 0; }
// Only the text mapping mode maps coordinates; others are refused.
int SetMapMode(HDC hdc, int mode) { return SetMode(hdc, &DeviceContext::mapMode, mode, MM_TEXT, MM_TEXT); }
int GetMapMode(HDC hdc) { return hdc ? hdc->mapMode : 0; }

// Logical and device coordinates coincide in text mode, so the points are left as they are. A null
// array is accepted only with a count of 0.
BOOL LPtoDP(HDC hdc, POINT* points, int count) { return hdc && (points || count == 0) ? TRUE : FALSE; }
BOOL DPtoLP(HDC hdc, POINT* points, int count) { return LPtoDP(hdc, points, count); }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous) {
  if (!hdc) return FALSE;
  // The old origin is handed out before it is overwritten.
  if (previous) *previous = hdc->brushOrigin;
  hdc->brushOrigin = POINT{x, y};
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (!hdc) return 0;
  PixelSurface* surface = GetDCSurface(hdc);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    case BITSPIXEL: return IsMonochromeDC(hdc) ? 1 : 32;
    case PLANES: return 1;
    // GDI reports -1 for devices with more than 8 bits per pixel, where a colour count would be of
    // no use.
    case NUMCOLORS: return IsMonochromeDC(hdc) ? 2 : -1;
    // The size is that of the current surface, so for a memory context it changes with the
    // selected bitmap.
    case HORZRES: return surface ? surface->width : 0;
    case VERTRES: return surface ? surface->height : 0;
  }
  return 0;
}

void SetPrinting(HDC hdc, bool printing) {
  if (hdc) hdc->printing = printing;
}

bool IsPrinting(HDC hdc) { return hdc && hdc->printing; }

// A null region lifts the clipping altogether, whereas an empty one sets an empty clip and so
// hides all drawing. The result tells the two apart: SIMPLEREGION for the first, NULLREGION for
// the second.
int SelectClipRgn(HDC hdc, HRGN rgn) {
  if (!hdc) return ERROR;
  if (!rgn) {
    hdc->clip.reset();
    return SIMPLEREGION;
  }
  hdc->clip = rgn->rect;
  return IsRectEmpty(&rgn->rect) ? NULLREGION : SIMPLEREGION;
}

// Can only narrow an existing clip: 0 to 100 combined with 50 to 150 leaves 50 to 100. With no
// clip set, the rectangle itself becomes the clip. To widen it again, use SelectClipRgn.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return ERROR;
  RECT r{left, top, right, bottom};
  if (hdc->clip) r = Intersection(*hdc->clip, r);
  hdc->clip = r;
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC hdc, RECT* rect) {
  if (!hdc || !rect) return ERROR;
  SurfaceAccess access(hdc, PixelUse::None);
  if (!access.usable()) {
    *rect = RECT{};
    return NULLREGION;
  }
  *rect = access.clip;
  // The clip is held in surface coordinates, so the origin is taken off again for the caller. With
  // an origin of 10, a clip starting at 30 is reported as 20.
  OffsetRect(rect, -access.origin.x, -access.origin.y);
  return SIMPLEREGION;
}

// One visible pixel is enough for TRUE, since only a rectangle clipped away completely comes out
// empty.
BOOL RectVisible(HDC hdc, const RECT* rect) {
  if (!hdc || !rect) return FALSE;
  SurfaceAccess access(hdc, PixelUse::None);
  if (!access.usable()) return FALSE;
  RECT r = access.ToClippedSurface(*rect);
  return !IsRectEmpty(&r);
}

BOOL PtVisible(HDC hdc, int x, int y) {
  // Right and bottom edges are exclusive, so a single pixel needs a rectangle one wide and one
  // high. RectVisible handles a null context.
  RECT r{x, y, x + 1, y + 1};
  return RectVisible(hdc, &r);
}
