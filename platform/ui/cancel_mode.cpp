/*
 * Sends WM_CANCELMODE to a window that still exists, then frees the mouse capture if that window
 * holds it.
 */
#include "platform/ui/cancel_mode.h"

#include "platform/ui/window.h"

void SendCancelMode(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  SendMessage(hwnd, WM_CANCELMODE, 0, 0);
  if (GetCapture() == hwnd) ReleaseCapture();
}

void CancelModeOfFocus() {
  Window* focus = Window::GetFocus();
  HWND focused = focus ? focus->GetSafeHwnd() : nullptr;
  // Read before the first send, whose handler may change the capture.
  HWND capture = GetCapture();
  SendCancelMode(focused);
  if (capture != focused) SendCancelMode(capture);
}
