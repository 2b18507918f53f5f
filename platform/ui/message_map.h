// Message maps: a table per window class that routes messages to member
// handlers, commands and notifications by control id and code. Each map
// names its base class's map, and lookup walks from the most derived one.
//
//   const MessageMap* GetMessageMap() const override {
//     static const MessageMap map(Dialog::GetMessageMap(), {
//         OnCommand(1016, &CMainDlg::OnBtnAbout),
//         OnNotify(NM_CUSTOMDRAW, 1001, &CMainDlg::OnCustomdrawList),
//         OnMessage(WM_CLOSE, &CMainDlg::OnCloseMessage)});
//     return &map;
//   }
#pragma once

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "platform/ui/messages.h"

class Window;

struct MessageEntry {
  UINT message = 0;
  UINT code = 0;  // notification code of WM_COMMAND and WM_NOTIFY entries
  int id = 0;     // control id of WM_COMMAND and WM_NOTIFY entries
  // Runs the handler; false when the handler declines (the reflected _EX form).
  std::function<bool(Window&, WPARAM, LPARAM, LRESULT&)> call;
};

class MessageMap {
 public:
  MessageMap(const MessageMap* base, std::initializer_list<MessageEntry> entries)
      : base_(base), entries_(entries) {}

  // Runs the first matching entry of this map or of its bases; false when
  // none matched or the handler declined.
  bool Dispatch(Window& window, UINT message, WPARAM wParam, LPARAM lParam,
                LRESULT& result) const;

 private:
  const MessageMap* base_;
  std::vector<MessageEntry> entries_;
};

namespace message_map_detail {

template <class T>
T& As(Window& w) {
  return static_cast<T&>(w);
}

// Runs a handler that returns void (always handled) or BOOL/bool (handled
// when true).
template <class F>
bool Handled(F&& f) {
  using R = decltype(f());
  if constexpr (std::is_void_v<R>) {
    f();
    return true;
  } else {
    return f() != 0;
  }
}

}  // namespace message_map_detail

// A notification code of WM_COMMAND from control id (BN_CLICKED,
// CBN_SELCHANGE, EN_CHANGE, ...).
template <class T, class R>
MessageEntry OnControl(UINT code, int id, R (T::*fn)()) {
  return {WM_COMMAND, code, id, [fn](Window& w, WPARAM, LPARAM, LRESULT& r) {
            r = 0;
            return message_map_detail::Handled([&] { return (message_map_detail::As<T>(w).*fn)(); });
          }};
}

// A button click or menu command with that id.
template <class T, class R>
MessageEntry OnCommand(int id, R (T::*fn)()) {
  return OnControl(BN_CLICKED, id, fn);
}

// A WM_NOTIFY code from control id; the handler gets the header and the result.
template <class T>
MessageEntry OnNotify(UINT code, int id, void (T::*fn)(NMHDR*, LRESULT*)) {
  return {WM_NOTIFY, code, id, [fn](Window& w, WPARAM, LPARAM lp, LRESULT& r) {
            r = 0;
            (message_map_detail::As<T>(w).*fn)(reinterpret_cast<NMHDR*>(lp), &r);
            return true;
          }};
}

// Any message, handled with its raw parameters.
template <class T>
MessageEntry OnMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
  return {message, 0, 0, [fn](Window& w, WPARAM wp, LPARAM lp, LRESULT& r) {
            r = (message_map_detail::As<T>(w).*fn)(wp, lp);
            return true;
          }};
}

// A WM_COMMAND notification reflected back to the control that sent it. A
// handler returning BOOL lets the parent see the notification too when it
// returns FALSE.
template <class T, class R>
MessageEntry OnReflectedCommand(UINT code, R (T::*fn)()) {
  return {WM_REFLECT_BASE + WM_COMMAND, code, 0, [fn](Window& w, WPARAM, LPARAM, LRESULT& r) {
            r = 0;
            return message_map_detail::Handled([&] { return (message_map_detail::As<T>(w).*fn)(); });
          }};
}

// A WM_NOTIFY code reflected back to the control that sent it.
template <class T>
MessageEntry OnReflectedNotify(UINT code, void (T::*fn)(NMHDR*, LRESULT*)) {
  return {WM_REFLECT_BASE + WM_NOTIFY, code, 0, [fn](Window& w, WPARAM, LPARAM lp, LRESULT& r) {
            r = 0;
            (message_map_detail::As<T>(w).*fn)(reinterpret_cast<NMHDR*>(lp), &r);
            return true;
          }};
}

// Any other reflected message (WM_DRAWITEM, WM_CTLCOLORSTATIC, WM_HSCROLL).
template <class T>
MessageEntry OnReflectedMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
  return OnMessage(WM_REFLECT_BASE + message, fn);
}
