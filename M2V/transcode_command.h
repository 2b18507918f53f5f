// The object through which the application builds the transcoder's argument
// list for one source file, runs it, describes media files and stops a run.
#pragma once

#include <filesystem>
#include <string>

#include "M2V/argument_list.h"
#include "M2V/media_info.h"
#include "M2V/progress.h"

class CTranscodeCommand {
 public:
  CTranscodeCommand();
  virtual ~CTranscodeCommand();

  void ResetArguments();
  // Adds "-t" and "-ss" when a range pointer is given.
  void SetStartTimeAndEndTime(double start, double end, const void* range);
  // Writes the source script and adds "-i" with its path.
  void SetSourceFile(const char* path);
  void SetFrameSize(int width, int height);
  void SetFrameRate(double rate);
  void SetGopSize(int size);
  void SetVideoBitRate(int kbps);
  // 43 gives "4:3", 169 gives "16:9"; other codes add nothing.
  void SetAspectRatio(int code);
  void SetFixAspect(bool on);
  void AddOutputFile(const char* path);
  void SetAudioSampleRate(int hz);
  void SetAudioBitRate(int kbps);

  // Runs the transcode with the list and the given progress callback, then
  // clears the list. Returns TranscodeMain's status.
  int Execute(ProgressCallback callback);
  void StopTranscode();
  bool GetMediaInfo(const char* path, MediaInfoRecord* record);

  const CArgumentList& Arguments() const { return m_arguments; }

 private:
  void RemoveSourceScript();

  CArgumentList m_arguments;
  std::filesystem::path m_sourceScript;  // the latest source script, removed with the next
};
