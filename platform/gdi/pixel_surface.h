// A 32-bit pixel surface: the memory every device context draws into and every
// window shows. Rows are top-down, one uint32_t per pixel as 0xFFRRGGBB, the
// layout Qt shows directly (QImage::Format_RGB32).
#pragma once

#include <cstdint>
#include <vector>

struct PixelSurface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, row y at y * width

  PixelSurface() = default;
  PixelSurface(int w, int h, std::uint32_t fill = 0xFF000000u)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

  std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};
