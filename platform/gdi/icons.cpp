/*
 * Builds, copies and draws icons, each of which owns a colour bitmap and a mask of the same size.
 * Creation and queries go through CopyBitmap, so no bitmap is shared with a caller. Normal drawing
 * takes two blits, the mask with AND and then the colours with XOR, and the order matters.
 * Disabled drawing first reduces the picture to a black-on-white shape and paints that twice in
 * system colours. The context's clip and colours are changed for the drawing and put back
 * afterwards.
 */
#include "platform/gdi/icons.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/sys_colors.h"

namespace {

// Luminance below which a pixel counts as drawn in the disabled look.
constexpr int kDarkLimit = 192;

// Returns a new bitmap that the caller owns, or null for null. The copy is an ordinary bitmap even
// when the source is a DIB section.
Bitmap* CopyBitmap(const Bitmap* source) {
  if (!source) return nullptr;
  auto* copy = new Bitmap(source->surface.width, source->surface.height, source->monochrome);
  // The caller may have written to the section's own bits, so they are brought into the surface
  // before it is copied; otherwise the copy could show old pixels. The cast is needed because the
  // import updates the source.
  if (source->dibSection) ImportDibSection(const_cast<Bitmap&>(*source));
  copy->surface = source->surface;
  return copy;
}

// The result points into the bitmap's surface, so it must not outlive the bitmap.
BlitSource SourceOf(const Bitmap& bitmap) {
  BlitSource s;
  s.surface = &bitmap.surface;
  s.monochrome = bitmap.monochrome;
  return s;
}

// Runs the drawing with the context's clip cut to the rectangle, then puts
// the clip back.
template <typename Draw>
void ClippedTo(HDC hdc, const RECT& r, Draw draw) {
  // The saved clip may be empty, meaning none was set, and it is restored as such.
  std::optional<RECT> saved = hdc->clip;
  IntersectClipRect(hdc, r.left, r.top, r.right, r.bottom);
  draw();
  hdc->clip = saved;
}

// The weights add up to 1000, so the result stays within 0 to 255: pure red gives 299 * 255 / 1000
// = 76, and white gives 255.
int Luminance(std::uint32_t p) {
  return (299 * int((p >> 16) & 0xFF) + 587 * int((p >> 8) & 0xFF) + 114 * int(p & 0xFF)) / 1000;
}

// Pixels of the picture that the disabled look draws.
PixelSurface DisabledShape(const Bitmap& picture, const Bitmap* mask) {
  // The shape starts all white, and pixels that are both opaque and dark turn black. The mask is
  // read at the picture's coordinates, so it must be at least as large; CreateIconIndirect ensures
  // this by refusing unequal sizes.
  const PixelSurface& s = picture.surface;
  PixelSurface shape(s.width, s.height, 0xFFFFFFFFu);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      bool transparent = mask && (mask->surface.row(y)[x] & 0xFFFFFF);
      if (!transparent && Luminance(s.row(y)[x]) < kDarkLimit) shape.row(y)[x] = 0xFF000000u;
    }
  }
  return shape;
}

// Paints the shape's black pixels in one colour and leaves the destination alone elsewhere. The
// position is in the context's coordinates, and target.origin moves it to those of the surface.
void PaintShape(HDC hdc, const PixelSurface& shape, int x, int y, COLORREF color) {
  SurfaceAccess target(hdc, PixelUse::Write);
  if (!target.usable()) return;
  RECT area{x, y, x + shape.width, y + shape.height};
  OffsetRect(&area, target.origin.x, target.origin.y);
  target.Limit(area);
  // Converted once for the target before the loops, since the colour is the same for the whole
  // shape.
  std::uint32_t pixel = TargetPixel(target, color);
  for (int row = 0; row < shape.height; ++row)
    for (int col = 0; col < shape.width; ++col)
      if (!(shape.row(row)[col] & 0xFFFFFF))
        PutSurfacePixel(target, x + col + target.origin.x, y + row + target.origin.y, pixel, R2_COPYPEN);
}

// The highlight goes first, one pixel down and right, so that the shadow painted over it leaves
// just a light edge showing.
void DrawDisabled(HDC hdc, const Bitmap& picture, const Bitmap* mask, int x, int y) {
  PixelSurface shape = DisabledShape(picture, mask);
  PaintShape(hdc, shape, x + 1, y + 1, GetSysColor(COLOR_3DHILIGHT));
  PaintShape(hdc, shape, x, y, GetSysColor(COLOR_3DSHADOW));
}

}  // namespace

