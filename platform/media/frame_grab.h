// The picture of a video stream at a media time.
#pragma once

#include "platform/media/media_source.h"
#include "platform/media/stream_decoder.h"

namespace media {

// Decodes the frame shown at `seconds` (the last one that starts at or before
// it; the first frame for earlier times, the last for later ones) into
// `frame`. The decoder must be open on the stream. False when the stream
// yields no picture.
bool DecodeFrameAt(MediaSource& source, StreamDecoder& decoder, double seconds, AVFrame* frame);

}  // namespace media
