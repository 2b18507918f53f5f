#include "platform/media/frame_grab.h"

#include <algorithm>

namespace media {
namespace {

enum class Outcome { None, Found, Overshot };

// Keeps the last frame at or before `target`. Returns true once the choice is
// final: a frame after the target has come out.
bool Consider(AVFrame* decoded, int64_t target, AVFrame* best, Outcome& outcome) {
  const bool after = FrameTimestamp(decoded) > target;
  if (after && outcome != Outcome::None) {
    av_frame_unref(decoded);
    return true;
  }
  av_frame_unref(best);
  av_frame_move_ref(best, decoded);
  outcome = after ? Outcome::Overshot : Outcome::Found;
  return after;
}

Outcome DecodeForward(MediaSource& source, StreamDecoder& decoder, int64_t target, AVFrame* best) {
  Outcome outcome = Outcome::None;
  PacketPtr packet = MakePacket();
  FramePtr decoded = MakeFrame();
  bool more = true;
  while (more) {
    more = source.ReadPacket(packet.get());
    if (more && packet->stream_index != decoder.StreamIndex()) {
      av_packet_unref(packet.get());
      continue;
    }
    decoder.Send(more ? packet.get() : nullptr);
    av_packet_unref(packet.get());
    while (decoder.Receive(decoded.get()))
      if (Consider(decoded.get(), target, best, outcome)) return outcome;
  }
  return outcome;
}

}  // namespace

bool DecodeFrameAt(MediaSource& source, StreamDecoder& decoder, double seconds, AVFrame* frame) {
  const int index = decoder.StreamIndex();
  seconds = std::max(0.0, seconds);
  const int64_t target = source.ToStreamTime(index, seconds);
  // A seek that lands after the wanted frame is retried from the start.
  for (double from : {seconds, 0.0}) {
    if (!source.Seek(index, from)) continue;
    decoder.Flush();
    const Outcome outcome = DecodeForward(source, decoder, target, frame);
    if (outcome == Outcome::Found || (outcome == Outcome::Overshot && from == 0.0)) return true;
    if (from == 0.0) break;
  }
  av_frame_unref(frame);
  return false;
}

}  // namespace media
