// The progress window: what Cancel and the close box do in each mode, and
// the main window disabled from BeginProgress to EndProgress.
#include <gtest/gtest.h>

#include "M2V/progress.h"
#include "app/progress_dlg.h"
#include "tests/app/run_fixture.h"

namespace {

TEST(ProgressDialog, CancelAndCloseBoxActByMode) {
  const struct {
    int mode;
    bool stopsConversion;
    bool cancelRequested;
  } modes[] = {
      {ProgressAuthoring, false, false},
      {ProgressVobCreation, false, false},
      {ProgressBurning, false, true},
      {ProgressConverting, true, true},
  };
  apptest::RunWindow window;
  CMainDlg& dlg = window.dlg();
  for (const auto& m : modes) {
    for (UINT action : {static_cast<UINT>(WM_COMMAND), WM_CLOSE}) {
      const std::string what = "mode " + std::to_string(m.mode) + (action == WM_CLOSE ? " close box" : " Cancel");
      dlg.m_bConverting = true;
      TranscodeStopFlag = 0;
      theProgressDlg->BeginProgress("Stage", m.mode);
      EXPECT_FALSE(dlg.IsWindowEnabled()) << what;
      EXPECT_EQ(theProgressDlg->GetWindowText(), "Stage");
      if (action == WM_CLOSE) {
        EXPECT_EQ(theProgressDlg->SendMessage(WM_CLOSE), 1) << what;
      } else {
        apptest::ClickProgressCancel();
      }
      EXPECT_EQ(!dlg.m_bConverting, m.stopsConversion) << what;
      EXPECT_EQ(TranscodeStopFlag != 0, m.stopsConversion) << what;
      EXPECT_EQ(theProgressDlg->CancelRequested(), m.cancelRequested) << what;
      // Only the stage closes the window.
      EXPECT_TRUE(theProgressDlg->GetSafeHwnd() && theProgressDlg->IsWindowVisible()) << what;
      EXPECT_FALSE(dlg.IsWindowEnabled()) << what;
      theProgressDlg->EndProgress();
      EXPECT_EQ(theProgressDlg->GetSafeHwnd(), nullptr) << what;
      EXPECT_TRUE(dlg.IsWindowEnabled() && dlg.IsWindowVisible()) << what;
    }
  }
  dlg.m_bConverting = false;
  TranscodeStopFlag = 0;
}

TEST(ProgressDialog, DestroyedWhileOpenLeavesTheMainWindowEnabled) {
  apptest::RunWindow window;
  theProgressDlg->BeginProgress("Stage", ProgressAuthoring);
  theProgressDlg->SetProgress(42, "Generating DVD movie...42%");
  EXPECT_FALSE(window.dlg().IsWindowEnabled());
  theProgressDlg->DestroyWindow();
  EXPECT_TRUE(window.dlg().IsWindowEnabled());
}

}  // namespace
