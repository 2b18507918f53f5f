// Pictures of decoded frames at any size: 24-bit rows for bitmap files and
// 32-bit pixel surfaces for windows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/pixel_surface.h"
#include "platform/libav/handles.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace media {

// A 24-bit picture: top-down rows of blue, green, red bytes, each row padded
// to a multiple of 4 bytes.
struct Rgb24Picture {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bytes;
};

class FrameScaler {
 public:
  FrameScaler() = default;
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;
  ~FrameScaler() { sws_freeContext(context_); }

  // False when the frame's format cannot be converted.
  bool ToRgb24(const AVFrame* frame, int width, int height, Rgb24Picture& out);
  bool ToSurface(const AVFrame* frame, int width, int height, PixelSurface& out);

 private:
  bool Scale(const AVFrame* frame, int width, int height, AVPixelFormat format, uint8_t* dst, int stride);

  SwsContext* context_ = nullptr;  // reused while the sizes stay the same
};

}  // namespace media
