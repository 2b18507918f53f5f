/*
 * Encodes synthetic pictures and sound with libavcodec and writes the bare packets to a file, with
 * no container around them. Each Make function copies its spec into the codec context, opens the
 * encoder, allocates the buffers of one frame, and then refills and sends that same frame until
 * the duration is covered. The context has to be filled in before Open, and the audio frame can be
 * sized only after it. A final null frame makes the encoder hand out what it still holds.
 */
#include "tests/support/elementary_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/libav/handles.h"
#include "tests/support/test_media.h"

namespace testmedia {
namespace {

// One encoder writing its packets straight into a file.
class RawEncoder {
 public:
  RawEncoder(const std::filesystem::path& path, AVCodecID id) {
    codec_ = avcodec_find_encoder(id);
    // The encoder is looked up before the file is opened, so a missing one leaves a file already
    // at this path untouched.
    if (!codec_) throw std::runtime_error("no encoder for " + path.string());
    context_.reset(avcodec_alloc_context3(codec_));
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw std::runtime_error("cannot write " + path.string());
  }
  ~RawEncoder() {
    if (file_) std::fclose(file_);
  }
  AVCodecContext* Context() { return context_.get(); }
  AVFrame* Frame() { return frame_.get(); }
  void Open() { CheckAv(avcodec_open2(context_.get(), codec_, nullptr), "avcodec_open2"); }
  void Send(AVFrame* frame) {
    CheckAv(avcodec_send_frame(context_.get(), frame), "avcodec_send_frame");
    // One frame may yield no packet, one or several. The loop empties the encoder until it asks
    // for more input (EAGAIN) or, after the null frame, reports its end (EOF), so the next frame
    // is not refused for want of room.
    for (;;) {
      const int rc = avcodec_receive_packet(context_.get(), packet_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      CheckAv(rc, "avcodec_receive_packet");
      if (std::fwrite(packet_->data, 1, packet_->size, file_) != static_cast<size_t>(packet_->size))
        throw std::runtime_error("short write");
      av_packet_unref(packet_.get());
    }
  }

 private:
  const AVCodec* codec_ = nullptr;
  CodecContextPtr context_;
  FramePtr frame_ = MakeFrame();
  PacketPtr packet_ = MakePacket();
  std::FILE* file_ = nullptr;
};

}  // namespace

void MakeMpeg2Video(const std::filesystem::path& path, const Mpeg2VideoSpec& spec) {
  RawEncoder encoder(path, AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext* c = encoder.Context();
  c->width = spec.width;
  c->height = spec.height;
  // The time base is the inverse of the frame rate, so a picture's pts is simply its index: at
  // 25/1, pts 50 is 2 seconds.
  c->time_base = AVRational{spec.frameRateDen, spec.frameRateNum};
  c->framerate = AVRational{spec.frameRateNum, spec.frameRateDen};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->bit_rate = spec.bitRate;
  c->rc_max_rate = 8000000;
  c->rc_buffer_size = 224 * 1024 * 8;
  c->gop_size = spec.gopSize;
  c->max_b_frames = spec.bFrames;
  c->thread_count = 1;
  if (spec.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  encoder.Open();
  AVFrame* frame = encoder.Frame();
  frame->format = c->pix_fmt;
  frame->width = c->width;
  frame->height = c->height;
  CheckAv(av_frame_get_buffer(frame, 0), "av_frame_get_buffer");
  // Rounded to the nearest picture: 10 seconds at 30000/1001 are 299.7, hence 300 pictures.
  const long frames = std::lround(spec.durationSeconds * spec.frameRateNum / spec.frameRateDen);
  for (long i = 0; i < frames; ++i) {
    // The encoder may still hold a reference to the buffers sent last time. Drawing into them
    // without this call could change a picture not yet coded.
    CheckAv(av_frame_make_writable(frame), "av_frame_make_writable");
    DrawTestPicture(frame, static_cast<int>(i));
    frame->pts = i;
    encoder.Send(frame);
  }
  encoder.Send(nullptr);
}

void MakeAc3Audio(const std::filesystem::path& path, const Ac3Spec& spec) {
  RawEncoder encoder(path, AV_CODEC_ID_AC3);
  AVCodecContext* c = encoder.Context();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = spec.sampleRate;
  av_channel_layout_default(&c->ch_layout, spec.channels);
  c->bit_rate = spec.bitRate;
  c->time_base = AVRational{1, spec.sampleRate};
  encoder.Open();
  AVFrame* frame = encoder.Frame();
  frame->format = c->sample_fmt;
  frame->sample_rate = c->sample_rate;
  // The encoder sets frame_size when it is opened; for AC-3 it is 1,536 samples per channel.
  frame->nb_samples = c->frame_size;
  CheckAv(av_channel_layout_copy(&frame->ch_layout, &c->ch_layout), "av_channel_layout_copy");
  CheckAv(av_frame_get_buffer(frame, 0), "av_frame_get_buffer");
  const int64_t samples = std::llround(spec.durationSeconds * spec.sampleRate);
  // Only whole frames are sent, so the last may run past the duration: 480,000 samples are 312.5
  // frames, and 313 are written.
  for (int64_t first = 0; first < samples; first += c->frame_size) {
    CheckAv(av_frame_make_writable(frame), "av_frame_make_writable");
    FillTestAudio(frame, first, spec.sampleRate);
    frame->pts = first;
    encoder.Send(frame);
  }
  encoder.Send(nullptr);
}

}  // namespace testmedia
