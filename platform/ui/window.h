// Windows: a handle per window, a C++ object that handles its messages, and
// the calls the program makes on windows. A window is shown through a Qt
// widget; its messages come from Qt's events, from SendMessage (at once) and
// from PostMessage (through Qt's queue, so every loop that runs Qt's events,
// nested modal loops and PumpMessages included, delivers them).
//
// The object and the window have separate lives, as in the classic class
// libraries: an object is made first and then creates or binds (subclasses) a
// window; DestroyWindow ends the window and leaves the object.
#pragma once

#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/pixel_surface.h"
#include "platform/ui/message_map.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_styles.h"

class QWidget;
struct WindowRecord;

// What a window is; the kind chooses its Qt widget and its default procedure.
enum class WindowKind {
  Plain,       // a child or pop-up window that paints itself
  Dialog,      // a dialog built from a template
  Button,      // push, default push, check, radio, owner-drawn, group box
  Static,      // text, frame or pane
  Edit,
  ComboBox,
  Slider,
  ProgressBar,
  ListView,
};

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND GetSafeHwnd() const { return m_hWnd; }
  static Window* FromHandle(HWND hwnd);

  // Creation of a child (or, without a parent, a pop-up) window.
  BOOL Create(WindowKind kind, const std::string& text, DWORD style, const RECT& rect,
              Window* parent, int id);
  // Binds this object to an existing window (a control of a template).
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(int id, Window* parent);
  HWND UnsubclassWindow();
  virtual BOOL DestroyWindow();

  // Messages.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Default handling of the message being handled now.
  LRESULT Default();
  virtual BOOL PreTranslateMessage(MSG* msg);
  // A notification sent to the parent is first offered here, as the
  // reflected message; true when this control consumed it.
  virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Text, ids, family.
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  int GetDlgCtrlID() const;
  Window* GetDlgItem(int id) const;
  Window* GetParent() const;
  Window* GetTopLevelParent() const;
  DWORD GetStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add);

  // State.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  Window* SetFocus();
  static Window* GetFocus();

  // Geometry: client coordinates start at the client area's top-left corner;
  // window rectangles are in screen coordinates.
  void GetClientRect(RECT* rect) const;
  void GetWindowRect(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ScreenToClient(RECT* rect) const;
  void ClientToScreen(POINT* point) const;
  void ClientToScreen(RECT* rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
  void CenterWindow();

  // Painting: the window's own pixel surface, shown once something painted it.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  void UpdateWindow();
  PixelSurface& Surface();

  // Timers: WM_TIMER with the id as wParam, every period milliseconds.
  UINT_PTR SetTimer(UINT_PTR id, UINT periodMs);
  BOOL KillTimer(UINT_PTR id);

  // The next (or previous) control of the dialog that takes the focus with
  // Tab, after the given one; wraps around; null when there is none.
  Window* GetNextDlgTabItem(Window* control, BOOL previous = FALSE) const;
  BOOL IsIconic() const;
  // The icon of a top-level window (its title bar and task bar).
  HICON SetIcon(HICON icon, BOOL big);

  // The window's extra system-menu entries: WM_SYSCOMMAND with the id.
  void AppendSystemMenuItem(UINT id, const std::string& text);

  // The Qt widget that shows the window (for grabbing and tests).
  QWidget* Widget() const;

 protected:
  virtual const MessageMap* GetMessageMap() const;
  // Runs when a window is bound to this object, before its first message.
  virtual void PreSubclassWindow() {}
  // Runs after the window is gone; objects the layer made for template
  // controls delete themselves here.
  virtual void PostNcDestroy() {}

 public:
  HWND m_hWnd = nullptr;
};

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;

// The handle-level calls.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message; it reaches the window through the next loop that runs
// Qt's events. Safe from any thread. FALSE for a null handle.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL IsWindow(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
HWND GetParent(HWND hwnd);

// Mouse capture: every mouse message goes to the capturing window.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Asks for one WM_MOUSELEAVE when the mouse leaves the window.
struct TRACKMOUSEEVENT {
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* request);

BOOL GetCursorPos(POINT* point);
HWND WindowFromPoint(POINT point);
// The position of the message being handled now, in screen coordinates.
DWORD GetMessagePos();

// Called with every dialog made from a template, after its controls exist
// and before it initialises (the skin gives dialogs its look here).
using DialogCreatedHook = void (*)(HWND);
DialogCreatedHook SetDialogCreatedHook(DialogCreatedHook hook);

// The application's main window (the one the progress and loading windows
// disable and name as their owner).
void SetMainWindow(Window* window);
Window* GetMainWindow();
