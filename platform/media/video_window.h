// The preview graph's windows: the video window, a child of the owner's pane
// that shows the picture on show, and the hidden clock window whose timer
// moves playback on.
#pragma once

#include <functional>

#include "platform/gdi/pixel_surface.h"
#include "platform/ui/window.h"

namespace media {

class VideoWindow : public Window {
 public:
  // Shows the picture at the next paint.
  void Show(const PixelSurface& picture);
  // Mouse and keyboard messages go to this window too (none: kept here).
  void SetMessageDrain(HWND drain) { drain_ = drain; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();

  PixelSurface picture_;
  HWND drain_ = nullptr;
};

class ClockWindow : public Window {
 public:
  explicit ClockWindow(std::function<void()> tick) : tick_(std::move(tick)) {}
  // Ticks every `periodMs` while running; creates the window when needed.
  void Start(UINT periodMs);
  void Halt();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::function<void()> tick_;
};

}  // namespace media
