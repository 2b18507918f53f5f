// "-deinterlace": keeps the top field's lines and rebuilds each bottom-field
// line from the five lines around it.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

// Writes the deinterlaced picture into a new buffer of `out`; false (and
// `out` untouched) for pixel formats the filter does not handle or a height
// that is not a multiple of 4.
bool DeinterlacePicture(const AVFrame* in, AVFrame* out);
