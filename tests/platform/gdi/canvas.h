// A memory context with a colour bitmap selected, for tests that look at the
// pixels drawn.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

// Owns both the context and the bitmap, and copying is deleted because two destructors would free
// the same handles. Tests draw through dc() and read the result straight from the bitmap's
// surface.
class Canvas {
 public:
  Canvas(int width, int height, bool mono = false)
      : dc_(CreateCompatibleDC(nullptr)),
        bitmap_(mono ? CreateBitmap(width, height, 1, 1, nullptr)
                     : CreateBitmap(width, height, 1, 32, nullptr)) {
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    // The original bitmap goes back first, because a bitmap must not be deleted while a context
    // has it selected.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  std::uint32_t at(int x, int y) const { return bitmap_->surface.row(y)[x]; }
  const PixelSurface& surface() const { return bitmap_->surface; }
  PixelSurface& surface() { return bitmap_->surface; }
  void Fill(std::uint32_t pixel) { bitmap_->surface.pixels.assign(bitmap_->surface.pixels.size(), pixel); }
  // With cell 2, pixel (2, 1) gives 2 / 2 + 1 / 2 = 1, which is odd, so it takes b.
  void Checkerboard(std::uint32_t a, std::uint32_t b, int cell = 1) {
    for (int y = 0; y < bitmap_->surface.height; ++y)
      for (int x = 0; x < bitmap_->surface.width; ++x)
        bitmap_->surface.row(y)[x] = ((x / cell + y / cell) % 2) ? b : a;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};
