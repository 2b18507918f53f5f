// The layer's own record of one window: what the handle stands for. Only the
// window layer's sources include this header.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

class QIcon;
class QObject;
class QTimer;
class QWidget;

struct WindowRecord {
  using ClassProc = LRESULT (*)(WindowRecord&, UINT, WPARAM, LPARAM);

  HWND handle = nullptr;
  WindowKind kind = WindowKind::Plain;
  DWORD style = 0;
  int id = 0;
  HWND parent = nullptr;    // parent of a child, owner of a top-level window
  QWidget* widget = nullptr;
  QWidget* client = nullptr;  // the client area's widget when it is not the widget itself
  QObject* bridge = nullptr;  // translates the widget's Qt events
  ClassProc classProc = nullptr;
  Window* object = nullptr;           // the object that handles the messages
  std::unique_ptr<Window> ownObject;  // the layer's object when nobody bound one
  std::map<UINT_PTR, QTimer*> timers;
  PixelSurface surface;
  bool surfaceShown = false;  // the surface, not Qt's painting, shows the window
  bool drawnThroughDC = false;  // GetDC's drawing stands until the next erasing invalidation
  bool eraseOnPaint = true;   // the next paint first erases the surface
  bool trackLeave = false;
  std::vector<std::pair<UINT, std::string>> systemMenu;
  std::string text;  // the window text of kinds whose widget has none
  HFONT font = nullptr;  // WM_SETFONT's font; the caller keeps it alive
  HICON bigIcon = nullptr;    // the caller keeps the icons alive
  HICON smallIcon = nullptr;

  static WindowRecord* Find(HWND hwnd);
  // The child windows of a window, in creation order (the tab order).
  static std::vector<WindowRecord*> Children(HWND parent);
  // Every window, in creation order.
  static std::vector<WindowRecord*> All();
  // Makes a record with a fresh handle and the layer's own object.
  static WindowRecord& Make(WindowKind kind, DWORD style, int id, HWND parent);
  // Binds the object as the handler, or the layer's own one when null.
  void Bind(Window* handler);
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  QWidget* ClientWidget() const { return client ? client : widget; }
  // The surface at the client area's present size; a new one starts in the
  // face colour behind the window.
  PixelSurface& SizedSurface();
  // Whether the surface shows the window. A shown surface covers the whole
  // client area, so Qt need not paint what lies beneath it.
  void ShowSurface(bool shown);
};

// The message being handled now, innermost first.
struct CurrentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool fromQt = false;      // translated from a Qt event
  bool wantsQt = false;     // default handling asked for: Qt handles the event
  POINT screenPoint;
};
CurrentMessage* InnermostMessage();
void PushCurrentMessage(const CurrentMessage& message);
void PopCurrentMessage();

// The icon as Qt shows it; empty for none.
QIcon QtIconOf(HICON icon);

// Creates the widget of a record of the given kind under the parent widget
// (none for a top-level window) and wires its signals to messages.
void CreateWidget(WindowRecord& record, QWidget* parentWidget, const std::string& text,
                  const RECT& rect);
// The default procedures of the kinds.
LRESULT CommonProc(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogProc(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);
WindowRecord::ClassProc ClassProcOf(WindowKind kind);
// Sends a WM_COMMAND notification of a control to its parent.
void NotifyParent(WindowRecord& control, UINT code);
// The face colour behind a window: its parent's, as the look in use sets it
// (its own for a top-level window).
std::uint32_t FaceColour(const WindowRecord& record);
// The window that a message box or picker belongs to: the newest visible,
// enabled top-level window of the program; null when there is none.
QWidget* InnermostEnabledWindow();
// Keeps an owned top-level window above its owner (transient for it).
void KeepAboveOwner(WindowRecord& record);
// Deletes a widget now, or after the events being handled when one of them
// may still use it.
void DisposeWidget(QWidget* widget);
