// The decoder of one stream: packets in, frames out.
#pragma once

#include "platform/libav/handles.h"

namespace media {

// Whether a decoder for the stream exists and accepts its parameters.
bool HasDecoder(const AVStream* stream);

class StreamDecoder {
 public:
  // False when no decoder exists for the stream or it refuses the stream.
  bool Open(const AVStream* stream);
  bool IsOpen() const { return context_ != nullptr; }
  int StreamIndex() const { return streamIndex_; }
  AVCodecContext* Context() const { return context_.get(); }

  // Hands over a packet (nullptr: the end of the stream); false when the
  // decoder rejects it, which a player skips.
  bool Send(const AVPacket* packet);
  // The next decoded frame; false when the decoder needs more input.
  bool Receive(AVFrame* frame);
  // Forgets buffered input after a seek.
  void Flush();

 private:
  CodecContextPtr context_;
  int streamIndex_ = -1;
};

// A frame's presentation time in its stream's time base.
int64_t FrameTimestamp(const AVFrame* frame);

}  // namespace media
