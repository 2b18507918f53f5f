// Whether the media layer can play a file: a decoder must exist for each of
// its audio and video streams.
#pragma once

#include "platform/media/media_source.h"

namespace media {

// S_OK when every audio and video stream has a decoder;
// VFW_S_VIDEO_NOT_RENDERED when only video streams lack one,
// VFW_S_AUDIO_NOT_RENDERED when only audio streams do, VFW_S_PARTIAL_RENDER
// when both kinds do but something plays; VFW_E_CANNOT_RENDER when nothing
// can be played.
HRESULT RenderStreams(const MediaSource& source);

// Opens the file and renders its streams as above; the open's failure when it
// cannot be opened, and VFW_E_CANNOT_RENDER when it ends or a first frame
// comes out damaged before each stream with a decoder gave a whole frame.
HRESULT RenderFileResult(const std::filesystem::path& file);

}  // namespace media
