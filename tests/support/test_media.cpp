/*
 * Encodes synthetic pictures and tones and muxes them into an ASF file. MakeTestMedia opens an
 * encoder per stream, then repeatedly picks the stream that is furthest behind and lets it draw,
 * encode and write one frame. A stream's next index carries its position: it selects the content,
 * sets the timestamp and decides when the stream is done. Start time and gap are applied to
 * finished packets, so content and encoder see an unbroken clock. A stated length is patched into
 * the finished file at the end.
 */
#include "tests/support/test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/libav/handles.h"

namespace testmedia {

// A gradient that drifts, a square that travels and a frame counter in
// seven-segment blocks, so every picture differs and the encoder has real work.
void DrawTestPicture(AVFrame* frame, int index) {
  const int w = frame->width, h = frame->height;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    // Luma stays within 32 to 223, below the 235 of the square and of the counter's white blocks.
    // A shift of 3 per picture brings the gradient back to its start after 64 pictures.
    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(32 + (x + y + index * 3) % 192);
  }
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* u = frame->data[1] + y * frame->linesize[1];
    uint8_t* v = frame->data[2] + y * frame->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      u[x] = static_cast<uint8_t>(128 + 40 * std::sin((x + index) * 0.05));
      v[x] = static_cast<uint8_t>(128 + 40 * std::cos((y + index) * 0.05));
    }
  }
  const int side = std::max(8, h / 6);
  // The modulo sends the square back to the left or top edge before it would leave the picture. At
  // 320x240 the side is 40, so picture 100 has it at x = 400 % 280 = 120 and y = 200 % 200 = 0.
  const int sx = (index * 4) % std::max(1, w - side), sy = (index * 2) % std::max(1, h - side);
  for (int y = sy; y < sy + side && y < h; ++y)
    for (int x = sx; x < sx + side && x < w; ++x) frame->data[0][y * frame->linesize[0] + x] = 235;
  // Frame counter: one block per binary digit along the top.
  const int block = std::max(2, w / 40);
  // The lowest bit is on the left: picture 5 has blocks 0 and 2 white. Drawn last, so the square
  // cannot hide it; the count repeats after 65536 pictures.
  for (int bit = 0; bit < 16; ++bit) {
    const uint8_t luma = (index >> bit) & 1 ? 235 : 16;
    for (int y = 0; y < block && y < h; ++y)
      for (int x = bit * block; x < (bit + 1) * block && x < w; ++x)
        frame->data[0][y * frame->linesize[0] + x] = luma;
  }
}

// Expects planar float samples. The tone is computed from the absolute sample index, so
// consecutive frames join without a break and the frame size has no effect on the sound.
void FillTestAudio(AVFrame* frame, int64_t firstSample, int sampleRate) {
  for (int ch = 0; ch < frame->ch_layout.nb_channels; ++ch) {
    float* out = reinterpret_cast<float*>(frame->extended_data[ch]);
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double t = static_cast<double>(firstSample + i) / sampleRate;
      const double pitch = 220.0 * (ch + 1) * (1.0 + 0.5 * std::sin(t));
      out[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * pitch * t));
    }
  }
}

bool IsMarkPicture(double seconds, double frameSeconds) {
  // The first whole second not before the picture's start must fall while it is on screen. At 15
  // per second, picture 15 (1.0 s) is white, while picture 14 ends at 1.0 s and is not. The 1e-9
  // keeps rounding errors from handing a second to the neighbouring picture.
  const double second = std::ceil(seconds - 1e-9);
  return second < seconds + frameSeconds - 1e-9;
}

void FillMarkAudio(AVFrame* frame, int64_t firstSample, int sampleRate) {
  for (int ch = 0; ch < frame->ch_layout.nb_channels; ++ch) {
    float* out = reinterpret_cast<float*>(frame->extended_data[ch]);
    for (int i = 0; i < frame->nb_samples; ++i) {
      const double t = static_cast<double>(firstSample + i) / sampleRate;
      const double intoSecond = t - std::floor(t);
      // The phase restarts with every second, so the beeps are alike. 60 ms hold 60 full cycles of
      // 1000 Hz, which lets the beep end near zero instead of with a click.
      out[i] = intoSecond < kBeepSeconds ? static_cast<float>(0.5 * std::sin(2 * M_PI * kBeepHertz * intoSecond)) : 0;
    }
  }
}

// A dark picture, or the white one of its second.
void DrawMarkPicture(AVFrame* frame, bool white) {
  for (int plane = 0; plane < 3; ++plane) {
    // Expects 4:2:0 planes: chroma has half the width and height, and 128 there means no colour.
    const int rows = plane ? frame->height / 2 : frame->height, columns = plane ? frame->width / 2 : frame->width;
    const uint8_t value = plane ? 128 : white ? 235 : 40;
    for (int y = 0; y < rows; ++y) std::memset(frame->data[plane] + y * frame->linesize[plane], value, columns);
  }
}

