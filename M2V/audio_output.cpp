#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "M2V/transcode_run.h"
#include "M2V/transcoder_log.h"

namespace {

constexpr int kSyncTolerance = 50;        // samples
constexpr int kSilenceLimitBytes = 131072;  // of 16-bit samples, as always

bool SameFormat(const AVCodecContext* enc, const AVFrame* frame) {
  return frame->format == enc->sample_fmt && frame->sample_rate == enc->sample_rate &&
         av_channel_layout_compare(&frame->ch_layout, &enc->ch_layout) == 0;
}

// The converter from the decoder's format to the encoder's; made at the first
// frame and again whenever the decoder's format changes.
bool PrepareResampler(const TranscoderSettings& s, OutputStreamState& ost, const AVFrame* frame) {
  if (ost.resamplerFormatKnown) return true;
  const AVCodecContext* enc = ost.def->encoder.get();
  ost.resampler.reset();
  ost.resamplerFormatKnown = true;
  if (SameFormat(enc, frame) && s.async <= 1) return true;
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&enc->ch_layout), enc->sample_fmt, enc->sample_rate,
                          const_cast<AVChannelLayout*>(&frame->ch_layout),
                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return false;
  }
  ost.resampler.reset(swr);
  return true;
}

// Room for at least the given number of samples in the encoder's format.
bool ReserveConverted(OutputStreamState& ost, int samples) {
  if (samples <= ost.convertedCapacity) return true;
  const AVCodecContext* enc = ost.def->encoder.get();
  ost.converted.reset();
  ost.convertedCapacity = 0;
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, samples, enc->sample_fmt,
                                         0) < 0)
    return false;
  ost.converted.reset(planes);
  ost.convertedCapacity = samples;
  return true;
}

// The frame's samples in the encoder's format: planes and count.
int ConvertSamples(OutputStreamState& ost, const AVFrame* frame, uint8_t** planes) {
  const AVCodecContext* enc = ost.def->encoder.get();
  const int channels = enc->ch_layout.nb_channels;
  if (!ost.resampler) {
    const int planeCount = av_sample_fmt_is_planar(enc->sample_fmt) ? channels : 1;
    for (int i = 0; i < planeCount; ++i) planes[i] = frame->extended_data[i];
    return frame->nb_samples;
  }
  const int bound = swr_get_out_samples(ost.resampler.get(), frame->nb_samples);
  if (bound < 0 || !ReserveConverted(ost, bound)) return -1;
  const int out = swr_convert(ost.resampler.get(), ost.converted.get(), bound,
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  const int planeCount = av_sample_fmt_is_planar(enc->sample_fmt) ? channels : 1;
  for (int i = 0; i < planeCount; ++i) planes[i] = ost.converted.get()[i];
  return out;
}

void OffsetPlanes(const AVCodecContext* enc, uint8_t** planes, int samples) {
  const int channels = enc->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(enc->sample_fmt);
  const int step = av_get_bytes_per_sample(enc->sample_fmt) * (planar ? 1 : channels);
  for (int i = 0; i < (planar ? channels : 1); ++i) planes[i] += static_cast<ptrdiff_t>(samples) * step;
}

// Cuts up to `excess` samples off the front of the `count` converted ones;
// returns how many are left.
int DiscardSamples(const TranscoderSettings& s, const AVCodecContext* enc, uint8_t** planes, int count,
                   int64_t excess) {
  const int drop = static_cast<int>(std::min<int64_t>(excess, count));
  if (s.verbose > 2) TranscoderPrint("discarding %d audio samples\n", drop);
  OffsetPlanes(enc, planes, drop);
  return count - drop;
}

// Timestamp jitter stays well below half an encoder frame; anything beyond
// is a gap or an overlap in the source.
int64_t GapTolerance(const AVCodecContext* enc) {
  return enc->frame_size > 0 ? enc->frame_size / 2 : enc->sample_rate / 50;
}

// Silence has a buffer of its own: the conversion buffer may still hold the
// samples that follow it.
void WriteSilence(OutputStreamState& ost, int samples) {
  const AVCodecContext* enc = ost.def->encoder.get();
  uint8_t** planes = nullptr;
  if (samples <= 0 ||
      av_samples_alloc_array_and_samples(&planes, nullptr, enc->ch_layout.nb_channels, samples, enc->sample_fmt, 0) < 0)
    return;
  SampleBufferPtr silence(planes);
  av_samples_set_silence(planes, 0, samples, enc->ch_layout.nb_channels, enc->sample_fmt);
  av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(planes), samples);
}

