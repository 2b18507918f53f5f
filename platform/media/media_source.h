// One opened media file: the demuxer context after a single probe, which every
// question about the file is answered from, and reading and seeking in it.
#pragma once

#include <filesystem>

#include "platform/libav/handles.h"
#include "platform/media/media_types.h"
#include "platform/media/stream_facts.h"

namespace media {

class MediaSource {
 public:
  // Opens the file through the file protocol only (a ".asx" playlist stands
  // for the first local file it references) and probes its streams once.
  HRESULT Open(const std::filesystem::path& path);
  void Close() { format_.reset(); }
  bool IsOpen() const { return format_ != nullptr; }

  // The file actually opened (the playlist's target for a playlist).
  const std::filesystem::path& MediaPath() const { return mediaPath_; }

  int StreamCount() const;
  const AVStream* Stream(int index) const;
  AVMediaType StreamKind(int index) const;
  // The first stream of a kind, -1 when there is none.
  int FirstStream(AVMediaType kind) const;

  // A stream's length in seconds: its own duration when the file states it,
  // else the whole file's.
  double StreamLengthSeconds(int index) const;
  // Frames per second of a video stream, its real rate and never the
  // container's time base; 0 when unknown.
  double FrameRate(int index) const;
  // The file's length in 100-ns units; 0 when unknown.
  REFERENCE_TIME Duration() const;
  // False for an open file whose positions cannot be set.
  bool CanSeek() const;

  // Media time (seconds from the file's start) and a stream's timestamps.
  int64_t ToStreamTime(int index, double seconds) const;
  double ToSeconds(int index, int64_t timestamp) const;

  // Repositions the reading to the key frame at or before `seconds` of the
  // stream; returns false when the demuxer cannot.
  bool Seek(int index, double seconds);
  // The next packet; false at the end of the file or on a read error.
  bool ReadPacket(AVPacket* packet);

 private:
  int64_t OriginMicroseconds() const;

  InputFormatPtr format_;
  std::filesystem::path mediaPath_;
  int tailVideoStream_ = -1;
  FileTail tail_;  // read once at the opening
};

}  // namespace media
