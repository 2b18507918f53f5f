/*
 * Drives the main window from inside its modal loop and deals with the dialogs that open above it.
 * RunMainWindow queues the steps before DoModal blocks, and the helpers then work on the live
 * window. DialogWatch installs a creation hook that counts two kinds of dialog and posts their OK
 * click. Its counts and the previous hook are file-level state, so only one watch should exist at
 * a time.
 */
#include "tests/app/main_window_fixture.h"

#include <QTimer>

#include <chrono>
#include <thread>

#include "app/control_ids.h"
#include "app/small_dialogs.h"
#include "platform/ui/window_layer.h"
#include "tests/platform/media/media_files.h"

namespace apptest {

namespace {

DialogCreatedHook g_previousHook = nullptr;
int g_decoderDialogs = 0;
int g_aboutBoxes = 0;

void CloseWatchedDialogs(HWND hwnd) {
  // The hook that was there before still sees each dialog, ahead of the counting.
  if (g_previousHook) g_previousHook(hwnd);
  Window* dialog = Window::FromHandle(hwnd);
  if (dynamic_cast<CDecoderInfoDlg*>(dialog)) {
    ++g_decoderDialogs;
    // Posted, not sent: the click waits in the queue until the dialog's modal loop picks it up.
    PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDC_BTN_DECODER_OK, BN_CLICKED), 0);
  } else if (dynamic_cast<CAboutDlg*>(dialog)) {
    ++g_aboutBoxes;
    PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
}

}  // namespace

INT_PTR RunMainWindow(const std::function<void(CMainDlg&)>& steps) {
  CMainDlg dlg;
  SetMainWindow(&dlg);
  QTimer::singleShot(0, [&] {
    steps(dlg);
    // A failed ASSERT in the steps returns only from their lambda, so the close is still posted
    // and DoModal can end.
    dlg.PostMessage(WM_CLOSE);
  });
  const INT_PTR result = dlg.DoModal();
  SetMainWindow(nullptr);
  return result;
}

void Pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    PumpWindowMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Click(CMainDlg& dlg, int id) { dlg.GetDlgItem(id)->SendMessage(BM_CLICK); }

std::string Clip(const std::string& name, double seconds) {
  testmedia::MediaSpec spec;
  spec.durationSeconds = seconds;
  return mediatest::Media(name, spec).string();
}

std::string UndecodableClip() {
  testmedia::MediaSpec spec;
  spec.durationSeconds = 1;
  spec.videoCodecTag = MakeFourCC('Q', 'Z', 'Q', 'Z');
  return mediatest::Media("undecodable.wmv", spec).string();
}

void AddFiles(CMainDlg& dlg, TestResponder& responder, const std::vector<std::string>& paths) {
  // The answer must be ready before the click, because the click is sent and the picker opens
  // within it.
  responder.ChooseFiles(paths);
  Click(dlg, IDC_BUTTON_ADDFILE);
}

COLORREF PixelAt(const PixelSurface& surface, int x, int y) {
  // The surface keeps red in bits 16 to 23, while a COLORREF keeps it in the lowest byte: 0x112233
  // becomes RGB(0x11, 0x22, 0x33).
  const std::uint32_t p = surface.row(y)[x];
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

DialogWatch::DialogWatch() {
  g_decoderDialogs = g_aboutBoxes = 0;
  g_previousHook = SetDialogCreatedHook(CloseWatchedDialogs);
}

DialogWatch::~DialogWatch() { SetDialogCreatedHook(g_previousHook); }

int DialogWatch::DecoderDialogs() const { return g_decoderDialogs; }
int DialogWatch::AboutBoxes() const { return g_aboutBoxes; }

}  // namespace apptest
