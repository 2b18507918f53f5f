/*
 * Opens a local media file through libavformat and serves its stream facts, seeks and packets from
 * that one context. Open resolves a playlist, probes the streams, then scans the file's tail;
 * lengths and frame rates are later worked out from both results. Without an open file the queries
 * fall back to 0, -1, null or false. Callers count seconds from the file's start, while packets
 * carry timestamps in their stream's time base, so seeks convert between the two.
 */
#include "platform/media/media_source.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include "platform/media/asx_playlist.h"
#include "platform/media/libav_log.h"

namespace fs = std::filesystem;

namespace media {
namespace {

struct OpenErrorMapping {
  int averror;
  HRESULT result;
};

// What a failed open means for the caller; anything not listed is a file the
// demuxers do not recognise.
constexpr OpenErrorMapping kOpenErrors[] = {
    {AVERROR(ENOENT), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {AVERROR(EACCES), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    {AVERROR_INVALIDDATA, VFW_E_INVALID_FILE_FORMAT},
    {AVERROR_EOF, VFW_E_INVALID_FILE_FORMAT},
};

HRESULT OpenError(int averror) {
  for (const auto& mapping : kOpenErrors)
    if (mapping.averror == averror) return mapping.result;
  return VFW_E_UNKNOWN_FILE_TYPE;
}

}  // namespace

HRESULT MediaSource::Open(const fs::path& path) {
  // Closing first means that a failure at any later step leaves the source closed, not still
  // holding the previous file.
  Close();
  RouteLibavLogToLogger();
  std::error_code ec;
  fs::path target = fs::absolute(path, ec);
  if (ec || !fs::exists(target, ec)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (IsAsxPlaylist(target)) {
    auto local = ResolveAsxPlaylist(target);
    if (!local) return VFW_E_NOT_FOUND;
    target = fs::absolute(*local, ec);
  }
  if (!fs::is_regular_file(target, ec)) return VFW_E_UNKNOWN_FILE_TYPE;

  // The "file:" prefix keeps a name containing ':' from being taken as another
  // protocol, and the white list keeps the demuxers from opening anything else.
  const std::string url = "file:" + target.string();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return OpenError(rc);
  // Ownership is taken after a successful open, because avformat_open_input frees the context
  // itself when it fails. From here an early return releases it.
  InputFormatPtr format(raw);
  rc = avformat_find_stream_info(format.get(), nullptr);
  if (rc < 0) return OpenError(rc);
  format_ = std::move(format);
  mediaPath_ = target;
  // The tail gives the length (the header may state it wrongly) and the rate
  // of a stream that states none.
  tailVideoStream_ = FirstStream(AVMEDIA_TYPE_VIDEO);
  // The scan needs the video stream's index, and FirstStream reads format_, so both must be set
  // before this call.
  tail_ = ScanFileTail(format_.get(), tailVideoStream_);
  return S_OK;
}

int MediaSource::StreamCount() const { return format_ ? static_cast<int>(format_->nb_streams) : 0; }

const AVStream* MediaSource::Stream(int index) const {
  return index >= 0 && index < StreamCount() ? format_->streams[index] : nullptr;
}

AVMediaType MediaSource::StreamKind(int index) const {
  const AVStream* stream = Stream(index);
  return stream ? stream->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
}

int MediaSource::FirstStream(AVMediaType kind) const {
  for (int i = 0; i < StreamCount(); ++i)
    if (StreamKind(i) == kind) return i;
  return -1;
}

double MediaSource::StreamLengthSeconds(int index) const {
  const AVStream* stream = Stream(index);
  if (!stream) return 0;
  // The duration counts time-base ticks: 90,000 ticks of 1/30000 s are 3 seconds. A missing or
  // zero duration falls through to the file's length.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  return static_cast<double>(Duration()) / kUnitsPerSecond;
}

double MediaSource::FrameRate(int index) const {
  const AVStream* stream = Stream(index);
  if (!stream) return 0;
  // The tail was scanned for the first video stream alone, so its findings say nothing about the
  // rate of another stream.
  return index == tailVideoStream_ ? RealFrameRate(stream, tail_) : StatedFrameRate(stream);
}

REFERENCE_TIME MediaSource::Duration() const {
  const int64_t length = format_ ? FileLength(format_.get(), tail_) : AV_NOPTS_VALUE;
  // Converts microseconds to 100-ns units: 2,500,000 becomes 25,000,000.
  return length != AV_NOPTS_VALUE ? av_rescale(length, kUnitsPerSecond, AV_TIME_BASE) : 0;
}

bool MediaSource::CanSeek() const {
  return format_ && format_->pb && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) && Duration() > 0;
}

int64_t MediaSource::OriginMicroseconds() const {
  return format_ && format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
}

// The index must name a stream of the open file. With an origin of 0.5 s and a time base of
// 1/90000, 1.5 s becomes 2,000,000 microseconds and then timestamp 180,000; ToSeconds takes the
// same steps back.
int64_t MediaSource::ToStreamTime(int index, double seconds) const {
  const AVStream* stream = Stream(index);
  const int64_t micro = OriginMicroseconds() + std::llround(seconds * AV_TIME_BASE);
  return av_rescale_q(micro, AV_TIME_BASE_Q, stream->time_base);
}

double MediaSource::ToSeconds(int index, int64_t timestamp) const {
  const AVStream* stream = Stream(index);
  return static_cast<double>(av_rescale_q(timestamp, stream->time_base, AV_TIME_BASE_Q) -
                             OriginMicroseconds()) /
         AV_TIME_BASE;
}

bool MediaSource::Seek(int index, double seconds) {
  if (!format_) return false;
  // The backward flag asks for a key frame at or before the time, from which a decoder can work
  // forward to the wanted frame.
  return av_seek_frame(format_.get(), index, ToStreamTime(index, std::max(0.0, seconds)),
                       AVSEEK_FLAG_BACKWARD) >= 0;
}

// End of file and read errors look the same to the caller, who must unref each packet received.
bool MediaSource::ReadPacket(AVPacket* packet) {
  return format_ && av_read_frame(format_.get(), packet) >= 0;
}

}  // namespace media
