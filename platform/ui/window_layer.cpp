/*
 * Connects the program's platform hooks to Qt for as long as a WindowLayer lives: the constructor
 * installs them and keeps the previous ones, and the destructor puts those back. The free
 * functions answer cursor, key-state and screen queries from Qt's application object, so they need
 * it to exist.
 */
#include "platform/ui/window_layer.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>
#include <QGuiApplication>
#include <QScreen>

#include <clocale>
#include <map>

#include "platform/gdi/qt_text_engine.h"
#include "platform/ui/held_keys.h"
#include "platform/ui/palette_colors.h"
#include "platform/ui/sys_color_change.h"
#include "platform/ui/system_dialogs.h"

namespace {
// Reads the palette at every call, so a changed palette shows in the next colour asked for.
std::optional<COLORREF> ApplicationSysColor(int index) { return PaletteSysColor(QApplication::palette(), index); }
}  // namespace

WindowLayer::WindowLayer(int& argc, char** argv) {
  // Comes first because the filter below is installed on qApp, and because Qt's constructor sets
  // the locale that the next step corrects.
  if (!QApplication::instance()) ownApplication_ = std::make_unique<QApplication>(argc, argv);
  // Qt gives the C library the environment's locale. Its number formats stay
  // "C": libav reads numbers through the C library, and the program's texts
  // show numbers with '.', whatever the user's language (Qt's own widgets
  // follow the user's locale through QLocale).
  std::setlocale(LC_NUMERIC, "C");
  heldKeys_ = MakeHeldKeyFilter(qApp);
  qApp->installEventFilter(heldKeys_);
  UseQtTextEngine();
  WatchSysColorChanges();
  previousPump_ = SetPumpMessagesHook(PumpWindowMessages);
  previousMessageBox_ = SetMessageBoxHook(ShowMessageBoxDialog);
  previousFilePicker_ = SetFilePickerHook(ShowFilePickerDialog);
  previousFolderPicker_ = SetFolderPickerHook(ShowFolderPickerDialog);
  previousSysColors_ = SetSysColorSource(ApplicationSysColor);
}

WindowLayer::~WindowLayer() {
  // An application owned by this layer is still alive here, since members are destroyed only after
  // this body.
  if (qApp) qApp->removeEventFilter(heldKeys_);
  delete heldKeys_;
  SetPumpMessagesHook(previousPump_);
  SetMessageBoxHook(previousMessageBox_);
  SetFilePickerHook(previousFilePicker_);
  SetFolderPickerHook(previousFolderPicker_);
  SetSysColorSource(previousSysColors_);
}

// Returns once nothing is pending instead of waiting. Handlers run inside the call, so callers
// must expect their windows to change or close.
void PumpWindowMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Qt stacks override cursors, so each call needs its own EndWaitCursor.
void BeginWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void EndWaitCursor() { QApplication::restoreOverrideCursor(); }

BOOL MessageBeep(UINT) {
  QApplication::beep();
  return TRUE;
}

namespace {

bool KeyDown(int key) {
  // Modifiers are queried from the system now, while mouseButtons() reflects the events Qt has
  // processed so far; a loop waiting for a button release must pump messages.
  const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return modifiers & Qt::ShiftModifier;
    case VK_CONTROL: return modifiers & Qt::ControlModifier;
    case VK_LBUTTON: return buttons & Qt::LeftButton;
    case VK_RBUTTON: return buttons & Qt::RightButton;
    default: return false;
  }
}

}  // namespace

// The low bit compares with the previous query for the same key. For a key held over two queries
// the results are 0x8001, then 0x8000, and 0 once it is up; as a short, any "down" result is
// negative.
short GetAsyncKeyState(int key) {
  static std::map<int, bool> wasDown;
  const bool down = KeyDown(key);
  const bool pressedSince = down && !wasDown[key];
  wasDown[key] = down;
  return static_cast<short>((down ? 0x8000 : 0) | (pressedSince ? 1 : 0));
}

// Gives 0 for an unknown index, and for the screen sizes when there is no screen.
int GetSystemMetrics(int index) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}