void CheckAv(int rc, const char* what) {
  // Positive results pass, as some libav calls return them on success.
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

namespace {

AVCodecID VideoCodecId(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::WMV1: return AV_CODEC_ID_WMV1;
    case VideoCodec::MP43: return AV_CODEC_ID_MSMPEG4V3;
    default: return AV_CODEC_ID_WMV2;
  }
}
AVCodecID AudioCodecId(AudioCodec codec) {
  return codec == AudioCodec::WMA1 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2;
}

struct OutputStream {
  // Owned by the format context, unlike the codec context beside it.
  AVStream* stream = nullptr;
  CodecContextPtr codec;
  int64_t next = 0;  // next frame or sample index
  bool stillPicture = false;
  bool secondMarks = false;
  double frameSeconds = 0;    // of a picture, on the stream's own clock
  int64_t pictureStep = 1;    // codec ticks from one picture to the next
  double silentUntil = 0;
  double startSeconds = 0, gapAtSeconds = 0, gapSeconds = 0;
};

// Moves a packet's timestamps by the start time, and by the gap from the gap on.
void ShiftTimestamps(const OutputStream& os, AVPacket* pkt) {
  const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  const double t = at == AV_NOPTS_VALUE ? 0 : at * av_q2d(os.codec->time_base);
  // The gap is tested against content time, before the start shift. With a start of 5 s, a gap of
  // 10 s at 3 s and a time base of 1/15 s, a packet at 45 ticks (3 s) moves by 225 to 270, or 18
  // s.
  const double shift = os.startSeconds + (os.gapSeconds > 0 && t >= os.gapAtSeconds ? os.gapSeconds : 0);
  const int64_t ticks = std::llround(shift / av_q2d(os.codec->time_base));
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += ticks;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += ticks;
}

void Drain(AVFormatContext* fmt, OutputStream& os, AVPacket* pkt) {
  for (;;) {
    int rc = avcodec_receive_packet(os.codec.get(), pkt);
    // EAGAIN means the encoder wants another frame, EOF that it has been flushed; both end the
    // round normally.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    CheckAv(rc, "avcodec_receive_packet");
    // The shift counts in codec ticks, so it must come before the conversion to the stream's time
    // base. That base is read for each packet because writing the header may replace the one set
    // when the stream was added.
    ShiftTimestamps(os, pkt);
    av_packet_rescale_ts(pkt, os.codec->time_base, os.stream->time_base);
    pkt->stream_index = os.stream->index;
    CheckAv(av_interleaved_write_frame(fmt, pkt), "av_interleaved_write_frame");
  }
}

OutputStream AddVideo(AVFormatContext* fmt, const MediaSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder(VideoCodecId(spec.video));
  if (!codec) throw std::runtime_error("no WMV encoder");
  OutputStream os;
  os.stream = avformat_new_stream(fmt, nullptr);
  os.codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = os.codec.get();
  c->width = spec.width;
  c->height = spec.height;
  c->time_base = AVRational{spec.frameRateDen, spec.frameRateNum};
  c->framerate = AVRational{spec.frameRateNum, spec.frameRateDen};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->bit_rate = spec.videoBitRate;
  c->gop_size = 12;
  c->thread_count = 1;
  // Must be set before the encoder is opened, so that its headers go into the extradata that is
  // then copied to the stream.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  CheckAv(avcodec_open2(c, codec, nullptr), "open video encoder");
  CheckAv(avcodec_parameters_from_context(os.stream->codecpar, c), "video parameters");
  // Set after the parameters are copied, which would overwrite it.
  os.stream->codecpar->codec_tag = spec.videoCodecTag;
  os.stream->time_base = c->time_base;
  os.stream->avg_frame_rate = c->framerate;
  os.stillPicture = spec.stillPicture;
  os.frameSeconds = av_q2d(c->time_base);
  if (spec.pictureSpacingSeconds > 0) {
    // Spacing in whole ticks, at least 1 so that timestamps rise: 2 s at 15 per second gives 30.
    // The average rate becomes 0/1, unknown, since the frame rate no longer describes the
    // pictures.
    os.pictureStep = std::max<int64_t>(1, std::llround(spec.pictureSpacingSeconds / av_q2d(c->time_base)));
    os.stream->avg_frame_rate = AVRational{0, 1};
  }
  return os;
}

OutputStream AddAudio(AVFormatContext* fmt, const MediaSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder(AudioCodecId(spec.audio));
  if (!codec) throw std::runtime_error("no WMA encoder");
  OutputStream os;
  os.stream = avformat_new_stream(fmt, nullptr);
  os.codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = os.codec.get();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = spec.sampleRate;
  av_channel_layout_default(&c->ch_layout, spec.channels);
  c->bit_rate = spec.audioBitRate;
  // One tick per sample, so a frame's timestamp is its first sample index.
  c->time_base = AVRational{1, spec.sampleRate};
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  CheckAv(avcodec_open2(c, codec, nullptr), "open audio encoder");
  CheckAv(avcodec_parameters_from_context(os.stream->codecpar, c), "audio parameters");
  os.stream->codecpar->codec_tag = spec.audioCodecTag;
  os.stream->time_base = c->time_base;
  return os;
}

void WriteVideoFrame(AVFormatContext* fmt, OutputStream& os, AVFrame* frame, AVPacket* pkt) {
  // The encoder may still hold a reference to the previous picture; this gives the frame its own
  // buffer before it is drawn over.
  CheckAv(av_frame_make_writable(frame), "av_frame_make_writable");
  const double seconds = static_cast<double>(os.next * os.pictureStep) * os.frameSeconds;
  // Sparse pictures all lie on whole seconds: they take turns instead.
  if (os.secondMarks && os.pictureStep > 1)
    DrawMarkPicture(frame, os.next % 2 == 0);
  else if (os.secondMarks)
    DrawMarkPicture(frame, IsMarkPicture(seconds, os.frameSeconds));
  else
    DrawTestPicture(frame, os.stillPicture ? 0 : static_cast<int>(os.next));
  frame->pts = os.next++ * os.pictureStep;
  CheckAv(avcodec_send_frame(os.codec.get(), frame), "send video frame");
  Drain(fmt, os, pkt);
}

void WriteAudioFrame(AVFormatContext* fmt, OutputStream& os, AVFrame* frame, AVPacket* pkt) {
  CheckAv(av_frame_make_writable(frame), "av_frame_make_writable");
  if (os.secondMarks)
    FillMarkAudio(frame, os.next, os.codec->sample_rate);
  else
    FillTestAudio(frame, os.next, os.codec->sample_rate);
  const int rate = os.codec->sample_rate;
  // Works sample by sample, so the onset can fall inside a frame: 0.5 s at 44100 Hz silences
  // samples up to 22049. The tone beyond it is the same as without silence.
  for (int i = 0; i < frame->nb_samples && static_cast<double>(os.next + i) / rate < os.silentUntil; ++i)
    for (int ch = 0; ch < frame->ch_layout.nb_channels; ++ch) reinterpret_cast<float*>(frame->extended_data[ch])[i] = 0;
  frame->pts = os.next;
  // Advances by whole frames, so the sound can run past the wanted end by less than one frame.
  os.next += frame->nb_samples;
  CheckAv(avcodec_send_frame(os.codec.get(), frame), "send audio frame");
  Drain(fmt, os, pkt);
}

FramePtr VideoFrame(const AVCodecContext* c) {
  FramePtr frame(av_frame_alloc());
  frame->format = c->pix_fmt;
  frame->width = c->width;
  frame->height = c->height;
  CheckAv(av_frame_get_buffer(frame.get(), 0), "video frame buffer");
  return frame;
}

FramePtr AudioFrame(const AVCodecContext* c) {
  FramePtr frame(av_frame_alloc());
  frame->format = c->sample_fmt;
  frame->sample_rate = c->sample_rate;
  // A frame_size of 0 means the encoder sets no fixed size; 1024 is then used.
  frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
  av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
  CheckAv(av_frame_get_buffer(frame.get(), 0), "audio frame buffer");
  return frame;
}

// The ASF file properties object: its play duration (100 ns units, the
// preroll included) and the preroll (ms), little-endian.
constexpr uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr size_t kPlayDurationOffset = 64;
constexpr size_t kPrerollOffset = 80;

uint64_t GetLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void StateLength(const std::filesystem::path& path, double seconds) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) throw std::runtime_error("cannot reopen " + path.string());
  std::vector<uint8_t> head(4096);
  head.resize(std::fread(head.data(), 1, head.size(), file));
  const auto at = std::search(head.begin(), head.end(), std::begin(kFilePropertiesGuid), std::end(kFilePropertiesGuid));
  // The preroll lies behind the play duration, so room for its 8 bytes means both fields are
  // within the bytes read.
  if (at == head.end() || static_cast<size_t>(head.end() - at) < kPrerollOffset + 8) {
    std::fclose(file);
    throw std::runtime_error("no file properties in " + path.string());
  }
  const size_t object = static_cast<size_t>(at - head.begin());
  const uint64_t preroll = GetLE64(&head[object + kPrerollOffset]);
  // Length and preroll in ms, turned into 100 ns units: 10 s with a preroll of 3100 ms gives 13100
  // * 10000 = 131000000.
  uint64_t play = static_cast<uint64_t>(std::llround((seconds * 1000 + static_cast<double>(preroll)) * 10000));
  uint8_t bytes[8];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(play), play >>= 8;
  // A stream opened for update needs a seek between reading and writing, whatever the position.
  std::fseek(file, static_cast<long>(object + kPlayDurationOffset), SEEK_SET);
  const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  // fclose stands first in the condition, so the file is closed even after a failed write; a
  // buffered write may also fail only at this point.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot state the length of " + path.string());
}

}  // namespace