// The icon owns both bitmaps, so a plain copy of the struct would delete them twice; CopyIcon
// makes a proper duplicate.
IconImage::~IconImage() {
  delete color;
  delete mask;
}

HICON CreateIconIndirect(const ICONINFO* info) {
  // The mask is required and sets the icon's size; the colour bitmap is optional but must match
  // it.
  if (!info || !info->hbmMask) return nullptr;
  const Bitmap* mask = info->hbmMask;
  if (info->hbmColor && (info->hbmColor->surface.width != mask->surface.width ||
                         info->hbmColor->surface.height != mask->surface.height))
    return nullptr;
  auto* icon = new IconImage;
  icon->isIcon = info->fIcon != 0;
  icon->mask = CopyBitmap(mask);
  // Marks the copy as a mask even if the caller's bitmap was not created monochrome, so that the
  // blits treat it as one.
  icon->mask->monochrome = true;
  icon->color = info->hbmColor ? CopyBitmap(info->hbmColor) : new Bitmap(mask->surface.width, mask->surface.height, false);
  // An icon ignores the given hot spot and takes its centre, (16, 16) for 32 x 32; a cursor keeps
  // what it was given.
  icon->hotspot = icon->isIcon ? POINT{mask->surface.width / 2, mask->surface.height / 2}
                               : POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  return icon;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
  info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
  // Fresh copies on each call, so a caller that does not delete them leaks two bitmaps.
  info->hbmMask = CopyBitmap(icon->mask);
  info->hbmColor = CopyBitmap(icon->color);
  return TRUE;
}

HICON CopyIcon(HICON icon) {
  if (!icon) return nullptr;
  auto* copy = new IconImage;
  copy->isIcon = icon->isIcon;
  copy->hotspot = icon->hotspot;
  copy->color = CopyBitmap(icon->color);
  copy->mask = CopyBitmap(icon->mask);
  return copy;
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  delete icon;
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  if (!hdc || !icon) return FALSE;
  int w = icon->mask->surface.width, h = icon->mask->surface.height;
  if (width == 0) width = w;
  if (height == 0) height = h;
  COLORREF text = hdc->textColor, bk = hdc->bkColor;
  // A monochrome source is drawn in the context's text and background colours. With black and
  // white the mask works as plain zeros and ones in the AND, so the caller's colours are set aside
  // until both blits are done.
  hdc->textColor = RGB(0, 0, 0);
  hdc->bkColor = RGB(255, 255, 255);
  BlitSource mask = SourceOf(*icon->mask), color = SourceOf(*icon->color);
  // A white mask pixel keeps the destination and a black one clears it to zero, on which the XOR
  // below yields the icon's own colour. Without the mask there is nothing cleared, so the colours
  // are copied instead.
  if (flags & DI_MASK) StretchSurface(hdc, x, y, width, height, &mask, 0, 0, w, h, SRCAND);
  if (flags & DI_IMAGE)
    StretchSurface(hdc, x, y, width, height, &color, 0, 0, w, h, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  hdc->textColor = text;
  hdc->bkColor = bk;
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DrawState(HDC hdc, HBRUSH, DRAWSTATEPROC, LPARAM data, WPARAM, int x, int y, int width, int height,
               UINT flags) {
  if (!hdc || !data) return FALSE;
  UINT kind = flags & 0xF;
  const Bitmap* picture = nullptr;
  const Bitmap* mask = nullptr;
  HICON icon = nullptr;
  if (kind == DST_ICON) {
    icon = reinterpret_cast<HICON>(data);
    picture = icon->color;
    mask = icon->mask;
  } else if (kind == DST_BITMAP) {
    // A bitmap comes without a mask, so when disabled all its dark pixels are drawn.
    picture = reinterpret_cast<HBITMAP>(data);
  } else {
    return FALSE;
  }
  // Needed before the pixels are read, as the disabled path looks at the surface directly.
  if (picture->dibSection) ImportDibSection(const_cast<Bitmap&>(*picture));
  int w = picture->surface.width, h = picture->surface.height;
  // The size cuts the picture but does not scale it: a 32 x 32 icon with width 16 shows its left
  // half. Zero takes the picture's own size for that side.
  RECT area{x, y, x + (width ? width : w), y + (height ? height : h)};
  ClippedTo(hdc, area, [&] {
    if (flags & DSS_DISABLED) {
      DrawDisabled(hdc, *picture, mask, x, y);
    } else if (icon) {
      DrawIcon(hdc, x, y, icon);
    } else {
      BlitSource source = SourceOf(*picture);
      StretchSurface(hdc, x, y, w, h, &source, 0, 0, w, h, SRCCOPY);
    }
  });
  return TRUE;
}
