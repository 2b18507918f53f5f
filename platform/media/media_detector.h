// The media detector: the facts of a file's streams and pictures of its video
// at any time, all from one probe of the file.
#pragma once

#include <filesystem>

#include "platform/media/media_source.h"
#include "platform/media/media_types.h"
#include "platform/media/stream_decoder.h"

class MediaDet {
 public:
  // Opens and probes the file (see media::MediaSource::Open); stream 0 becomes
  // the current stream. A failure leaves the detector without a file.
  HRESULT put_Filename(const std::filesystem::path& filename);

  HRESULT get_OutputStreams(LONG* count);
  HRESULT put_CurrentStream(LONG stream);
  // MEDIATYPE_Video, MEDIATYPE_Audio, or GUID_NULL for any other stream.
  HRESULT get_StreamType(GUID* majorType);
  // Video: FORMAT_VideoInfo with the picture size, the bit rate the file
  // states and the codec's four-character subtype. Audio: FORMAT_WaveFormatEx
  // (no record) with the wave-format tag's subtype.
  HRESULT get_StreamMediaType(AM_MEDIA_TYPE* type);
  // Seconds.
  HRESULT get_StreamLength(double* seconds);
  // Frames per second; VFW_E_INVALIDMEDIATYPE for a stream that is not video.
  HRESULT get_FrameRate(double* rate);

  // Writes the picture at `streamTime` seconds, scaled to width x height, as a
  // 24-bit bitmap file. Uses the current stream when it is video, else the
  // first video stream.
  HRESULT WriteBitmapBits(double streamTime, LONG width, LONG height, const std::filesystem::path& filename);

 private:
  HRESULT CheckStream() const;

  media::MediaSource source_;
  int current_ = 0;
  media::StreamDecoder grabDecoder_;  // opened by the first grab
};
