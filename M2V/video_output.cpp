#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "M2V/transcode_run.h"
#include "M2V/transcoder_log.h"

namespace {

// A picture stamped within this part of an output frame of the output
// picture's time counts as on screen at it: container clocks round to the
// millisecond.
constexpr double kOnScreenTolerance = 0.02;

// How many output pictures lie before the source time: each output picture
// shows the source picture on screen at its own time.
int64_t OutputPicturesBefore(const OutputStreamState& ost, double seconds) {
  const double position = av_q2d(ost.def->encoder->framerate) * seconds;
  return static_cast<int64_t>(std::ceil(position - kOnScreenTolerance));
}

// Frames to emit for the held picture, shown until the source time `until`.
int FramesToEmit(const TranscoderSettings& s, const OutputStreamState& ost, double until) {
  const int64_t n = std::max<int64_t>(0, OutputPicturesBefore(ost, until) - ost.syncOutputCount);
  if (s.verbose > 2) {
    if (n == 0) TranscoderPrint("*** drop!\n");
    if (n > 1) TranscoderPrint("*** %d dup!\n", static_cast<int>(n - 1));
  }
  const int64_t left = s.maxVideoFrames - ost.frameNumber;
  return static_cast<int>(std::min(n, left));
}

// Scales the cropped picture into the area inside the pads of the output
// picture (converting the pixel format on the way) and fills the bands.
bool RebuildPicture(OutputStreamState& ost, const AVFrame* in) {
  const PicturePlan& p = ost.def->plan;
  AVFrame* out = ost.picture.get();
  // Every pixel is written below, so a held buffer is replaced, not copied.
  if (!av_frame_is_writable(out) && !NewOutputPicture(ost)) return false;
  const auto inFormat = static_cast<AVPixelFormat>(in->format);
  const AVPixFmtDescriptor* inDesc = av_pix_fmt_desc_get(inFormat);
  const AVPixFmtDescriptor* outDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(out->format));
  const int srcW = in->width - p.cropLeft - p.cropRight, srcH = in->height - p.cropTop - p.cropBottom;
  const int dstW = out->width - p.padLeft - p.padRight, dstH = out->height - p.padTop - p.padBottom;
  if (!inDesc || !outDesc || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return false;
  ost.scaler.reset(sws_getCachedContext(ost.scaler.release(), srcW, srcH, inFormat, dstW, dstH,
                                    static_cast<AVPixelFormat>(out->format), SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!ost.scaler) return false;
  const uint8_t* src[4] = {};
  uint8_t* dst[4] = {};
  for (int i = 0; i < 4 && in->data[i]; ++i) {
    const int sx = i == 0 || i == 3 ? 0 : inDesc->log2_chroma_w, sy = i == 0 || i == 3 ? 0 : inDesc->log2_chroma_h;
    const int step = inDesc->comp[0].step;
    const bool packed = !(inDesc->flags & AV_PIX_FMT_FLAG_PLANAR);
    src[i] = in->data[i] + (p.cropTop >> sy) * in->linesize[i] + (p.cropLeft >> sx) * (packed ? step : 1);
  }
  for (int i = 0; i < 4 && out->data[i]; ++i) {
    const int sx = i == 0 || i == 3 ? 0 : outDesc->log2_chroma_w, sy = i == 0 || i == 3 ? 0 : outDesc->log2_chroma_h;
    dst[i] = out->data[i] + (p.padTop >> sy) * out->linesize[i] + (p.padLeft >> sx);
  }
  sws_scale(ost.scaler.get(), src, in->linesize, 0, srcH, dst, out->linesize);
  if (p.padTop | p.padBottom | p.padLeft | p.padRight)
    FillPadBands(out, out->height, out->width, p.padTop, p.padBottom, p.padLeft, p.padRight, p.padColor);
  return true;
}

// Encodes the picture `n` times, each at the next output picture's time.
void EmitPicture(TranscodeRunState& run, OutputStreamState& ost, AVFrame* picture, int n) {
  const TranscoderSettings& s = run.context->settings;
  if (n <= 0) return;
  AVFrame* final = picture;
  FramePtr cropped;
  if (ost.pictureMode == PictureMode::Rebuilt) {
    if (!RebuildPicture(ost, picture)) {
      if (s.verbose >= 0) TranscoderPrint("pixel format conversion not handled\n");
      return;
    }
    final = ost.picture.get();
  } else if (ost.pictureMode == PictureMode::CropOnly) {
    // Cropping moves the plane pointers; nothing is copied.
    cropped.reset(av_frame_clone(picture));
    const PicturePlan& p = ost.def->plan;
    cropped->crop_top = p.cropTop;
    cropped->crop_bottom = p.cropBottom;
    cropped->crop_left = p.cropLeft;
    cropped->crop_right = p.cropRight;
    av_frame_apply_cropping(cropped.get(), AV_FRAME_CROP_UNALIGNED);
    final = cropped.get();
  }

  final->interlaced_frame = picture->interlaced_frame;
  if (s.interlacedDct || s.interlacedMe)
    final->top_field_first = s.topFieldFirst == -1 ? picture->top_field_first : s.topFieldFirst;
  // The source's key frames must not force I pictures.
  final->pict_type = AV_PICTURE_TYPE_NONE;
  final->quality = 0;
  for (int i = 0; i < n; ++i) {
    final->pts = ost.syncOutputCount;
    SubmitPicture(run, ost, final);
    ++ost.syncOutputCount;
    ++ost.frameNumber;
  }
}

// The held picture fills every output picture before the source time.
void ShowHeldPicture(TranscodeRunState& run, OutputStreamState& ost, double until) {
  if (!ost.heldPicture || !ost.heldPicture->buf[0]) return;
  EmitPicture(run, ost, ost.heldPicture.get(), FramesToEmit(run.context->settings, ost, until));
}

}  // namespace

bool NewOutputPicture(OutputStreamState& ost) {
  const AVCodecContext* enc = ost.def->encoder.get();
  return NewPooledPicture(ost.picturePool, ost.picture.get(), enc->pix_fmt, enc->width, enc->height);
}

void FillPadBands(AVFrame* picture, int height, int width, int top, int bottom, int left, int right,
                  const int color[3]) {
  for (int plane = 0; plane < 3; ++plane) {
    const int s = plane == 0 ? 0 : 1;
    const int planeWidth = width >> s, planeHeight = height >> s;
    const int t = top >> s, b = bottom >> s, l = left >> s, r = right >> s;
    const auto value = static_cast<uint8_t>(color[plane]);
    for (int y = 0; y < planeHeight; ++y) {
      uint8_t* row = picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane];
      if (y < t || y >= planeHeight - b) {
        std::memset(row, value, static_cast<size_t>(planeWidth));
        continue;
      }
      if (l) std::memset(row, value, static_cast<size_t>(l));
      if (r) std::memset(row + planeWidth - r, value, static_cast<size_t>(r));
    }
  }
}

