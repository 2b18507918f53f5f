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
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/message_pump.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_layer.h"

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

// Runs a program and returns what it printed; empty when it could not run.
std::string Run(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  if (error != 0) {
    std::fprintf(stderr, "cannot run %s: install it (see deps/test-ui.txt)\n", argv[0].c_str());
    return {};
  }
  waitpid(pid, nullptr, 0);
  return text.empty() ? std::string("\n") : text;
}

bool Click(Window& target, QPoint local) {
  const QPoint p = target.Widget()->mapToGlobal(local);
  return !Run({"xdotool", "mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y()), "click", "1"}).empty();
}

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
        clicked = Click(*GetDlgItem(kOwnerButton), QPoint(10, 7)) && clicked;
      }
      if (!cancelClicked && clock.elapsed() > 1200) {
        cancelClicked = true;
        Window* cancel = progress.GetDlgItem(IDCANCEL);
        clicked = Click(*cancel, cancel->Widget()->rect().center()) && clicked;
      }
      if (!escapePressed && clock.elapsed() > 1800) {
        escapePressed = true;
        clicked = !Run({"xdotool", "key", "Escape"}).empty() && clicked;
      }
    }
    ownerWindowId = Widget()->winId();
    transientFor = Run({"xprop", "-id", std::to_string(progress.Widget()->winId()), "WM_TRANSIENT_FOR"});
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
    if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos) return pid;
    QThread::msleep(50);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  return 1;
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
