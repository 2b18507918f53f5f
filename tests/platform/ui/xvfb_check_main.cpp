// The work dialog in a real window on an X server (run under xvfb-run):
// xdotool clicks Start, then Cancel while the long handler runs. Exits 0
// when the Cancel reached the handler as a posted message, the timer kept
// firing and the modal call returned after the handler.
#include <QTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/window_grab.h"
#include "platform/ui/window_layer.h"
#include "tests/platform/ui/work_dialog.h"

extern char** environ;

namespace {

// Clicks the middle of the control through the X server; false when xdotool
// cannot be run.
bool ClickWithXdotool(Window& control) {
  QWidget* w = control.Widget();
  const QPoint p = w->mapToGlobal(w->rect().center());
  const std::string x = std::to_string(p.x()), y = std::to_string(p.y());
  std::vector<const char*> args{"xdotool", "mousemove", "--sync", x.c_str(), y.c_str(), "click", "1", nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(args.data()), environ) != 0) {
    std::fprintf(stderr, "cannot run xdotool: install the xdotool package\n");
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  return 1;
}

}  // namespace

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