void MakeTestMedia(const std::filesystem::path& path, const MediaSpec& spec) {
  if (spec.video == VideoCodec::None && spec.audio == AudioCodec::None)
    throw std::invalid_argument("test media needs a video or an audio stream");
  AVFormatContext* raw = nullptr;
  CheckAv(avformat_alloc_output_context2(&raw, nullptr, "asf", path.c_str()), "asf output");
  OutputFormatPtr fmt(raw);

  std::vector<OutputStream> streams;
  if (spec.video != VideoCodec::None) streams.push_back(AddVideo(fmt.get(), spec));
  // Video, if there is one, has index 0, and indices from firstAudio on are audio; the loops below
  // tell the kinds apart by this alone.
  const size_t firstAudio = streams.size();
  if (spec.audio != AudioCodec::None)
    for (int i = 0; i < spec.audioStreams; ++i) streams.push_back(AddAudio(fmt.get(), spec));
  for (OutputStream& os : streams) {
    os.startSeconds = spec.startSeconds;
    os.gapAtSeconds = spec.gapAtSeconds;
    os.gapSeconds = spec.gapSeconds;
    os.silentUntil = spec.silentUntilSeconds;
    os.secondMarks = spec.secondMarks;
  }
  // A delay moves the first sample index, so content and timestamps begin there together: 0.5 s at
  // 44100 Hz starts at sample 22050. The end position does not move with it.
  for (size_t i = firstAudio; i < streams.size(); ++i)
    streams[i].next = std::llround(spec.audioDelaySeconds * spec.sampleRate);

  // A foreign tag is only written when the muxer is told not to insist on
  // the codec's own.
  if (spec.videoCodecTag || spec.audioCodecTag) fmt->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  CheckAv(avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE), "open output file");
  CheckAv(avformat_write_header(fmt.get(), nullptr), "write header");

  PacketPtr pkt(av_packet_alloc());
  // One reusable frame per stream, at the same index. The encoders must be open by now, because
  // the audio frame size is known only then.
  std::vector<FramePtr> frames;
  for (size_t i = 0; i < streams.size(); ++i)
    frames.push_back(i < firstAudio ? VideoFrame(streams[i].codec.get())
                                    : AudioFrame(streams[i].codec.get()));

  const double pictureSeconds =
      spec.pictureSpacingSeconds > 0 ? spec.pictureSpacingSeconds : static_cast<double>(spec.frameRateDen) / spec.frameRateNum;
  const auto videoFrames = static_cast<int64_t>(std::llround(spec.durationSeconds / pictureSeconds));
  const auto audioSamples =
      static_cast<int64_t>(std::llround((spec.durationSeconds + spec.audioExtraSeconds) * spec.sampleRate));
  // Write whichever stream is furthest behind, so the file interleaves.
  for (;;) {
    OutputStream* next = nullptr;
    size_t nextIndex = 0;
    double nextTime = 1e300;
    for (size_t i = 0; i < streams.size(); ++i) {
      OutputStream& os = streams[i];
      const bool video = i < firstAudio;
      // A stream that has reached its end drops out; when none is left, next stays null and the
      // outer loop ends.
      if (os.next >= (video ? videoFrames : audioSamples)) continue;
      const double t = video ? static_cast<double>(os.next) * pictureSeconds
                             : static_cast<double>(os.next) / spec.sampleRate;
      // Strictly less, so on equal times the lower index goes first and video precedes audio.
      if (t < nextTime) {
        nextTime = t;
        next = &os;
        nextIndex = i;
      }
    }
    if (!next) break;
    if (nextIndex < firstAudio)
      WriteVideoFrame(fmt.get(), *next, frames[nextIndex].get(), pkt.get());
    else
      WriteAudioFrame(fmt.get(), *next, frames[nextIndex].get(), pkt.get());
  }
  for (OutputStream& os : streams) {
    // A null frame tells the encoder that no more input comes, and Drain then collects what it
    // held back. This must happen before the trailer is written.
    CheckAv(avcodec_send_frame(os.codec.get(), nullptr), "flush encoder");
    Drain(fmt.get(), os, pkt.get());
  }
  CheckAv(av_write_trailer(fmt.get()), "write trailer");
  // Releasing the context has to come before StateLength, which reopens the same path and changes
  // its header.
  fmt.reset();
  if (spec.statedSeconds > 0) StateLength(path, spec.statedSeconds);
}

}  // namespace testmedia
