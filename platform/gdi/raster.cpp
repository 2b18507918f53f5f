/*
 * Connects drawing calls to the pixels behind a device context and combines colours by raster
 * operation. A SurfaceAccess finds the surface, origin and clip; Limit then narrows the clip and,
 * for a DIB section, loads the affected pixels from its raw bits. After drawing, the destructor
 * stores that area back if the access was for writing. Limit therefore has to come before the
 * drawing, and the object must live until the drawing is done.
 */
#include "platform/gdi/raster.h"

#include <algorithm>

#include "platform/gdi/dib_rows.h"

namespace {

constexpr std::uint32_t kColourBits = 0x00FFFFFFu;

// Relies on the bitmap having a header that ReadDibFormat accepts, as the result is dereferenced
// directly.
DibFormat SectionFormat(const Bitmap& bitmap) {
  BITMAPINFO info;
  info.bmiHeader = bitmap.dibHeader;
  return *ReadDibFormat(&info, DIB_RGB_COLORS);
}

}  // namespace

RECT Intersection(const RECT& a, const RECT& b) {
  RECT r;
  IntersectRect(&r, &a, &b);
  return r;
}

void ImportDibSection(Bitmap& bitmap) {
  ImportDibSection(bitmap, RECT{0, 0, bitmap.surface.width, bitmap.surface.height});
}

void ImportDibSection(Bitmap& bitmap, const RECT& area) {
  DibFormat f = SectionFormat(bitmap);
  for (int y = area.top; y < area.bottom; ++y)
    DecodeDibRow(f, DibRow(f, bitmap.dibBits.data(), y), bitmap.surface.row(y), area.left, area.right);
}

void ExportDibSection(Bitmap& bitmap, const RECT& area) {
  DibFormat f = SectionFormat(bitmap);
  for (int y = area.top; y < area.bottom; ++y)
    EncodeDibRow(f, bitmap.surface.row(y), DibRow(f, bitmap.dibBits.data(), y), area.left, area.right);
}

// With no context, or a memory context without a bitmap, surface stays null, and callers must test
// for that before drawing.
SurfaceAccess::SurfaceAccess(HDC hdc, PixelUse use) : use_(use) {
  if (!hdc) return;
  if (hdc->kind == DeviceContext::Kind::Surface) {
    surface = hdc->external;
  } else if (hdc->kind == DeviceContext::Kind::Memory && hdc->bitmap) {
    surface = &hdc->bitmap->surface;
    mono = hdc->bitmap->monochrome;
    if (hdc->bitmap->dibSection && use != PixelUse::None) dib_ = hdc->bitmap;
  }
  if (!surface) return;
  origin = hdc->origin;
  clip = RECT{0, 0, surface->width, surface->height};
  if (hdc->bounds) clip = Intersection(clip, *hdc->bounds);
  if (hdc->clip) {
    RECT c = *hdc->clip;
    // The context's clip is relative to its origin, so it is moved into surface coordinates; the
    // bounds are intersected as they are.
    OffsetRect(&c, origin.x, origin.y);
    clip = Intersection(clip, c);
  }
}

SurfaceAccess::~SurfaceAccess() {
  if (dib_ && use_ == PixelUse::Write) ExportDibSection(*dib_, area_);
}

// The clip shrinks with each call, while the area is replaced.
void SurfaceAccess::Limit(const RECT& area) {
  if (!surface) return;
  clip = Intersection(clip, area);
  // Sources are read whatever their clip: the area comes from the whole surface.
  area_ = Intersection(area, RECT{0, 0, surface->width, surface->height});
  // Needed for writing too: the destructor stores the whole area, so pixels the drawing leaves
  // alone must hold the section's current contents.
  if (dib_) ImportDibSection(*dib_, area_);
}

RECT SurfaceAccess::ToClippedSurface(const RECT& logical) const {
  RECT r = logical;
  OffsetRect(&r, origin.x, origin.y);
  return Intersection(r, clip);
}

// White from an average channel value of 128 upwards: 0xFF8000 sums to 383 and turns black,
// 0xFF8100 sums to 384 and turns white.
std::uint32_t MonoPixel(std::uint32_t pixel) {
  int sum = int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
  return sum >= 384 ? 0xFFFFFFFFu : 0xFF000000u;
}

std::uint32_t TargetPixel(const SurfaceAccess& target, COLORREF color) {
  std::uint32_t p = PixelOf(color);
  return target.mono ? MonoPixel(p) : p;
}

std::uint32_t ApplyRop2(int rop2, std::uint32_t pen, std::uint32_t dest) {
  // The code less one is the truth table over (pen bit, destination bit).
  unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
  std::uint32_t out = 0;
  // Each set table bit adds the pixels' bits with that combination. R2_XORPEN is 7, so the table
  // is 6: entries 1 and 2, giving (~pen & dest) | (pen & ~dest).
  for (unsigned i = 0; i < 4; ++i) {
    if (!(table & (1u << i))) continue;
    std::uint32_t p = (i & 2) ? pen : ~pen;
    std::uint32_t d = (i & 1) ? dest : ~dest;
    out |= p & d;
  }
  return 0xFF000000u | (out & kColourBits);
}

std::uint32_t ApplyRop3(DWORD rop, std::uint32_t pattern, std::uint32_t source, std::uint32_t dest) {
  // Bits 16 to 23 are the truth table over (pattern, source, destination).
  unsigned table = (rop >> 16) & 0xFF;
  std::uint32_t out = 0;
  // SRCCOPY has 0xCC here, entries 2, 3, 6 and 7, which together give the source alone.
  for (unsigned i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    std::uint32_t p = (i & 4) ? pattern : ~pattern;
    std::uint32_t s = (i & 2) ? source : ~source;
    std::uint32_t d = (i & 1) ? dest : ~dest;
    out |= p & s & d;
  }
  return 0xFF000000u | (out & kColourBits);
}

bool RopUsesSource(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  // Compares the table entries with the source bit set against those with it clear; if they agree,
  // the source has no effect. For SRCCOPY 0x33 differs from 0, for PATCOPY both sides are 0x30.
  return ((t >> 2) & 0x33) != (t & 0x33);
}

bool RopUsesPattern(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  // The same test for the pattern, whose bit divides the table into its upper and lower four
  // entries.
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Does no clipping: rect is in surface coordinates and must already lie inside the surface, as a
// result of ToClippedSurface does.
void FillSurfaceRect(const SurfaceAccess& target, const RECT& rect, std::uint32_t pixel, int rop2) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    std::uint32_t* row = target.at(rect.left, y);
    int n = rect.right - rect.left;
    if (rop2 == R2_COPYPEN) {
      std::fill(row, row + n, pixel);
    } else {
      for (int i = 0; i < n; ++i) row[i] = ApplyRop2(rop2, pixel, row[i]);
    }
  }
}

// Unlike FillSurfaceRect, tests the clip itself, so any surface coordinates may be passed; the
// right and bottom edges are outside.
void PutSurfacePixel(const SurfaceAccess& target, int sx, int sy, std::uint32_t pixel, int rop2) {
  if (sx < target.clip.left || sx >= target.clip.right || sy < target.clip.top || sy >= target.clip.bottom)
    return;
  std::uint32_t* p = target.at(sx, sy);
  *p = rop2 == R2_COPYPEN ? pixel : ApplyRop2(rop2, pixel, *p);
}
