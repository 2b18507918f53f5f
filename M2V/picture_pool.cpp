/*
 * Lays a picture's planes out in one reference-counted buffer drawn from a pool that is created on
 * first use.
 */
#include "M2V/picture_pool.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

constexpr int kPictureAlign = 64;

}  // namespace

bool NewPooledPicture(BufferPoolPtr& pool, AVFrame* picture, AVPixelFormat format, int width, int height) {
  av_frame_unref(picture);
  const int size = av_image_get_buffer_size(format, width, height, kPictureAlign);
  if (size <= 0) return false;
  // The first call fixes the pool's buffer size, so a pool serves one format and size; later calls
  // skip this step.
  if (!pool) pool.reset(av_buffer_pool_init(static_cast<size_t>(size), av_buffer_alloc));
  if (!pool) return false;
  picture->buf[0] = av_buffer_pool_get(pool.get());
  if (!picture->buf[0]) return false;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  return av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data, format, width, height,
                              kPictureAlign) >= 0;
}
