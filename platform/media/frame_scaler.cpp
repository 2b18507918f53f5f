/*
 * Converts decoded frames with libswscale into padded 24-bit rows or opaque 32-bit surfaces. Both
 * public methods size their output first, then hand its memory to Scale, which keeps one
 * conversion context between calls.
 */
#include "platform/media/frame_scaler.h"

namespace media {

bool FrameScaler::Scale(const AVFrame* frame, int width, int height, AVPixelFormat format, uint8_t* dst,
                        int stride) {
  if (width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0) return false;
  // The old context comes back when sizes and formats match; otherwise it is freed and replaced,
  // so no other copy of the pointer may be kept.
  context_ = sws_getCachedContext(context_, frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), width, height, format,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context_) return false;
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  return sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, strides) == height;
}

bool FrameScaler::ToRgb24(const AVFrame* frame, int width, int height, Rgb24Picture& out) {
  out.width = width;
  out.height = height;
  // Rounds the row up to 4 bytes: width 5 needs 15, and (15 + 3) & ~3 gives 16.
  out.stride = (width * 3 + 3) & ~3;
  out.bytes.assign(static_cast<size_t>(out.stride) * height, 0);
  return Scale(frame, width, height, AV_PIX_FMT_BGR24, out.bytes.data(), out.stride);
}

bool FrameScaler::ToSurface(const AVFrame* frame, int width, int height, PixelSurface& out) {
  if (out.width != width || out.height != height) out = PixelSurface(width, height);
  // AV_PIX_FMT_RGB32 is one native-endian 0xAARRGGBB word per pixel, the
  // surface's own layout.
  if (!Scale(frame, width, height, AV_PIX_FMT_RGB32, reinterpret_cast<uint8_t*>(out.pixels.data()),
             width * 4))
    return false;
  for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
  return true;
}

}  // namespace media
