// Starting the window layer: the Qt application object (unless the program
// already made one) and the hooks of platform/sys that this layer serves:
// PumpMessages, message boxes and the file and folder pickers.
#pragma once

#include <memory>

#include "platform/sys/file_picker.h"
#include "platform/sys/message_box.h"
#include "platform/sys/message_pump.h"

class QApplication;

class WindowLayer {
 public:
  // argc and argv must outlive the layer, as Qt keeps them.
  WindowLayer(int& argc, char** argv);
  ~WindowLayer();
  WindowLayer(const WindowLayer&) = delete;
  WindowLayer& operator=(const WindowLayer&) = delete;

 private:
  std::unique_ptr<QApplication> ownApplication_;
  PumpMessagesHook previousPump_;
  MessageBoxHook previousMessageBox_;
  FilePickerHook previousFilePicker_;
  FolderPickerHook previousFolderPicker_;
};

// Dispatches every pending event, posted messages and timers included.
void PumpWindowMessages();

// The hourglass over every window of the program, until EndWaitCursor.
void BeginWaitCursor();
void EndWaitCursor();
