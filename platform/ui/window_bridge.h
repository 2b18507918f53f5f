// Turns the Qt events of a window's widget into the window's messages.
#pragma once

#include <QObject>

#include "platform/ui/messages.h"

class WindowBridge : public QObject {
 public:
  WindowBridge(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HWND hwnd_;
};

// Delivers an input message the way a message loop does: the window and its
// parents may take it in PreTranslateMessage, then the window handles it.
// True when Qt must not handle the event (nobody asked for default handling).
bool DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screenPoint);
