/*
 * Decodes a file's video from start to end with libav and looks up frames by time, as the
 * yardstick for the tests. Probe opens the file, DecodeAll fills two parallel lists of times and
 * frames, and FrameAt turns seconds into an index that fits both.
 */
#include "tests/platform/media/reference_decode.h"

#include <cmath>

namespace fs = std::filesystem;

namespace mediatest {

InputFormatPtr Probe(const fs::path& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  // Takes ownership before the next call, so the early return below closes the input.
  InputFormatPtr format(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
  return format;
}

DecodedFrames DecodeAll(const fs::path& path) {
  DecodedFrames out;
  auto format = Probe(path);
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVStream* stream = format->streams[index];
  out.timeBase = stream->time_base;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  CodecContextPtr context(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(context.get(), stream->codecpar);
  avcodec_open2(context.get(), codec, nullptr);
  auto packet = MakePacket();
  auto receive = [&] {
    for (;;) {
      auto frame = MakeFrame();
      if (avcodec_receive_frame(context.get(), frame.get()) < 0) return;
      out.times.push_back(frame->best_effort_timestamp);
      out.frames.push_back(std::move(frame));
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(context.get(), packet.get());
      receive();
    }
    av_packet_unref(packet.get());
  }
  // The null packet says that no more input follows, so the decoder hands out the frames it still
  // holds back.
  avcodec_send_packet(context.get(), nullptr);
  receive();
  return out;
}

size_t FrameAt(const DecodedFrames& decoded, double seconds) {
  // With a time base of 1/1000, 1.07 s becomes 1070 ticks. The rounding below matters because the
  // division may land just under a whole tick and miss the frame that starts there.
  const double ticks = seconds / av_q2d(decoded.timeBase);
  size_t chosen = 0;
  for (size_t i = 0; i < decoded.times.size(); ++i)
    if (decoded.times[i] <= std::llround(ticks)) chosen = i;
  return chosen;
}

}  // namespace mediatest
