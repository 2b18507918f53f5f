// A run as the program makes one, on an X server with a window manager
// (openbox), clicked by xdotool: a modal dialog's handler opens a modeless
// progress window, disables its owner and pumps messages for three seconds.
// A click on the disabled owner must reach nothing and must not bury the
// progress window; the click on its Cancel and Esc must reach its OnCancel;
// and the progress window must be transient for its owner (WM_TRANSIENT_FOR,
// read with xprop).
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/message_pump.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_layer.h"
#include "tests/platform/ui/x_tools.h"

extern char** environ;

namespace {

constexpr int kOwnerButton = 2001;
constexpr UINT WM_STARTRUN = WM_APP + 0x61;

const DialogTemplate kOwnerTemplate{
    401, "Owner", 0, 0, 260, 170, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, "Tahoma", 8,
    {{kOwnerButton, WindowKind::Button, "Add", 4, 4, 50, 14, WS_VISIBLE | WS_TABSTOP}}};

const DialogTemplate kProgressTemplate{
    402, "Progress", 0, 0, 120, 50, WS_POPUP | WS_CAPTION, "Tahoma", 8,
    {{IDCANCEL, WindowKind::Button, "Cancel", 35, 20, 50, 14, WS_VISIBLE | WS_TABSTOP}}};

// Counts the presses that reach it.
class RecordingButton : public Window {
 public:
  explicit RecordingButton(int& presses) : presses_(presses) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) ++presses_;
    return Window::WindowProc(message, wParam, lParam);
  }

 private:
  int& presses_;
};

class ProgressDialog : public Dialog {
 public:
  ProgressDialog() : Dialog(kProgressTemplate) {}
  int cancels = 0;

 protected:
  void OnCancel() override { ++cancels; }
};

class OwnerDialog : public Dialog {
 public:
  OwnerDialog() : Dialog(kOwnerTemplate), button_(ownerInput) {}
  int ownerInput = 0;  // presses and commands that reached the owner or its button
  bool clicked = true;
  std::string transientFor;
  unsigned long ownerWindowId = 0;
  ProgressDialog progress;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONDOWN || (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == kOwnerButton))
      ++ownerInput;
    return Dialog::WindowProc(message, wParam, lParam);
  }

 protected:
  BOOL OnInitDialog() override {
    Dialog::OnInitDialog();
    button_.SubclassDlgItem(kOwnerButton, this);
    PostMessage(WM_STARTRUN);
    return TRUE;
  }
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(Dialog::GetMessageMap(), {OnMessage(WM_STARTRUN, &OwnerDialog::OnStartRun)});
    return &map;
  }

 private:
  RecordingButton button_;

  // The stage of a run: progress up, owner disabled, messages pumped.
  LRESULT OnStartRun(WPARAM, LPARAM) {
    progress.Create(this);
    progress.ShowWindow(SW_SHOW);
    EnableWindow(FALSE);
    QElapsedTimer clock;
    clock.start();
    bool ownerClicked = false, cancelClicked = false, escapePressed = false;
    while (clock.elapsed() < 3000) {
      PumpMessages();
      QThread::msleep(10);
      if (!ownerClicked && clock.elapsed() > 500) {
        ownerClicked = true;
        clicked = ClickWithXdotool(*GetDlgItem(kOwnerButton), QPoint(10, 7)) && clicked;
      }
      if (!cancelClicked && clock.elapsed() > 1200) {
        cancelClicked = true;
        clicked = ClickWithXdotool(*progress.GetDlgItem(IDCANCEL)) && clicked;
      }
      if (!escapePressed && clock.elapsed() > 1800) {
        escapePressed = true;
        clicked = RunTool({"xdotool", "key", "Escape"}).status == 0 && clicked;
      }
    }
    ownerWindowId = Widget()->winId();
    transientFor = RunTool({"xprop", "-id", std::to_string(progress.Widget()->winId()), "WM_TRANSIENT_FOR"}).output;
    EnableWindow(TRUE);
    progress.DestroyWindow();
    EndDialog(IDOK);
    return 0;
  }
};

// Starts openbox and waits until it manages the screen; 0 when it cannot.
pid_t StartWindowManager() {
  char name[] = "openbox";
  char option[] = "--sm-disable";
  char* args[] = {name, option, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "openbox", nullptr, nullptr, args, environ) != 0) return 0;
  for (int i = 0; i < 100; ++i) {
    if (RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos)
      return pid;
    QThread::msleep(50);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  WindowLayer layer(argc, argv);
  const pid_t windowManager = StartWindowManager();
  if (!windowManager) return Fail("openbox did not start (install openbox and x11-utils)");
  OwnerDialog owner;
  const INT_PTR result = owner.DoModal();
  kill(windowManager, SIGTERM);
  waitpid(windowManager, nullptr, 0);
  char ownerId[32];
  std::snprintf(ownerId, sizeof ownerId, "0x%lx", owner.ownerWindowId);
  if (result != IDOK) return Fail("the owner did not end from its handler");
  if (!owner.clicked) return Fail("xdotool could not click");
  if (owner.ownerInput != 0) return Fail("the disabled owner got the click");
  if (owner.progress.cancels != 2) return Fail("the progress window's Cancel and Esc did not both reach its OnCancel");
  if (owner.transientFor.find(ownerId) == std::string::npos) {
    std::fprintf(stderr, "xprop: %s", owner.transientFor.c_str());
    return Fail("the progress window is not transient for its owner");
  }
  std::printf("Cancel and Esc arrived, the owner got nothing, %s", owner.transientFor.c_str());
  return 0;
}
