#include "platform/ui/window_layer.h"

#include <QApplication>
#include <QCursor>

#include "platform/gdi/qt_text_engine.h"
#include "platform/ui/system_dialogs.h"

WindowLayer::WindowLayer(int& argc, char** argv) {
  if (!QApplication::instance()) ownApplication_ = std::make_unique<QApplication>(argc, argv);
  UseQtTextEngine();
  previousPump_ = SetPumpMessagesHook(PumpWindowMessages);
  previousMessageBox_ = SetMessageBoxHook(ShowMessageBoxDialog);
  previousFilePicker_ = SetFilePickerHook(ShowFilePickerDialog);
  previousFolderPicker_ = SetFolderPickerHook(ShowFolderPickerDialog);
}

WindowLayer::~WindowLayer() {
  SetPumpMessagesHook(previousPump_);
  SetMessageBoxHook(previousMessageBox_);
  SetFilePickerHook(previousFilePicker_);
  SetFolderPickerHook(previousFolderPicker_);
}

void PumpWindowMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BeginWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void EndWaitCursor() { QApplication::restoreOverrideCursor(); }
