// What the run's tests share: a main window with the run's controls, sources
// made at test time, engines that fail, cancel or succeed on cue, and a
// record of shutdown requests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "app/run_stages.h"
#include "tests/support/test_media.h"

namespace apptest {

// A fresh empty folder for the running test.
std::filesystem::path FreshFolder(const std::string& name);

// A Windows Media source of the given length, with or without audio.
void MakeSource(const std::filesystem::path& path, double seconds, bool audio);

// The main window made modeless and registered as the application's main
// window, with the progress window; destroyed in the order the program uses.
class RunWindow {
 public:
  RunWindow();
  ~RunWindow();
  RunWindow(const RunWindow&) = delete;
  RunWindow& operator=(const RunWindow&) = delete;

  CMainDlg& dlg() { return dlg_; }
  // Types the working folder into its edit, as the user would.
  void SetWorkingFolder(const std::string& folder);
  // A list entry for the file; start and end as the description gave them.
  void AddSource(const std::string& path, double start, double end);
  void AddSource(const std::string& path, double seconds) { AddSource(path, 0, seconds); }

 private:
  CMainDlg dlg_;
};

// Clicks the progress window's Cancel (through its message map).
void ClickProgressCancel();

// Engines on cue. Each writes the files its real counterpart would name, so
// tests see what a run keeps and what it deletes, and a failing one complains
// on standard error as its real counterpart does.
class FakeStages : public RunStages {
 public:
  explicit FakeStages(CMainDlg& dlg) : dlg_(&dlg) {}

  int Transcode(CTranscodeCommand& command, ProgressCallback callback) override;
  int Multiplex(const std::string& videoFile, const std::string* audioFile, const std::string& vobFile) override;
  int Author(CDVDVideoAuthor& author, AuthorProgressCallback callback) override;
  int Burn(int recorderIndex, const std::string& folder, ProgressCallback callback,
           const std::string& discLabel) override;

  // Which call of a stage fails (1 the first, 0 none) and which transcode
  // the user cancels.
  int failTranscode = 0;
  int failMultiplex = 0;
  bool failAuthor = false;
  int burnResult = 0;
  int cancelTranscode = 0;
  bool cancelBurn = false;

  std::vector<std::vector<std::string>> transcodes;  // each argument list
  std::vector<std::string> multiplexed;              // the VOB files asked for
  std::vector<bool> multiplexedWithAudio;
  int authored = 0;
  int burned = 0;

 private:
  CMainDlg* dlg_;
};

// Records shutdown requests instead of sending them.
class ShutdownRecorder {
 public:
  ShutdownRecorder();
  ~ShutdownRecorder();
  int requests = 0;
};

// The texts of the boxes shown.
template <class Boxes>
std::vector<std::string> Texts(const Boxes& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  return texts;
}

}  // namespace apptest
