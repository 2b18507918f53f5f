#include "platform/media/playability.h"

#include <vector>

#include "platform/media/stream_decoder.h"

namespace media {
namespace {

// How far into the file the first frames are looked for; a file whose streams
// start later is taken as it is.
constexpr int kPacketsLooked = 256;

// False when the file ends, or a stream's first frame comes out damaged,
// before every stream that has a decoder gave a whole frame: a file cut
// inside its first packet cannot be played.
bool FirstFramesAreWhole(MediaSource& source) {
  std::vector<StreamDecoder> decoders(static_cast<size_t>(source.StreamCount()));
  int waiting = 0;
  for (int i = 0; i < source.StreamCount(); ++i) {
    const AVMediaType kind = source.StreamKind(i);
    const bool played = kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO;
    if (played && decoders[static_cast<size_t>(i)].Open(source.Stream(i))) ++waiting;
  }
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  for (int read = 0; waiting > 0 && read < kPacketsLooked; ++read) {
    if (!source.ReadPacket(packet.get())) return false;
    const auto index = static_cast<size_t>(packet->stream_index);
    StreamDecoder* decoder = index < decoders.size() ? &decoders[index] : nullptr;
    if (decoder && decoder->IsOpen() && decoder->Send(packet.get()) && decoder->Receive(frame.get())) {
      if (frame->decode_error_flags != 0) return false;
      *decoder = StreamDecoder();
      --waiting;
    }
    av_packet_unref(packet.get());
  }
  return true;
}

}  // namespace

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
  HRESULT hr = source.Open(file);
  if (SUCCEEDED(hr)) hr = RenderStreams(source);
  if (FAILED(hr)) return hr;
  return FirstFramesAreWhole(source) ? hr : VFW_E_CANNOT_RENDER;
}

}  // namespace media
