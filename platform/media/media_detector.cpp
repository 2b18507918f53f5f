/*
 * Answers questions about the streams of one opened file and saves single video pictures as
 * bitmaps. A file has to be opened first; the stream queries then read the facts held by the media
 * source for the current stream. A grab takes a longer path: pick a video stream, open its decoder
 * if needed, decode the frame for the time, scale it to 24-bit rows and write them out.
 */
#include "platform/media/media_detector.h"

#include <cmath>

#include "platform/media/bitmap_file.h"
#include "platform/media/frame_grab.h"
#include "platform/media/libav_log.h"

namespace {

// Larger pictures than this are refused rather than allocated.
constexpr LONG kMaxGrabSide = 16384;

struct StreamKindInfo {
  AVMediaType kind;
  GUID majorType;
  GUID formatType;
};

constexpr StreamKindInfo kStreamKinds[] = {
    {AVMEDIA_TYPE_VIDEO, MEDIATYPE_Video, FORMAT_VideoInfo},
    {AVMEDIA_TYPE_AUDIO, MEDIATYPE_Audio, FORMAT_WaveFormatEx},
};

const StreamKindInfo* KindInfo(AVMediaType kind) {
  for (const auto& info : kStreamKinds)
    if (info.kind == kind) return &info;
  return nullptr;
}

VIDEOINFOHEADER VideoInfo(const AVStream* stream, double frameRate) {
  const AVCodecParameters* par = stream->codecpar;
  VIDEOINFOHEADER info;
  info.rcSource = RECT{0, 0, par->width, par->height};
  info.rcTarget = info.rcSource;
  info.dwBitRate = static_cast<DWORD>(std::max<int64_t>(0, par->bit_rate));
  // Frame time in 100-ns units: 25 frames per second gives 10,000,000 / 25 = 400,000. An unknown
  // rate of 0 gives 0 instead of a division by zero.
  info.AvgTimePerFrame = frameRate > 0 ? std::llround(kUnitsPerSecond / frameRate) : 0;
  info.bmiHeader.biWidth = par->width;
  info.bmiHeader.biHeight = par->height;
  info.bmiHeader.biBitCount = static_cast<WORD>(par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 24);
  info.bmiHeader.biCompression = par->codec_tag;
  return info;
}

}  // namespace

HRESULT MediaDet::put_Filename(const std::filesystem::path& filename) {
  // The grab decoder is dropped because WriteBitmapBits compares stream indexes alone: a decoder
  // left from the previous file would be taken for the new file's stream of the same index.
  grabDecoder_ = media::StreamDecoder();
  current_ = 0;
  return source_.Open(filename);
}

// Tells a missing file (E_FAIL) from a current stream that does not exist (E_INVALIDARG); the
// latter happens for a file with no streams, as the current stream starts at 0.
HRESULT MediaDet::CheckStream() const {
  if (!source_.IsOpen()) return E_FAIL;
  return source_.Stream(current_) ? S_OK : E_INVALIDARG;
}

HRESULT MediaDet::get_OutputStreams(LONG* count) {
  if (!count) return E_POINTER;
  if (!source_.IsOpen()) return E_FAIL;
  *count = source_.StreamCount();
  return S_OK;
}

HRESULT MediaDet::put_CurrentStream(LONG stream) {
  if (!source_.IsOpen()) return E_FAIL;
  if (!source_.Stream(stream)) return E_INVALIDARG;
  current_ = stream;
  return S_OK;
}

HRESULT MediaDet::get_StreamType(GUID* majorType) {
  if (!majorType) return E_POINTER;
  if (HRESULT hr = CheckStream(); FAILED(hr)) return hr;
  const StreamKindInfo* info = KindInfo(source_.StreamKind(current_));
  *majorType = info ? info->majorType : GUID_NULL;
  return S_OK;
}

HRESULT MediaDet::get_StreamMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (HRESULT hr = CheckStream(); FAILED(hr)) return hr;
  const AVStream* stream = source_.Stream(current_);
  *type = AM_MEDIA_TYPE{};
  const StreamKindInfo* info = KindInfo(stream->codecpar->codec_type);
  // Streams that are neither video nor audio succeed with the cleared record, so callers must look
  // at majortype and not just at the result.
  if (!info) return S_OK;
  type->majortype = info->majorType;
  type->subtype = FourCCGuid(stream->codecpar->codec_tag);
  type->formattype = info->formatType;
  type->bTemporalCompression = TRUE;
  if (info->kind == AVMEDIA_TYPE_VIDEO) {
    type->videoInfo = VideoInfo(stream, source_.FrameRate(current_));
    type->cbFormat = sizeof(VIDEOINFOHEADER);
  }
  return S_OK;
}

HRESULT MediaDet::get_StreamLength(double* seconds) {
  if (!seconds) return E_POINTER;
  if (HRESULT hr = CheckStream(); FAILED(hr)) return hr;
  *seconds = source_.StreamLengthSeconds(current_);
  return S_OK;
}

HRESULT MediaDet::get_FrameRate(double* rate) {
  if (!rate) return E_POINTER;
  if (HRESULT hr = CheckStream(); FAILED(hr)) return hr;
  if (source_.StreamKind(current_) != AVMEDIA_TYPE_VIDEO) return VFW_E_INVALIDMEDIATYPE;
  *rate = source_.FrameRate(current_);
  return S_OK;
}

HRESULT MediaDet::WriteBitmapBits(double streamTime, LONG width, LONG height,
                                  const std::filesystem::path& filename) {
  if (HRESULT hr = CheckStream(); FAILED(hr)) return hr;
  // The size limit holds before any picture memory is allocated, and a time that is not finite
  // could not be rounded to a timestamp.
  if (width <= 0 || height <= 0 || width > kMaxGrabSide || height > kMaxGrabSide || !std::isfinite(streamTime))
    return E_INVALIDARG;
  const int video = source_.StreamKind(current_) == AVMEDIA_TYPE_VIDEO
                        ? current_
                        : source_.FirstStream(AVMEDIA_TYPE_VIDEO);
  if (video < 0) return VFW_E_INVALIDMEDIATYPE;
  RouteLibavLogToLogger();
  // The decoder stays open between grabs and is reopened when the chosen stream changes. Grabs may
  // come in any time order, since DecodeFrameAt seeks and flushes before it decodes.
  if (grabDecoder_.StreamIndex() != video && !grabDecoder_.Open(source_.Stream(video)))
    return VFW_E_INVALIDMEDIATYPE;
  FramePtr frame = MakeFrame();
  if (!media::DecodeFrameAt(source_, grabDecoder_, streamTime, frame.get())) return E_FAIL;
  media::Rgb24Picture picture;
  media::FrameScaler scaler;
  if (!scaler.ToRgb24(frame.get(), width, height, picture)) return E_FAIL;
  return media::WriteBitmapFile24(filename, picture) ? S_OK : E_FAIL;
}
