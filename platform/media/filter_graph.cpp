/*
 * Ties playback to the window system: a timer drives Advance while the graph runs, pictures go to
 * a child video window, and events are posted to a window of the caller's choice. The window
 * exists only between put_Owner calls, so style, visibility, position and message drain are kept
 * in members and applied when it is made. The video window calls answer E_NOINTERFACE when there
 * is no video.
 */
#include "platform/media/filter_graph.h"

namespace {

// Often enough for every picture of 50-frame video and for the sound queue.
constexpr UINT kClockPeriodMs = 10;

}  // namespace

FilterGraph::FilterGraph() : clock_([this] { Advance(); }) {
  SetVideoSink([this](const PixelSurface& picture) {
    if (video_) video_->Show(picture);
  });
  SetStateSink([this](OAFilterState state) { OnStateChange(state); });
}

FilterGraph::~FilterGraph() {
  // The state sink goes first, so that a later state change cannot reach the clock.
  SetStateSink(nullptr);
  clock_.DestroyWindow();
  if (video_) video_->DestroyWindow();
}

void FilterGraph::OnStateChange(OAFilterState state) {
  if (state == State_Running)
    clock_.Start(kClockPeriodMs);
  else
    clock_.Halt();
}

HRESULT FilterGraph::SetNotifyWindow(HWND window, LONG message, LONG_PTR instance) {
  if (!window) {
    SetEventSink(nullptr);
    return S_OK;
  }
  // The values are captured by copy. The message carries only `instance`, as its LPARAM, and
  // nothing about the event.
  SetEventSink([window, message, instance] {
    ::PostMessage(window, static_cast<UINT>(message), 0, static_cast<LPARAM>(instance));
  });
  return S_OK;
}

HRESULT FilterGraph::put_Owner(HWND owner) {
  if (!HasVideo()) return E_NOINTERFACE;
  // The old window goes in every case, so a null or invalid owner leaves no video window.
  if (video_) video_->DestroyWindow();
  video_.reset();
  if (!owner) return S_OK;
  Window* parent = Window::FromHandle(owner);
  if (!parent) return E_INVALIDARG;
  auto window = std::make_unique<media::VideoWindow>();
  if (!window->Create(WindowKind::Plain, "", (style_ | WS_CHILD) | (visible_ ? WS_VISIBLE : 0), position_, parent, 0))
    return E_FAIL;
  window->SetMessageDrain(drain_);
  video_ = std::move(window);
  PlaceVideo();
  return S_OK;
}

HRESULT FilterGraph::put_WindowStyle(LONG style) {
  if (!HasVideo()) return E_NOINTERFACE;
  style_ = static_cast<DWORD>(style);
  // The whole style is replaced, so WS_CHILD and the visible state must be put back.
  if (video_) video_->ModifyStyle(~0u, style_ | WS_CHILD | (visible_ ? WS_VISIBLE : 0));
  return S_OK;
}

HRESULT FilterGraph::put_Visible(LONG visible) {
  if (!HasVideo()) return E_NOINTERFACE;
  visible_ = visible != OAFALSE;
  if (video_) video_->ShowWindow(visible_ ? SW_SHOWNA : SW_HIDE);
  return S_OK;
}

HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (!HasVideo()) return E_NOINTERFACE;
  if (width < 0 || height < 0) return E_INVALIDARG;
  position_ = RECT{left, top, left + width, top + height};
  PlaceVideo();
  return S_OK;
}

void FilterGraph::PlaceVideo() {
  if (video_) video_->MoveWindow(position_);
  // The size is passed on even without a window.
  SetVideoSize(position_.right - position_.left, position_.bottom - position_.top);
}

HRESULT FilterGraph::put_MessageDrain(HWND drain) {
  if (!HasVideo()) return E_NOINTERFACE;
  drain_ = drain;
  if (video_) video_->SetMessageDrain(drain);
  return S_OK;
}

HRESULT FilterGraph::SetWindowForeground(LONG) {
  if (!HasVideo()) return E_NOINTERFACE;
  return S_OK;
}
