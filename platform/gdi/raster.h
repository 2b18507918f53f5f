// Pixel work shared by the drawing calls: access to a context's surface with
// its clip, colour conversion for monochrome surfaces, and the raster
// operations.
#pragma once

#include <cstdint>

#include "platform/gdi/device_context.h"
#include "platform/gdi/rect.h"

// The surface a context draws on, its clip in surface coordinates and where
// logical (0, 0) lies. For a DIB section, Limit reads the area a call touches
// in from its bits (and narrows the clip to it); after writing it is written
// back on destruction, so a call costs what it draws.
enum class PixelUse { None, Read, Write };

class SurfaceAccess {
 public:
  SurfaceAccess(HDC hdc, PixelUse use);
  ~SurfaceAccess();
  SurfaceAccess(const SurfaceAccess&) = delete;
  SurfaceAccess& operator=(const SurfaceAccess&) = delete;

  bool usable() const { return surface != nullptr && clip.left < clip.right && clip.top < clip.bottom; }
  std::uint32_t* at(int sx, int sy) const { return surface->row(sy) + sx; }
  // A logical rectangle in surface coordinates, cut to the clip.
  RECT ToClippedSurface(const RECT& logical) const;
  // Every access that reads or writes pixels calls this once, with the area
  // (surface coordinates) it needs.
  void Limit(const RECT& area);

  PixelSurface* surface = nullptr;
  bool mono = false;
  RECT clip;
  POINT origin;

 private:
  Bitmap* dib_ = nullptr;
  RECT area_;
  PixelUse use_;
};

// Reads an area of a DIB section's bits into its surface, and back; by
// default all of it.
void ImportDibSection(Bitmap& bitmap);
void ImportDibSection(Bitmap& bitmap, const RECT& area);
void ExportDibSection(Bitmap& bitmap, const RECT& area);

// A colour as it lands on a monochrome surface: the nearer of black and white.
std::uint32_t MonoPixel(std::uint32_t pixel);
// The colour a context draws with: as given, or its nearer of black and white.
std::uint32_t TargetPixel(const SurfaceAccess& target, COLORREF color);

// Binary (pen) and ternary (blit) raster operations on 0xFFRRGGBB pixels.
std::uint32_t ApplyRop2(int rop2, std::uint32_t pen, std::uint32_t dest);
std::uint32_t ApplyRop3(DWORD rop, std::uint32_t pattern, std::uint32_t source, std::uint32_t dest);
// Whether a ternary operation reads the source, the pattern, the destination.
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);

// Fills a rectangle (surface coordinates, already clipped) with a pen
// operation.
void FillSurfaceRect(const SurfaceAccess& target, const RECT& rect, std::uint32_t pixel, int rop2);
void PutSurfacePixel(const SurfaceAccess& target, int sx, int sy, std::uint32_t pixel, int rop2);

// The common part of two rectangles (empty rectangles stay empty).
RECT Intersection(const RECT& a, const RECT& b);
