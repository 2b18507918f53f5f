#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "M2V/transcode_run.h"
#include "M2V/transcoder_log.h"

namespace {

// Frames to emit for this picture so that the output keeps its constant rate.
int FramesToEmit(const TranscoderSettings& s, OutputStreamState& ost) {
  const AVRational rate = ost.def->encoder->framerate;
  const double position = av_q2d(rate) * ost.syncInputTime;
  int n = 1;
  if (s.vsync) {
    const double vdelta = position - static_cast<double>(ost.syncOutputCount);
    if (vdelta < -1.1) {
      n = 0;
    } else if (vdelta > 1.1) {
      n = static_cast<int>(std::lround(vdelta));
      if (n > 1 && s.verbose > 2) TranscoderPrint("*** %d dup!\n", n - 1);
    }
    if (n == 0 && s.verbose > 2) TranscoderPrint("*** drop!\n");
  } else {
    ost.syncOutputCount = std::llround(position);
  }
  const int64_t left = s.maxVideoFrames - ost.frameNumber;
  return static_cast<int>(std::min<int64_t>(n, left));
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

void WriteVideoOutput(TranscodeRunState& run, OutputStreamState& ost, AVFrame* picture) {
  const TranscoderSettings& s = run.context->settings;
  const int n = FramesToEmit(s, ost);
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
