/*
 * Forwards each stage of a run to its engine and passes the engine's int result back unchanged, so
 * a caller that works through a RunStages reference need not know which engines stand behind it.
 */
#include "app/run_stages.h"

#include "M2V/transcode_command.h"
#include "authoring/dvd_author.h"
#include "burning/burn_dvd_folder.h"
#include "mux/multiplexer.h"

int RunStages::Transcode(CTranscodeCommand& command, ProgressCallback callback) {
  return command.Execute(callback);
}

int RunStages::Multiplex(const std::string& videoFile, const std::string* audioFile, const std::string& vobFile) {
  return MultiplexFiles(videoFile.c_str(), audioFile ? audioFile->c_str() : nullptr, nullptr, vobFile.c_str());
}

int RunStages::Author(CDVDVideoAuthor& author, AuthorProgressCallback callback) {
  // The callback is registered first because WriteDVDVideo takes no callback argument of its own.
  SetAuthorProgressCallback(callback);
  return author.WriteDVDVideo();
}

int RunStages::Burn(int recorderIndex, const std::string& folder, ProgressCallback callback,
                    const std::string& discLabel) {
  return BurnDVDFolder(recorderIndex, 0, folder, callback, discLabel);
}

RunStages& DefaultRunStages() {
  static RunStages stages;
  return stages;
}
