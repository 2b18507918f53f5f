/*
 * Gathers the settings of one conversion in a single command object and hands it, with a progress
 * callback, to the stages that run it. The setters only fill the command, so the source, the
 * format and the outputs have to be set before Convert. Apart from that, it describes media files
 * in two ways: the probe asks the command, while GetFileInfo asks the media detector and works out
 * an average bit rate from size and length.
 */
#include "app/converter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/filter_registration.h"
#include "app/run_progress.h"
#include "app/run_stages.h"
#include "platform/media/asx_playlist.h"
#include "platform/media/media_detector.h"
#include "platform/sys/clock.h"
#include "platform/sys/logging.h"

namespace {

// The DVD frame, rate, group of pictures and video bit rate of each TV system.
constexpr CConverter::VideoFormat kPalFormat{720, 576, 25, 15, 3000};
// Both groups of pictures last about 0.6 seconds: 15 / 25 for PAL and 18 / 29.97 here.
constexpr CConverter::VideoFormat kNtscFormat{720, 480, 29.97, 18, 3000};

void LogResult(HRESULT hr, const char* call) { LogMessage(LOG_WARN, "HRESULT hr=%d, %s ", static_cast<int>(hr), call); }

// The transcoder reads media files only: a playlist stands for the local
// file it names, as it does in the preview.
std::string MediaFileOf(const std::string& path) {
  if (!IsAsxPlaylist(path)) return path;
  const std::optional<std::filesystem::path> target = ResolveAsxPlaylist(path);
  // A playlist that names no usable local file is passed on under its own path, so the failure
  // shows up where the file is opened.
  return target ? target->string() : path;
}

}  // namespace

CConverter::CConverter() {
  m_Command.ResetArguments();
  SwitchMediaFilter(false);
}

// Passes the opposite flag to the constructor's, so the switch lasts as long as the object.
CConverter::~CConverter() { SwitchMediaFilter(true); }

void CConverter::ResetOptions() { m_Command.ResetArguments(); }

void CConverter::SetTimeRange(double start, double end, int flag) {
  // A zero flag becomes a null pointer. Otherwise the pointer leads to this function's own
  // parameter, which is gone once the call returns.
  m_Command.SetStartTimeAndEndTime(start, end, flag ? &flag : nullptr);
}

void CConverter::SetInputFile(const std::string& path) { m_Command.SetSourceFile(MediaFileOf(path).c_str()); }

int CConverter::SetVideoStandard(int) { return 0; }

int CConverter::UseFormat(const VideoFormat& format) {
  m_Command.SetFrameSize(format.width, format.height);
  m_Command.SetFrameRate(format.frameRate);
  m_Command.SetGopSize(format.gopSize);
  m_Command.SetVideoBitRate(format.bitRate);
  return 1;
}

int CConverter::UsePalFormat() { return UseFormat(kPalFormat); }

int CConverter::UseNtscFormat() { return UseFormat(kNtscFormat); }

// Aspect 2 selects 4:3 and 3 selects 16:9, written as 43 and 169. Another value leaves the
// command's aspect as it was, and the result is still 1.
int CConverter::SetOutputAspect(int aspect) {
  if (aspect == 2) m_Command.SetAspectRatio(43);
  if (aspect == 3) m_Command.SetAspectRatio(169);
  return 1;
}

void CConverter::SetLetterbox(bool on) { m_Command.SetFixAspect(on); }

int CConverter::setOriginalFPS(double) { return 0; }

void CConverter::SetVideoOutput(const std::string& path) { m_Command.AddOutputFile(path.c_str()); }

void CConverter::SetAudioOutput(const std::string& path) { m_Command.AddOutputFile(path.c_str()); }

void CConverter::SetOutputSampleRate(int hz) { m_Command.SetAudioSampleRate(hz); }

void CConverter::SetOutputAudioBitRate(int kbps) { m_Command.SetAudioBitRate(kbps); }

