// The preview graph with its window: the playback graph of
// media::PlaybackGraph, shown in a video window inside the owner's pane,
// moved on by a timer of the window layer, and telling the owner of its
// events with a posted message of the owner's choice.
#pragma once

#include <memory>

#include "platform/media/playback_graph.h"
#include "platform/media/video_window.h"

constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

class FilterGraph : public media::PlaybackGraph {
 public:
  FilterGraph();
  ~FilterGraph() override;

  // The event notice: `message` is posted to `window` with wParam 0 and
  // lParam `instance` for every event queued; a null window posts nothing.
  HRESULT SetNotifyWindow(HWND window, LONG message, LONG_PTR instance);

  // The video window. Without a video stream to show they return
  // E_NOINTERFACE, as the graph then has no video window.
  HRESULT put_Owner(HWND owner);
  HRESULT put_WindowStyle(LONG style);
  HRESULT put_Visible(LONG visible);
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height);
  HRESULT put_MessageDrain(HWND drain);
  HRESULT SetWindowForeground(LONG focus);

  // The video window's handle; null before an owner is set.
  HWND VideoWindowHandle() const { return video_ ? video_->GetSafeHwnd() : nullptr; }

 private:
  void OnStateChange(OAFilterState state);
  void PlaceVideo();

  std::unique_ptr<media::VideoWindow> video_;
  media::ClockWindow clock_;
  DWORD style_ = WS_CHILD;
  bool visible_ = false;
  RECT position_{};
  HWND drain_ = nullptr;
};
