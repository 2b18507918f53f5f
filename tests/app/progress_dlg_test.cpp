// The progress window: what Cancel and the close box do in each mode, and
// the main window disabled from BeginProgress to EndProgress.
#include <QTest>
#include <gtest/gtest.h>

#include "M2V/progress.h"
#include "app/progress_dlg.h"
#include "app/run_progress.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_pump.h"
#include "tests/app/run_fixture.h"

namespace {

// Tries both ways to cancel in all four modes. Authoring and VOB creation ignore them, burning
// only notes the request, and converting notes it and stops the conversion as well.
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
      // Set anew for each try, because the converting mode clears the one and raises the other.
      dlg.m_bConverting = true;
      TranscodeStopFlag = 0;
      theProgressDlg->BeginProgress("Stage", m.mode);
      EXPECT_FALSE(dlg.IsWindowEnabled()) << what;
      EXPECT_EQ(theProgressDlg->GetWindowText(), "Stage");
      if (action == WM_CLOSE) {
        // The answer 1 and the checks below show that the close box is taken as a request: the
        // window stays open.
        EXPECT_EQ(theProgressDlg->SendMessage(WM_CLOSE), 1) << what;
      } else {
        apptest::ClickProgressCancel();
      }
      // The window's flag and the transcoder's stop flag must change together, or not at all.
      EXPECT_EQ(!dlg.m_bConverting, m.stopsConversion) << what;
      EXPECT_EQ(TranscodeStopFlag != 0, m.stopsConversion) << what;
      EXPECT_EQ(theProgressDlg->CancelRequested(), m.cancelRequested) << what;
      // Only the stage closes the window.
      EXPECT_TRUE(theProgressDlg->GetSafeHwnd() && theProgressDlg->IsWindowVisible()) << what;
      EXPECT_FALSE(dlg.IsWindowEnabled()) << what;
      // The stage's own end is what destroys the window and gives the main window its input back.
      theProgressDlg->EndProgress();
      EXPECT_EQ(theProgressDlg->GetSafeHwnd(), nullptr) << what;
      EXPECT_TRUE(dlg.IsWindowEnabled() && dlg.IsWindowVisible()) << what;
    }
  }
  // TranscodeStopFlag is a global, so a value left raised would reach the tests that follow.
  dlg.m_bConverting = false;
  TranscodeStopFlag = 0;
}

// Uses the converting mode because there a cancel would show: it would clear m_bConverting.
TEST(ProgressDialog, EnterAndEscapeNeitherCloseNorStop) {
  apptest::RunWindow window;
  window.dlg().m_bConverting = true;
  theProgressDlg->BeginProgress("Converting", ProgressConverting);
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    QTest::keyClick(theProgressDlg->Widget(), key);
    // Delivers whatever the key press posted, so the checks see its full effect.
    PumpMessages();
    EXPECT_TRUE(theProgressDlg->IsWindowVisible()) << key;
    EXPECT_TRUE(window.dlg().m_bConverting) << key;
    EXPECT_FALSE(window.dlg().IsWindowEnabled()) << key;
  }
  theProgressDlg->EndProgress();
  window.dlg().m_bConverting = false;
}

// Ends the window without EndProgress. Its destruction alone must enable the main window again, or
// the user would be left with a window that takes no input.
TEST(ProgressDialog, DestroyedWhileOpenLeavesTheMainWindowEnabled) {
  apptest::RunWindow window;
  theProgressDlg->BeginProgress("Stage", ProgressAuthoring);
  theProgressDlg->SetProgress(42, "Generating DVD movie...42%");
  EXPECT_FALSE(window.dlg().IsWindowEnabled());
  theProgressDlg->DestroyWindow();
  EXPECT_TRUE(window.dlg().IsWindowEnabled());
}

}  // namespace

namespace {

// A clock in milliseconds that moves only when a test sets it, so the elapsed times in the texts
// are exact.
std::uint64_t g_now = 0;
std::uint64_t FakeClock() { return g_now; }

struct Shown {
  int percent;
  std::string text;
  bool operator==(const Shown&) const = default;
};
// Lets a failed comparison print the percent and the text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.percent << " '" << s.text << "'"; }

// Reads the bar and the status line from the controls themselves, so the tests judge what a user
// sees and not what the callbacks were given.
Shown WhatTheProgressWindowShows() {
  return {static_cast<int>(::SendMessage(::GetDlgItem(theProgressDlg->GetSafeHwnd(), IDC_PROGRESS_BAR), PBM_GETPOS)),
          theProgressDlg->GetDlgItem(IDC_STATIC_STATUS)->GetWindowText()};
}

TEST(ProgressCallbacks, ShowPercentsAndTexts) {
  apptest::RunWindow window;
  const ClockHook previous = SetClockHook(FakeClock);
  theProgressDlg->BeginProgress("Creating VOB file", ProgressVobCreation);
  ResetRunProgress();
  // The start equals the clock's present value, so the first text shows an elapsed time of zero.
  window.dlg().m_clockVobStart = 5000;
  g_now = 5000;
  VobTotalSeconds = 0;  // nothing to divide by
  OnVobProgress(3);
  // The bar's range starts at 1: 0% leaves it empty, at its start.
  EXPECT_EQ(WhatTheProgressWindowShows(), (Shown{1, "Creating VOB files...elapsed time:  0: 0:  0,finished: 0%"}));
  // The expected 75% fits 10 s done and 5 s more out of 20: (10 + 5) / 20.
  VobTotalSeconds = 20;
  VobDoneSeconds = 10;
  // 3600 + 120 + 3 seconds after the start, in milliseconds, which the text shows as 1: 2:  3.
  g_now = 5000 + (3600 + 2 * 60 + 3) * 1000;
  OnVobProgress(5);
  EXPECT_EQ(WhatTheProgressWindowShows(), (Shown{75, "Creating VOB files...elapsed time:  1: 2:  3,finished: 75%"}));

  // Forgets the percent shown last, so the authoring rows below start afresh.
  ResetRunProgress();
  // The rows are one sequence, and each depends on the one before. A percent of -40 is shown as
  // 40; the third row repeats 40 with another stage, so the text stays as it was.
  const struct {
    int stage, percent;
    Shown shown;
  } author[] = {
      {0, 30, {30, "Generating DVD movie...30%"}},
      {1, -40, {40, "Fixing DVD movie...40%"}},
      {0, 40, {40, "Fixing DVD movie...40%"}},  // the same percent: nothing new
      {2, 100, {100, "Fixing DVD movie...100%"}},
  };
  for (const auto& a : author) {
    OnAuthorProgress(a.stage, a.percent);
    EXPECT_EQ(WhatTheProgressWindowShows(), a.shown) << a.stage << " " << a.percent;
  }
  ProgressInfo info;
  info.percent = 12;
  // The doubled sign is for snprintf, so the text holds a single one. Its blank at the end must
  // reach the status line too.
  std::snprintf(info.text, sizeof info.text, "Writing data,finished 12%% ");
  OnProgressInfo(&info, nullptr);
  EXPECT_EQ(WhatTheProgressWindowShows(), (Shown{12, "Writing data,finished 12% "}));
  theProgressDlg->EndProgress();
  SetClockHook(previous);
  // Both are globals, put back to zero for the tests that follow.
  VobTotalSeconds = VobDoneSeconds = 0;
}

}  // namespace
