/*
 * Stands in for the user and the engines around a run of the main window. The four stage calls of
 * FakeStages note what they were asked for, write small files under the real names and fail at the
 * call a test chose, so the run's own decisions can be read from the disk and the records. A
 * cancel goes through the global progress window, so a RunWindow must exist while the stages run.
 * The kept settings and the shutdown hook are shared by the whole process and are reset here for
 * each test.
 */
#include "tests/app/run_fixture.h"

#include "tests/app/converter_life.h"

#include <gtest/gtest.h>

#include <fstream>

#include "M2V/transcode_command.h"
#include "M2V/transcoder_log.h"
#include "authoring/author_log.h"
#include "app/progress_dlg.h"
#include "app/settings.h"
#include "platform/sys/logging.h"
#include "platform/sys/program_folder.h"
#include "platform/sys/shutdown.h"
#include "platform/ui/controls.h"

namespace fs = std::filesystem;

namespace apptest {

namespace {

// Creates missing parent folders and replaces whatever the file held.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The length is compared first, because the subtraction would wrap round for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The path holds the suite and test names, so tests do not share folders. It needs a running test,
// and a second call with the same name in one test empties the first folder.
fs::path FreshFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Inside the test program's own home folder, which goes when the program ends.
  fs::path folder = GetHomeFolder() / "test-folders" / (std::string(info->test_suite_name()) + "." + info->name()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void MakeSource(const fs::path& path, double seconds, bool audio) {
  testmedia::MediaSpec spec;
  spec.width = 176;
  spec.height = 144;
  spec.durationSeconds = seconds;
  spec.audio = audio ? testmedia::AudioCodec::WMA2 : testmedia::AudioCodec::None;
  fs::create_directories(path.parent_path());
  testmedia::MakeTestMedia(path, spec);
}

RunWindow::RunWindow() {
  // Each test starts from the defaults, whatever an earlier window stored.
  fs::remove(SettingsFile());
  SetMainWindow(&dlg_);
  CreateProgressDlg();
  dlg_.Create();
  dlg_.ShowWindow(SW_SHOW);
}

// The progress window goes before the main window, and the main window is unregistered last,
// before dlg_ itself is destroyed.
RunWindow::~RunWindow() {
  DestroyProgressDlg();
  dlg_.DestroyWindow();
  SetMainWindow(nullptr);
}

void RunWindow::SetWorkingFolder(const std::string& folder) {
  if (Window* edit = dlg_.GetDlgItem(1025)) edit->SetWindowText(folder);
}

// The file is not looked at, so a test may list one that is missing or no media. Start 10 and end
// 14 give a duration of 4.
void RunWindow::AddSource(const std::string& path, double start, double end) {
  auto item = std::make_unique<VideoItemData>();
  item->strSourceFile = path;
  item->dStartTime = start;
  item->dEndTime = end;
  item->dDuration = end - start;
  dlg_.m_VideoItems.push_back(std::move(item));
}

// Sent, not posted: the Cancel handler has finished when this returns. Without a progress window
// the assertion fails and leaves this function, but not its caller.
void ClickProgressCancel() {
  ASSERT_NE(theProgressDlg, nullptr);
  theProgressDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CANCEL, BN_CLICKED));
}

// The outputs are written even when the call is cancelled or fails, so that tests can see whether
// the run removes or keeps them.
int FakeStages::Transcode(CTranscodeCommand& command, ProgressCallback callback) {
  const std::vector<std::string> args = command.Arguments().Texts();
  transcodes.push_back(args);
  // The call number is the length of the record, so clearing transcodes also restarts the count.
  const int call = static_cast<int>(transcodes.size());
  ProgressInfo info;
  info.percent = 50;
  callback(&info, nullptr);
  if (call == cancelTranscode) ClickProgressCancel();
  for (const std::string& arg : args)
    if (EndsWith(arg, ".m2v") || EndsWith(arg, ".ac3")) WriteFile(arg, "elementary stream");
  command.ResetArguments();
  if (call != failTranscode) return 0;
  // The last argument is the ".ac3" file when the source has audio. The run's message shows the
  // text without the "A>" mark.
  TranscoderPrint("A>Error writing '%s': No space left on device\n", args.back().c_str());
  return 1;
}

int FakeStages::Multiplex(const std::string& videoFile, const std::string* audioFile, const std::string& vobFile) {
  multiplexed.push_back(vobFile);
  multiplexedWithAudio.push_back(audioFile != nullptr);
  // A failing call is recorded but writes no VOB, which tests that count files must allow for.
  if (static_cast<int>(multiplexed.size()) == failMultiplex) {
    LogError("Cannot write %s: No space left on device", vobFile.c_str());
    return 1;
  }
  WriteFile(vobFile, "program stream");
  return 0;
}

int FakeStages::Author(CDVDVideoAuthor&, AuthorProgressCallback callback) {
  ++authored;
  callback(0, 50);
  callback(2, 100);
  if (failAuthor) {
    AuthorLog("ERR:  cannot write VIDEO_TS.IFO\n");
    return 1;
  }
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_01_0.BUP"})
    WriteFile(fs::path(dlg_->m_strDVDFolder) / "VIDEO_TS" / name, name);
  return 0;
}

// A cancelled burn prints no complaint, and its result is still burnResult, so a test that cancels
// sets both.
int FakeStages::Burn(int, const std::string& folder, ProgressCallback, const std::string&) {
  ++burned;
  EXPECT_EQ(folder, dlg_->m_strDVDFolder);
  if (cancelBurn) ClickProgressCancel();
  if (burnResult != 0 && !cancelBurn) std::fprintf(stderr, "Burn error: Writting failed, exception 5, status 31\n");
  return burnResult;
}

void WhileAConverterExists(const std::function<void()>& action) {
  CConverter converter;
  action();
}

ShutdownRecorder::ShutdownRecorder() {
  // The hook holds this object's address, so the destructor must remove it.
  SetShutdownHook([this](unsigned flags) {
    EXPECT_EQ(flags, EWX_SHUTDOWN);
    ++requests;
    return true;
  });
}

ShutdownRecorder::~ShutdownRecorder() { SetShutdownHook({}); }

}  // namespace apptest