// With "-vsync" each source picture is held until the next one comes: only
// then is it known how many output pictures it fills. The first picture also
// fills the output pictures before it, and a hole in the timestamps keeps
// the picture before it on screen.
void WriteVideoOutput(TranscodeRunState& run, OutputStreamState& ost, AVFrame* picture) {
  const TranscoderSettings& s = run.context->settings;
  if (!s.vsync) {
    ost.syncOutputCount = std::llround(av_q2d(ost.def->encoder->framerate) * ost.syncInputTime);
    EmitPicture(run, ost, picture, static_cast<int>(std::min<int64_t>(1, s.maxVideoFrames - ost.frameNumber)));
    return;
  }
  ShowHeldPicture(run, ost, ost.syncInputTime);
  if (!ost.heldPicture) ost.heldPicture.reset(av_frame_alloc());
  av_frame_unref(ost.heldPicture.get());
  if (av_frame_ref(ost.heldPicture.get(), picture) < 0) TranscoderFatal("A>Could not allocate a picture\n");
  ost.heldPictureEnd = ost.syncInputEnd;
}

void FinishVideoOutput(TranscodeRunState& run, OutputStreamState& ost, double soundEnd) {
  const TranscoderSettings& s = run.context->settings;
  double end = std::max(ost.heldPictureEnd, soundEnd);
  if (s.recordingTime) end = std::min(end, s.recordingTime / 1000000.0);
  ShowHeldPicture(run, ost, end);
  ost.heldPicture.reset();
}
