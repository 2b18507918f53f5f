// How a codec fails: inside a reader or writer a failure is raised with a
// constant text and caught by the same reader or writer, which keeps the text
// as the picture's last error. Nothing leaves a codec but a false result.
#pragma once

#include <new>

#include "imaging/raster_image.h"

struct CodecError {
  const char* text;
};

[[noreturn]] inline void ThrowCodecError(const char* text) { throw CodecError{text}; }

// Runs a codec body; a raised text (or an exhausted heap) becomes the last
// error and a false result.
template <class Body>
bool RunCodec(RasterImageInfo& info, Body&& body) {
  try {
    return body();
  } catch (const CodecError& e) {
    SetLastErrorText(info, e.text);
  } catch (const std::bad_alloc&) {
    SetLastErrorText(info, "Can't allocate memory");
  }
  return false;
}

// Reads exactly `size` bytes or raises the text.
inline void ReadExactly(ImageStream* stream, void* buffer, std::size_t size, const char* text) {
  if (size && stream->Read(buffer, size, 1) != 1) ThrowCodecError(text);
}
