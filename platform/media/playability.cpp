#include "platform/media/playability.h"

#include "platform/media/stream_decoder.h"

namespace media {

HRESULT RenderStreams(const MediaSource& source) {
  bool rendered = false, videoMissing = false, audioMissing = false;
  for (int i = 0; i < source.StreamCount(); ++i) {
    const AVMediaType kind = source.StreamKind(i);
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) continue;
    if (HasDecoder(source.Stream(i)))
      rendered = true;
    else
      (kind == AVMEDIA_TYPE_VIDEO ? videoMissing : audioMissing) = true;
  }
  if (!rendered) return VFW_E_CANNOT_RENDER;
  if (videoMissing && audioMissing) return VFW_S_PARTIAL_RENDER;
  if (videoMissing) return VFW_S_VIDEO_NOT_RENDERED;
  if (audioMissing) return VFW_S_AUDIO_NOT_RENDERED;
  return S_OK;
}

HRESULT RenderFileResult(const std::filesystem::path& file) {
  MediaSource source;
  const HRESULT hr = source.Open(file);
  return FAILED(hr) ? hr : RenderStreams(source);
}

}  // namespace media
