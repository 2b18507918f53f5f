// The work dialog in a real window on an X server (run under xvfb-run):
// xdotool clicks Start, then Cancel while the long handler runs. Exits 0
// when the Cancel reached the handler as a posted message, the timer kept
// firing and the modal call returned after the handler.
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "platform/ui/window_grab.h"
#include "platform/ui/window_layer.h"
#include "tests/platform/ui/work_dialog.h"
#include "tests/platform/ui/x_tools.h"


int main(int argc, char** argv) {
  WindowLayer layer(argc, argv);
  WorkDialog dialog;
  bool clicked = true;
  dialog.onceShown = [&] {
    QTimer::singleShot(300, [&] { clicked = ClickWithXdotool(*dialog.GetDlgItem(kStartButton)) && clicked; });
  };
  dialog.duringWork = [&] {
    GrabWindowToPng(dialog.GetSafeHwnd(), "work_dialog_xvfb.png");
    clicked = ClickWithXdotool(*dialog.GetDlgItem(kCancelButton)) && clicked;
  };
  QTimer::singleShot(10000, [&] { dialog.EndDialog(IDABORT); });
  const INT_PTR result = dialog.DoModal();
  if (!clicked) return Fail("xdotool could not click");
  if (result != IDOK) return Fail("the dialog did not end from its handler");
  if (!dialog.handlerReturned) return Fail("the modal call returned before the handler");
  if (!dialog.stopArrived || !dialog.stopWasPosted) return Fail("Cancel did not arrive as a posted message");
  if (dialog.workMs >= 1000) return Fail("the handler was not stopped early");
  if (dialog.ticksDuringWork < 1) return Fail("the timer stopped during the handler");
  std::printf("handler stopped after %lld ms, %d timer ticks during it\n", dialog.workMs, dialog.ticksDuringWork);
  return 0;
}
