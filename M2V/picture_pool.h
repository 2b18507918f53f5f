// The buffers of the pictures the loop builds for the encoder: taken from a
// pool of the stream's own, so that the pictures in flight between the loop
// and the encoder's thread reuse a few buffers instead of new memory each.
#pragma once

#include <memory>

#include "platform/libav/handles.h"

struct BufferPoolDeleter {
  void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolDeleter>;

// Gives `picture` a fresh buffer of that format and size from the pool, made
// at the first call.
bool NewPooledPicture(BufferPoolPtr& pool, AVFrame* picture, AVPixelFormat format, int width, int height);
