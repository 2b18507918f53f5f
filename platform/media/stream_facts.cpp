/*
 * Measures a file by its packets rather than its header. ScanFileTail reads the last part, noting
 * the latest packet end and the spread of video timestamps; FileLength and RealFrameRate then
 * weigh those findings against the stated values.
 */
#include "platform/media/stream_facts.h"

#include <algorithm>

#include "platform/libav/handles.h"

namespace {

constexpr int64_t kTailBytes = 1 << 20;
constexpr double kHighestFrameRate = 120;

// Gives 0, meaning unknown, for an invalid rate or one above the limit: 30000/1001 passes as about
// 29.97, while 1000/1 becomes 0.
double Plausible(AVRational rate) {
  const double r = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  return r <= kHighestFrameRate ? r : 0;
}

int64_t FileStart(const AVFormatContext* input) {
  return input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
}

int64_t PacketTime(const AVStream* st, int64_t ticks) { return av_rescale_q(ticks, st->time_base, AV_TIME_BASE_Q); }

struct VideoSpan {
  int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
  int packets = 0;
  void Add(int64_t t) {
    if (first == AV_NOPTS_VALUE || t < first) first = t;
    if (last == AV_NOPTS_VALUE || t > last) last = t;
    ++packets;
  }
  // Counts intervals, not packets: 31 packets spread over 1'000'000 microseconds give 30 per
  // second. Lowest and highest times are used because packets may arrive out of display order.
  double Rate() const { return packets > 1 && last > first ? (packets - 1) * 1e6 / static_cast<double>(last - first) : 0; }
};

}  // namespace

FileTail ScanFileTail(AVFormatContext* input, int videoStream) {
  FileTail tail;
  const int64_t size = input->pb ? avio_size(input->pb) : -1;
  if (size <= 0) return tail;
  // A byte seek into the header loses the first packet: a small file is
  // read from its first timestamp instead.
  const int64_t start = FileStart(input);
  const int seek = size > kTailBytes ? av_seek_frame(input, -1, size - kTailBytes, AVSEEK_FLAG_BYTE)
                                     : av_seek_frame(input, -1, start, AVSEEK_FLAG_BACKWARD);
  if (seek < 0) return tail;
  PacketPtr packet(av_packet_alloc());
  VideoSpan span;
  while (av_read_frame(input, packet.get()) >= 0) {
    const AVStream* st = input->streams[packet->stream_index];
    const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (at != AV_NOPTS_VALUE) {
      const int64_t end = PacketTime(st, at + std::max<int64_t>(0, packet->duration));
      tail.end = tail.end == AV_NOPTS_VALUE ? end : std::max(tail.end, end);
      if (packet->stream_index == videoStream) span.Add(PacketTime(st, at));
    }
    av_packet_unref(packet.get());
  }
  tail.frameRate = Plausible(av_d2q(span.Rate(), 1001 * 1000));
  // Moves the shared context back to the start for whoever reads it next.
  av_seek_frame(input, -1, start, AVSEEK_FLAG_BACKWARD);
  return tail;
}

int64_t FileLength(const AVFormatContext* input, const FileTail& tail) {
  // The clock need not begin at 0: a start of 1.4 s and an end of 11.4 s make 10 s.
  if (tail.end != AV_NOPTS_VALUE) return std::max<int64_t>(0, tail.end - FileStart(input));
  return input->duration > 0 ? input->duration : AV_NOPTS_VALUE;
}

double StatedFrameRate(const AVStream* stream) {
  const double average = Plausible(stream->avg_frame_rate);
  return average > 0 ? average : Plausible(stream->r_frame_rate);
}

double RealFrameRate(const AVStream* stream, const FileTail& tail) {
  const double stated = StatedFrameRate(stream);
  return stated > 0 ? stated : tail.frameRate;
}
