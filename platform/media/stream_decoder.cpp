/*
 * Wraps libavcodec's send and receive calls for one stream, with a null packet starting the drain
 * and Flush making the decoder usable again.
 */
#include "platform/media/stream_decoder.h"

namespace media {

bool HasDecoder(const AVStream* stream) { return StreamDecoder().Open(stream); }

// Works on a local context and stores it only when everything succeeded, so after a failure IsOpen
// is false and the index is -1, even if a stream was open before.
bool StreamDecoder::Open(const AVStream* stream) {
  context_.reset();
  streamIndex_ = -1;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return false;
  context->pkt_timebase = stream->time_base;
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;
  context_ = std::move(context);
  streamIndex_ = stream->index;
  return true;
}

bool StreamDecoder::Send(const AVPacket* packet) {
  const int rc = avcodec_send_packet(context_.get(), packet);
  // AVERROR_EOF means the decoder is already draining, which counts as accepted.
  return rc >= 0 || rc == AVERROR_EOF;
}

bool StreamDecoder::Receive(AVFrame* frame) { return avcodec_receive_frame(context_.get(), frame) >= 0; }

void StreamDecoder::Flush() { avcodec_flush_buffers(context_.get()); }

int64_t FrameTimestamp(const AVFrame* frame) {
  return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

}  // namespace media
