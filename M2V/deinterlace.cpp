/*
 * Copies the even lines of each plane and rebuilds the odd ones with a vertical five-line filter.
 * DeinterlacePicture checks the picture and allocates the result, then DeinterlacePlane works
 * through one plane at a time, reading source lines only, so no filtered line feeds another.
 */
#include "M2V/deinterlace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// (-a + 4b + 2c + 4d - e) / 8 over the lines from two above to two below.
void FilterLine(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                const uint8_t* e, int width) {
  for (int x = 0; x < width; ++x) {
    const int sum = -a[x] + 4 * b[x] + 2 * c[x] + 4 * d[x] - e[x];
    // The weights add up to 8, so flat areas keep their value: 100 gives (800 + 4) >> 3 = 100.
    // Sharp edges can overshoot: b, c and d at 255 with a and e at 0 give 319, clamped to 255.
    dst[x] = static_cast<uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
  }
}

void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height) {
  auto line = [&](int y) { return src + static_cast<ptrdiff_t>(std::clamp(y, 0, height - 1)) * srcStride; };
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    if (y % 2 == 0)
      std::memcpy(out, line(y), static_cast<size_t>(width));
    else
      FilterLine(out, line(y - 2), line(y - 1), line(y), line(y + 1), line(y + 2), width);
  }
}

bool Handled(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUV411P:
    case AV_PIX_FMT_GRAY8:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool DeinterlacePicture(const AVFrame* in, AVFrame* out) {
  const auto format = static_cast<AVPixelFormat>(in->format);
  if (!Handled(format) || in->height % 4 != 0) return false;
  av_frame_unref(out);
  out->format = in->format;
  out->width = in->width;
  out->height = in->height;
  if (av_frame_get_buffer(out, 0) < 0 || av_frame_copy_props(out, in) < 0) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const int planes = format == AV_PIX_FMT_GRAY8 ? 1 : 3;
  for (int p = 0; p < planes; ++p) {
    const int w = p ? AV_CEIL_RSHIFT(in->width, desc->log2_chroma_w) : in->width;
    const int h = p ? AV_CEIL_RSHIFT(in->height, desc->log2_chroma_h) : in->height;
    DeinterlacePlane(out->data[p], out->linesize[p], in->data[p], in->linesize[p], w, h);
  }
  return true;
}
