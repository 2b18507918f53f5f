// Starting the window layer: the Qt application object (unless the program
// already made one) and the hooks of platform/sys that this layer serves:
// PumpMessages, message boxes and the file and folder pickers; the system
// colours of the drawing layer, from the application palette; and the
// filter that keeps a held answering key from answering (held_keys.h).
#pragma once

#include <memory>

#include "platform/sys/file_picker.h"
#include "platform/sys/message_box.h"
#include "platform/sys/message_pump.h"
#include "platform/gdi/sys_colors.h"
#include "platform/sys/win_types.h"

class QApplication;
class QObject;

class WindowLayer {
 public:
  // argc and argv must outlive the layer, as Qt keeps them.
  WindowLayer(int& argc, char** argv);
  ~WindowLayer();
  WindowLayer(const WindowLayer&) = delete;
  WindowLayer& operator=(const WindowLayer&) = delete;

 private:
  std::unique_ptr<QApplication> ownApplication_;
  QObject* heldKeys_ = nullptr;  // drops the repeats of the answering keys
  PumpMessagesHook previousPump_;
  MessageBoxHook previousMessageBox_;
  FilePickerHook previousFilePicker_;
  FolderPickerHook previousFolderPicker_;
  SysColorSource previousSysColors_;
};

// Dispatches every pending event, posted messages and timers included.
void PumpWindowMessages();

// The hourglass over every window of the program, until EndWaitCursor.
void BeginWaitCursor();
void EndWaitCursor();

// A short sound of the kind a message box of that icon type makes.
BOOL MessageBeep(UINT type);

// Whether a key is down now (0x8000) and whether it went down since the
// previous query for it (0x0001). Only the shift, control and mouse-button
// keys are known.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
short GetAsyncKeyState(int key);

// Sizes of the screen and of the system's icons, in pixels.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);