// Encodes every whole frame the FIFO holds.
void EncodeWholeFrames(TranscodeRunState& run, OutputStreamState& ost) {
  AVCodecContext* enc = ost.def->encoder.get();
  const int frameSize = enc->frame_size > 0 ? enc->frame_size : av_audio_fifo_size(ost.fifo.get());
  AVFrame* frame = ost.audioFrame.get();
  while (frameSize > 0 && av_audio_fifo_size(ost.fifo.get()) >= frameSize) {
    av_frame_unref(frame);
    frame->nb_samples = frameSize;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return;
    av_audio_fifo_read(ost.fifo.get(), reinterpret_cast<void**>(frame->extended_data), frameSize);
    frame->pts = ost.syncOutputCount;
    EncodeAndWrite(run, ost, frame);
    ost.syncOutputCount += frameSize;
    ++ost.frameNumber;
  }
}

}  // namespace

void WriteAudioOutput(TranscodeRunState& run, OutputStreamState& ost, InputStreamState& ist, AVFrame* samples) {
  const TranscoderSettings& s = run.context->settings;
  const AVCodecContext* enc = ost.def->encoder.get();
  if (!PrepareResampler(s, ost, samples)) TranscoderFatal("A>Can't resample.  Aborting.\n");

  uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
  int count = ConvertSamples(ost, samples, planes);
  if (count < 0) TranscoderFatal("A>Can't resample.  Aborting.\n");
  const int64_t queued = av_audio_fifo_size(ost.fifo.get());

  if (s.async) {
    const double delta = enc->sample_rate * ost.syncInputTime - static_cast<double>(ost.syncOutputCount) -
                         static_cast<double>(queued);
    if (std::fabs(delta) <= kSyncTolerance) {
      ist.isStart = false;
    } else if (ist.isStart) {
      const int change = static_cast<int>(delta);
      if (change < 0) {
        count = DiscardSamples(s, enc, planes, count, -change);
        if (count == 0) return;
      } else {
        const int limit = kSilenceLimitBytes / (2 * enc->ch_layout.nb_channels);
        const int silence = std::min(change, std::max(0, limit - count));
        if (s.verbose > 2) TranscoderPrint("adding %d audio samples of silence\n", silence);
        WriteSilence(ost, silence);
        if (silence == change) ist.isStart = false;
      }
    } else if (s.async > 1 && ost.resampler) {
      const int compensation = std::clamp(static_cast<int>(delta), -s.async, s.async);
      if (s.verbose > 2)
        TranscoderPrint("compensating audio timestamp drift:%f compensation:%d in:%d\n", delta, compensation, count);
      swr_set_compensation(ost.resampler.get(), compensation, enc->sample_rate);
    }
  } else {
    // The sound keeps its place on the source's clock, as the pictures do:
    // a late first sound starts after silence and sound before the outputs'
    // start is cut, so the time between the first sound and the first
    // picture stays as the source has it; a gap in the timestamps becomes
    // silence and an overlap is cut, so after a splice the sound stays with
    // the picture.
    const int64_t position = std::llround(ost.syncInputTime * enc->sample_rate);
    const int64_t delta = position - ost.syncOutputCount - queued;
    if (delta > GapTolerance(enc)) {
      if (s.verbose > 2) TranscoderPrint("adding %d audio samples of silence\n", static_cast<int>(delta));
      WriteSilence(ost, static_cast<int>(delta));
    } else if (delta < -GapTolerance(enc)) {
      count = DiscardSamples(s, enc, planes, count, -delta);
      if (count == 0) return;
    }
  }
  av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(planes), count);
  EncodeWholeFrames(run, ost);
}

void FlushAudioFifo(TranscodeRunState& run, OutputStreamState& ost) {
  const AVCodecContext* enc = ost.def->encoder.get();
  const int left = av_audio_fifo_size(ost.fifo.get());
  if (left <= 0 || enc->frame_size <= 0) return;
  // The last part frame is completed with silence rather than lost.
  WriteSilence(ost, enc->frame_size - left % enc->frame_size);
  EncodeWholeFrames(run, ost);
}