int CConverter::Convert(RunStages& stages) {
  // The start time is set before the stage begins, so a progress call made during the run finds
  // the clock of this run.
  TranscodeStartClock = MonotonicMilliseconds();
  return stages.Transcode(m_Command, OnProgressInfo);
}

void CConverter::CancelConvert() { m_Command.StopTranscode(); }

int CConverter::ProbeMediaInfo(const std::string& path, MediaInfoRecord* record) {
  return m_Command.GetMediaInfo(MediaFileOf(path).c_str(), record) ? 1 : 0;
}

std::uint64_t CConverter::GetFileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A failure is logged as -1 but returned as 0, so to the caller an unreadable file and an empty
  // one look the same.
  LogMessage(LOG_WARN, "file size=%lld, %s", error ? -1LL : static_cast<long long>(size), "GetFileSize");
  return error ? 0 : size;
}

HRESULT CConverter::GetFileInfo(const std::string& path, double* frameRate, double* duration, int* hasVideo,
                                int* hasAudio, int* width, int* height, int* bitRate) {
  *frameRate = *duration = 0;
  *hasVideo = *hasAudio = *width = *height = 0;
  const std::uint64_t size = GetFileSize(path);
  // Stops before the detector is opened; the bit rate below also needs a real size.
  if (size == 0) return E_FAIL;

  MediaDet detector;
  HRESULT hr = detector.put_Filename(path);
  LogResult(hr, "pDet->put_Filename(Filename) in GetFileInfo");
  if (FAILED(hr)) return hr;
  LONG streamCount = 0;
  hr = detector.get_OutputStreams(&streamCount);
  LogResult(hr, "pDet->get_OutputStreams(&lStreamCount) in GetFileInfo");

  double videoDuration = 0, audioDuration = 0;
  // Streams are visited in order, so with two of the same kind the later one's values replace the
  // earlier one's.
  for (LONG i = 0; i < streamCount; ++i) {
    hr = detector.put_CurrentStream(i);
    LogResult(hr, "pDet->put_CurrentStream(i) in GetFileInfo");
    GUID majorType;
    hr = detector.get_StreamType(&majorType);
    LogResult(hr, "pDet->get_StreamType(&major_type) in GetFileInfo");
    AM_MEDIA_TYPE type;
    if (majorType == MEDIATYPE_Video) {
      *hasVideo = 1;
      hr = detector.get_FrameRate(frameRate);
      hr = detector.get_StreamLength(&videoDuration);
      hr = detector.get_StreamMediaType(&type);
      LogResult(hr, "pDet->get_StreamMediaType(&mt) in GetFileInfo");
      // The format block is read as a video header only when its type says it is one. The height
      // may be negative, which marks a top-down picture, so -480 is reported as 480.
      if (SUCCEEDED(hr) && type.formattype == FORMAT_VideoInfo) {
        *width = type.videoInfo.bmiHeader.biWidth;
        *height = std::abs(type.videoInfo.bmiHeader.biHeight);
      }
    } else if (majorType == MEDIATYPE_Audio) {
      *hasAudio = 1;
      hr = detector.get_StreamLength(&audioDuration);
      hr = detector.get_StreamMediaType(&type);
      LogResult(hr, "pDet->get_StreamMediaType(&mt) in GetFileInfo");
    }
  }
  // Sound and picture may differ in length; the longer one counts as the file's duration.
  const double d = audioDuration > videoDuration ? audioDuration : videoDuration;
  LogMessage(LOG_WARN, "double d=%f, %s", d, "max(dAudioDuration, dVideoDuration) in GetFileInfo");
  // Without a duration the rate is 0 instead of a division by zero. For example, 9,000,000 bytes
  // over 60 seconds give 150,000 bytes, or 1,200,000 bits, per second. The cap at INT_MAX / 8 is
  // applied before the multiplication by 8, so the product still fits an int.
  const double bytesPerSecond = d > 0 ? static_cast<double>(size) / d : 0;
  *bitRate = static_cast<int>(std::min<double>(bytesPerSecond, INT_MAX / 8)) * 8;
  *duration = d;
  return hr;
}
