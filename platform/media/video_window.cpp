/*
 * Draws the current picture and drives playback: Show stores a picture and asks for a repaint,
 * WM_PAINT copies it unscaled to the top left corner, and a timer on a second window calls the
 * tick function.
 */
#include "platform/media/video_window.h"

#include <algorithm>

namespace media {
namespace {

constexpr UINT_PTR kClockTimer = 1;

bool IsInput(UINT message) {
  return (message >= WM_KEYDOWN && message <= WM_CHAR) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

}  // namespace

void VideoWindow::Show(const PixelSurface& picture) {
  picture_ = picture;
  Invalidate(FALSE);
}

// What the picture does not cover (all of it before the first picture) is
// black, as a video window shows it.
void VideoWindow::Paint() {
  PixelSurface& surface = Surface();
  std::fill(surface.pixels.begin(), surface.pixels.end(), 0xFF000000u);
  const int width = std::min(surface.width, picture_.width);
  for (int y = 0; y < std::min(surface.height, picture_.height); ++y)
    std::copy_n(picture_.row(y), width, surface.row(y));
}

LRESULT VideoWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    Paint();
    return 0;
  }
  // Posted, not sent, so the drain handles it later from its own queue; this window still
  // processes the message itself.
  if (drain_ && IsInput(message)) ::PostMessage(drain_, message, wParam, lParam);
  return Window::WindowProc(message, wParam, lParam);
}

void ClockWindow::Start(UINT periodMs) {
  // A timer needs a window handle, so the window is made on the first start and reused afterwards.
  if (!GetSafeHwnd()) Create(WindowKind::Plain, "", 0, RECT{0, 0, 1, 1}, nullptr, 0);
  SetTimer(kClockTimer, periodMs);
}

void ClockWindow::Halt() {
  if (GetSafeHwnd()) KillTimer(kClockTimer);
}

LRESULT ClockWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kClockTimer) {
    tick_();
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

}  // namespace media
