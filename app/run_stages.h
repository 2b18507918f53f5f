// The four engines of a run behind one small interface. The defaults call the
// real engines; tests derive from it to fail, cancel or succeed on cue, so the
// same run code serves both. Every stage returns 0 when it went through.
#pragma once

#include <string>

#include "authoring/vob_writer.h"
#include "platform/sys/progress_info.h"

class CTranscodeCommand;
class CDVDVideoAuthor;

class RunStages {
 public:
  virtual ~RunStages() = default;

  // Runs the transcode that the command's argument list describes.
  virtual int Transcode(CTranscodeCommand& command, ProgressCallback callback);
  // One program stream from the video and the optional audio file.
  virtual int Multiplex(const std::string& videoFile, const std::string* audioFile, const std::string& vobFile);
  // Writes the DVD-Video folder of the titles added to the author.
  virtual int Author(CDVDVideoAuthor& author, AuthorProgressCallback callback);
  // Burns the folder to RecorderTable[recorderIndex].
  virtual int Burn(int recorderIndex, const std::string& folder, ProgressCallback callback,
                   const std::string& discLabel);
};

// The real engines.
RunStages& DefaultRunStages();
