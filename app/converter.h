// The main window's gateway to the transcoder and to the media detector:
// turns the run's settings into transcoder options, starts and stops a
// transcode and describes media files. While it exists, one media filter's
// registration is switched off.
#pragma once

#include <cstdint>
#include <string>

#include "M2V/media_info.h"
#include "M2V/transcode_command.h"
#include "platform/sys/hresult.h"

class RunStages;

class CConverter {
 public:
  CConverter();
  virtual ~CConverter();
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;

  void ResetOptions();
  // Flag 0 adds nothing; otherwise "-t" end - start and "-ss" start.
  void SetTimeRange(double start, double end, int flag);
  void SetInputFile(const std::string& path);
  int SetVideoStandard(int standard);
  int UsePalFormat();
  int UseNtscFormat();
  // 2 gives "4:3", 3 gives "16:9", anything else nothing.
  int SetOutputAspect(int aspect);
  void SetLetterbox(bool on);
  int setOriginalFPS(double rate);
  void SetVideoOutput(const std::string& path);
  void SetAudioOutput(const std::string& path);
  void SetOutputSampleRate(int hz);
  void SetOutputAudioBitRate(int kbps);

  // Runs the transcode of the options built, through the stage; returns its
  // status (0 when it went through).
  int Convert(RunStages& stages);
  void CancelConvert();

  // 1 when the record was filled, 0 when the file could not be read.
  int ProbeMediaInfo(const std::string& path, MediaInfoRecord* record);
  // The media detector's facts; E_FAIL at once for an empty or missing file.
  HRESULT GetFileInfo(const std::string& path, double* frameRate, double* duration, int* hasVideo,
                      int* hasAudio, int* width, int* height, int* bitRate);
  // The file's size in bytes, 0 when it cannot be opened.
  std::uint64_t GetFileSize(const std::string& path);

  const CTranscodeCommand& Command() const { return m_Command; }

  struct VideoFormat {
    int width, height;
    double frameRate;
    int gopSize;
    int bitRate;  // kbit/s
  };

 private:
  int UseFormat(const VideoFormat& format);

  CTranscodeCommand m_Command;
};
