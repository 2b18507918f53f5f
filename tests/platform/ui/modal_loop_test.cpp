/*
 * Runs a modal dialog whose Start button sets off a long handler, once with a Cancel click in the
 * middle and once without, and compares how long the work took and what arrived meanwhile.
 */
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/platform/ui/work_dialog.h"

namespace {

void Click(Window* control) { QTest::mouseClick(control->Widget(), Qt::LeftButton); }

// Clicks from the event loop, as a user's click arrives.
void ClickLater(Window* control) {
  QTimer::singleShot(0, [control] { Click(control); });
}

}  // namespace

TEST(ModalLoop, CancelDuringLongHandlerArrivesAsPostedMessageAndModalReturnsAfterHandler) {
  WorkDialog dialog;
  // The click is queued rather than made here, so the handler starts from the modal loop itself.
  dialog.onceShown = [&] { ClickLater(dialog.GetDlgItem(kStartButton)); };
  dialog.duringWork = [&] { Click(dialog.GetDlgItem(kCancelButton)); };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.handlerReturned);
  EXPECT_TRUE(dialog.stopArrived);
  EXPECT_TRUE(dialog.stopWasPosted);
  // Cancelled work must end before the 1000 ms that the undisturbed run below takes at the least.
  EXPECT_GE(dialog.workMs, 150);
  EXPECT_LT(dialog.workMs, 1000);
  EXPECT_GE(dialog.ticksDuringWork, 1);
  EXPECT_FALSE(dialog.GetSafeHwnd());
}

TEST(ModalLoop, HandlerRunsToItsEndWithoutCancelAndTimersKeepFiring) {
  WorkDialog dialog;
  dialog.onceShown = [&] { ClickLater(dialog.GetDlgItem(kStartButton)); };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(dialog.stopArrived);
  EXPECT_GE(dialog.workMs, 1000);
  // Ticks counted during the handler show that it keeps pumping messages while it works.
  EXPECT_GE(dialog.ticksDuringWork, 5);
}
