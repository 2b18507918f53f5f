/*
 * Decodes the pictures and sound of a media file, notes when white pictures and beeps occur, and
 * measures how far apart they lie. MeasureMarks opens a decoder per usable stream, feeds packets
 * in file order and passes each decoded frame to one Reader, which collects the times in seconds.
 * White runs are picked only after the decoders are drained and the pictures sorted, because that
 * step compares neighbours. BeepOffsets then needs nothing but the collected times.
 */
#include "tests/support/marks_checker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/libav/handles.h"

namespace marks {

namespace {

constexpr double kLoud = 0.1;          // of full scale; the beep is 0.5
constexpr double kQuietBetween = 0.5;  // seconds from one beep to the next onset
constexpr int kWhiteLuma = 150;

void Check(int rc, const std::string& what) {
  if (rc < 0) throw std::runtime_error(what);
}

// A frame without a timestamp follows the one before it.
double FrameSeconds(const AVStream* st, const AVFrame* frame, double following) {
  // The decoder's best estimate comes first, then the frame's own pts. Both count in the stream's
  // time base: 2,500 ticks of 1/1000 are 2.5 seconds.
  const int64_t at = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  return at == AV_NOPTS_VALUE ? following : static_cast<double>(at) * av_q2d(st->time_base);
}

// The mean luma of the picture's middle quarter.
bool IsWhite(const AVFrame* frame) {
  int64_t sum = 0, count = 0;
  // Rows lie linesize bytes apart, which can exceed the width. For 352x288 this covers columns 88
  // to 263 and rows 72 to 215.
  for (int y = frame->height / 4; y < frame->height * 3 / 4; ++y)
    for (int x = frame->width / 4; x < frame->width * 3 / 4; ++x, ++count) sum += frame->data[0][y * frame->linesize[0] + x];
  // A picture too small to have a middle gives a count of 0 and is not white, which also avoids
  // dividing by zero. The mean is a whole number, so 151 is the lowest that passes.
  return count && sum / count > kWhiteLuma;
}

// Measures the first channel only: planar formats keep it in a plane of its own, interleaved ones
// need a stride of the channel count. 16-bit samples are scaled to -1..1, so kLoud fits every
// format; -16384 becomes -0.5.
float SampleOf(const AVFrame* frame, int i) {
  switch (static_cast<AVSampleFormat>(frame->format)) {
    case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(frame->extended_data[0])[i];
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(frame->data[0])[i * frame->ch_layout.nb_channels];
    case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const int16_t*>(frame->extended_data[0])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(frame->data[0])[i * frame->ch_layout.nb_channels] / 32768.0f;
    default: throw std::runtime_error("sample format not measured");
  }
}

struct Reader {
  MarkTimes times;
  bool pictureSeen = false, soundSeen = false;
  // The lowest possible time, so the first loud sample opens a beep even at second 0.
  double lastBeep = -std::numeric_limits<double>::max();

  void Picture(const AVStream* st, const AVFrame* frame) {
    // An unknown frame rate gives a duration of 0; at 25 frames per second it is 0.04.
    const double duration = st->avg_frame_rate.num ? 1 / av_q2d(st->avg_frame_rate) : 0;
    const double t = FrameSeconds(st, frame, times.pictures.empty() ? 0 : times.pictures.back().seconds + duration);
    if (!pictureSeen) times.firstPicture = t;
    pictureSeen = true;
    times.pictureEnd = std::max(times.pictureEnd, t + duration);
    times.pictures.push_back({t, IsWhite(frame)});
  }

  void Sound(const AVStream* st, const AVFrame* frame) {
    const double t = FrameSeconds(st, frame, times.soundEnd);
    if (!soundSeen) times.firstSound = t;
    soundSeen = true;
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double at = t + static_cast<double>(i) / frame->sample_rate;
      if (std::fabs(SampleOf(frame, i)) < kLoud) continue;
      // A wave keeps passing through zero, so one beep has many loud samples with quiet ones
      // between. Only a loud sample more than kQuietBetween after the previous loud one starts a
      // new beep: a beep loud from 1.00 to 1.10 seconds rules out another onset until after 1.60.
      if (at - lastBeep > kQuietBetween) times.beeps.push_back(at);
      lastBeep = at;
    }
    times.soundEnd = std::max(times.soundEnd, t + static_cast<double>(frame->nb_samples) / frame->sample_rate);
  }
};

}  // namespace

MarkTimes MeasureMarks(const std::filesystem::path& path) {
  AVFormatContext* raw = nullptr;
  Check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "cannot open " + path.string());
  InputFormatPtr input(raw);
  Check(avformat_find_stream_info(raw, nullptr), "no stream facts in " + path.string());
  // One slot per stream, so a packet's stream_index finds its decoder directly. Slots stay empty
  // for streams that are neither picture nor sound or have no decoder.
  std::vector<CodecContextPtr> decoders(raw->nb_streams);
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVCodecParameters* par = raw->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) continue;
    decoders[i].reset(avcodec_alloc_context3(codec));
    Check(avcodec_parameters_to_context(decoders[i].get(), par), "decoder parameters");
    decoders[i]->pkt_timebase = raw->streams[i]->time_base;
    Check(avcodec_open2(decoders[i].get(), codec, nullptr), "cannot open a decoder");
  }
  Reader reader;
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  auto drain = [&](unsigned index) {
    AVCodecContext* c = decoders[index].get();
    while (avcodec_receive_frame(c, frame.get()) == 0) {
      if (c->codec_type == AVMEDIA_TYPE_VIDEO)
        reader.Picture(raw->streams[index], frame.get());
      else
        reader.Sound(raw->streams[index], frame.get());
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(raw, packet.get()) >= 0) {
    const auto index = static_cast<unsigned>(packet->stream_index);
    // Some formats reveal streams only while being read, so an index may lie beyond the slots made
    // at the start.
    if (index < decoders.size() && decoders[index]) {
      avcodec_send_packet(decoders[index].get(), packet.get());
      drain(index);
    }
    av_packet_unref(packet.get());
  }
  for (unsigned i = 0; i < decoders.size(); ++i)
    if (decoders[i]) {
      // A null packet makes the decoder release the frames it held back; without it the last
      // pictures could be missing.
      avcodec_send_packet(decoders[i].get(), nullptr);
      drain(i);
    }
  MarkTimes& times = reader.times;
  std::sort(times.pictures.begin(), times.pictures.end(),
            [](const ShownPicture& a, const ShownPicture& b) { return a.seconds < b.seconds; });
  // A picture counts when it is white and the one before it is not, so white pictures at 1.00,
  // 1.04 and 1.08 give the single mark 1.00.
  for (size_t i = 0; i < times.pictures.size(); ++i)
    if (times.pictures[i].white && (i == 0 || !times.pictures[i - 1].white))
      times.whitePictures.push_back(times.pictures[i].seconds);
  return times;
}

std::vector<double> BeepOffsets(const MarkTimes& times) {
  std::vector<double> offsets;
  for (const double white : times.whitePictures) {
    // The offset keeps its sign: a beep at 2.03 for a picture at 2.00 gives +0.03, so a positive
    // value means the sound comes late. Of two beeps equally near, the one listed first wins.
    double nearest = std::numeric_limits<double>::max();
    for (const double beep : times.beeps)
      if (std::fabs(beep - white) < std::fabs(nearest)) nearest = beep - white;
    // Without beeps the result stays empty instead of holding the huge starting value; otherwise
    // it has one entry per white picture, in the same order.
    if (!times.beeps.empty()) offsets.push_back(nearest);
  }
  return offsets;
}

}  // namespace marks
