/*
 * Translates the Qt events of a window's widget into window messages and tells Qt, through the
 * filter's result, whether it may still handle the event. Notices such as focus, size and
 * activation go straight to SendMessage, while mouse input and ordinary keys go through
 * DeliverInput, which lets the window and its parents take them first. State lives in the
 * WindowRecord found by handle; a handler can destroy its window, so code that goes on after a
 * message must look the handle up again.
 */
#include "platform/ui/window_bridge.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "platform/ui/window_record.h"

namespace {

// Qt's buttons() leaves out a button that was just released, so WM_LBUTTONUP arrives without
// MK_LBUTTON.
WPARAM KeyState(const QMouseEvent& e) {
  WPARAM state = 0;
  if (e.buttons() & Qt::LeftButton) state |= MK_LBUTTON;
  if (e.buttons() & Qt::RightButton) state |= MK_RBUTTON;
  if (e.modifiers() & Qt::ShiftModifier) state |= MK_SHIFT;
  if (e.modifiers() & Qt::ControlModifier) state |= MK_CONTROL;
  return state;
}

// Only the left button has a double-click message here; the second press of a right double click
// arrives as another WM_RBUTTONDOWN.
UINT MouseMessage(const QMouseEvent& e) {
  const bool left = e.button() == Qt::LeftButton;
  switch (e.type()) {
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : WM_RBUTTONUP;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : WM_RBUTTONDOWN;
    default: return WM_MOUSEMOVE;
  }
}

struct KeyCode {
  int qt;
  WPARAM vk;
};

constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_F1, VK_F1},
};

// The virtual-key code of a Qt key; letters and digits are their characters.
WPARAM VirtualKey(int key) {
  for (const KeyCode& k : kKeyCodes) {
    if (k.qt == key) return k.vk;
  }
  // Qt numbers these keys by their ASCII codes, so Key_A (0x41) passes through as 0x41. Keys
  // outside the table and these two ranges give 0.
  const bool character = (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z);
  return character ? static_cast<WPARAM>(key) : 0;
}

// Climbs until a window without WS_CHILD; null when a parent handle on the way has no record.
WindowRecord* TopLevelOf(WindowRecord* r) {
  while (r && (r->style & WS_CHILD)) r = WindowRecord::Find(r->parent);
  return r;
}

// The id that Enter activates: the focused push button, else the dialog's
// default push button, else IDOK.
int EnterCommand(WindowRecord& dialog, WindowRecord* focus) {
  // Owner-drawn buttons count as push buttons; check and radio buttons do not, so Enter on them
  // falls through to the default button.
  auto isPush = [](const WindowRecord* r) {
    const DWORD type = r->style & BS_TYPEMASK;
    return r->kind == WindowKind::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW);
  };
  // The key may have reached the dialog itself, in which case focus and dialog are the same record
  // and there is no focused control to ask.
  if (focus && focus != &dialog && isPush(focus)) return focus->id;
  for (WindowRecord* child : WindowRecord::Children(dialog.handle)) {
    if (child->kind == WindowKind::Button && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return child->id;
  }
  return IDOK;
}

// F1 everywhere, and Escape and Enter inside a dialog, become WM_HELP or WM_COMMAND here and
// return before DeliverInput, so PreTranslateMessage never sees them.
bool HandleKey(WindowRecord& r, QKeyEvent& e, POINT screen) {
  WindowRecord* top = TopLevelOf(&r);
  if (e.key() == Qt::Key_F1) {
    SendMessage(r.handle, WM_HELP, 0, 0);
    return true;
  }
  if (top && top->kind == WindowKind::Dialog) {
    if (e.key() == Qt::Key_Escape) {
      SendMessage(top->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return true;
    }
    if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) {
      SendMessage(top->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(EnterCommand(*top, &r)), BN_CLICKED), 0);
      return true;
    }
  }
  return DeliverInput(r.handle, WM_KEYDOWN, VirtualKey(e.key()), 0, screen);
}

// Each action carries its command id as data, and the chosen id is sent as WM_SYSCOMMAND;
// dismissing the menu sends nothing.
void ShowSystemMenu(WindowRecord& r, const QPoint& at) {
  QMenu menu;
  for (const auto& [id, text] : r.systemMenu) {
    QAction* action = menu.addAction(QString::fromStdString(text));
    action->setData(id);
  }
  menu.addSeparator();
  menu.addAction(QStringLiteral("Close"))->setData(static_cast<uint>(SC_CLOSE));
  // Copied because exec runs a nested event loop, in which the window and its record can go away.
  HWND h = r.handle;
  if (QAction* chosen = menu.exec(at)) SendMessage(h, WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}

// Lets the window paint into its surface, then copies that to the widget. False, when the window
// is gone or has no surface to show, leaves the painting to Qt.
bool HandlePaint(WindowRecord& r, QWidget* target) {
  SendMessage(r.handle, WM_PAINT, 0, 0);
  WindowRecord* still = WindowRecord::Find(r.handle);
  if (!still || !still->surfaceShown) return false;
  PixelSurface& s = still->SizedSurface();
  // The image wraps the surface's memory without copying it, so the surface must stay unchanged
  // until the drawing is done; a row is width * 4 bytes.
  QImage image(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height,
               s.width * 4, QImage::Format_RGB32);
  QPainter painter(target);
  painter.drawImage(0, 0, image);
  return true;
}

// Input that a disabled window (or one inside a disabled window) never gets:
// Qt would drop it after the filters, so the filter drops it first.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    // Counting Close as input keeps a disabled window, such as the owner behind a modal dialog,
    // from getting WM_CLOSE.
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screenPoint) {
  MSG msg{hwnd, message, wParam, lParam, screenPoint};
  // Goes from the window up to and including its first non-child ancestor, finding each record
  // afresh because a PreTranslateMessage call may destroy windows.
  for (HWND h = hwnd; h;) {
    WindowRecord* r = WindowRecord::Find(h);
    if (!r) break;
    if (r->object->PreTranslateMessage(&msg)) return true;
    if (!(r->style & WS_CHILD)) break;
    h = r->parent;
  }
  CurrentMessage context;
  context.hwnd = msg.hwnd;
  context.message = msg.message;
  context.wParam = msg.wParam;
  context.lParam = msg.lParam;
  context.fromQt = true;
  context.screenPoint = screenPoint;
  PushCurrentMessage(context);
  // Sends from msg, not from the arguments, so changes made by PreTranslateMessage take effect.
  SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  // Must be read before the pop, which removes the entry that holds the answer.
  const bool wantsQt = InnermostMessage()->wantsQt;
  PopCurrentMessage();
  return !wantsQt;
}

bool WindowBridge::eventFilter(QObject* watched, QEvent* event) {
  WindowRecord* r = WindowRecord::Find(hwnd_);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!r || !widget) return false;
  // Qt reports a widget as disabled when any ancestor within its window is, so this covers
  // children of a disabled window too.
  if (IsUserInput(event->type()) && !widget->isEnabled()) {
    event->ignore();
    return true;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto& e = static_cast<QMouseEvent&>(*event);
      const QPoint global = e.globalPosition().toPoint();
      // With capture the message goes to the capturing window, and the position is converted to
      // that window's client coordinates.
      HWND target = GetCapture() ? GetCapture() : hwnd_;
      WindowRecord* t = WindowRecord::Find(target);
      const QPoint local = t->ClientWidget()->mapFromGlobal(global);
      const POINT screen{global.x(), global.y()};
      const UINT message = MouseMessage(e);
      if (message == WM_MOUSEMOVE && !GetCapture()) {
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // The WM_SETCURSOR handler may have destroyed the window, leaving nothing to deliver the
        // move to.
        if (!IsWindow(target)) return true;
      }
      // Under capture a coordinate can be negative: -5 is packed as 0xFFFB, and reading that word
      // as a signed short gives -5 back.
      return DeliverInput(target, message, KeyState(e),
                          MAKELPARAM(static_cast<WORD>(local.x()), static_cast<WORD>(local.y())), screen);
    }
    case QEvent::Leave:
      if (r->trackLeave) {
        // Cleared before the send, so a handler that asks for tracking again keeps its new
        // request.
        r->trackLeave = false;
        SendMessage(hwnd_, WM_MOUSELEAVE, 0, 0);
      }
      return false;
    case QEvent::FocusIn:
      SendMessage(hwnd_, WM_SETFOCUS, 0, 0);
      return false;
    case QEvent::FocusOut:
      SendMessage(hwnd_, WM_KILLFOCUS, 0, 0);
      return false;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      if (!(r->style & WS_CHILD) && watched == r->widget)
        SendMessage(hwnd_, WM_ACTIVATE, event->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
      return false;
    case QEvent::Resize:
      // Qt sends this event after changing the geometry, so width() and height() are already the
      // new size. Resizes of an inner client widget are passed over.
      if (watched == r->widget)
        SendMessage(hwnd_, WM_SIZE, 0,
                    MAKELPARAM(static_cast<WORD>(widget->width()), static_cast<WORD>(widget->height())));
      return false;
    case QEvent::Paint:
      return watched == r->ClientWidget() && HandlePaint(*r, widget);
    case QEvent::Close:
      // Ignoring the event keeps the widget open; whether the window closes is up to the WM_CLOSE
      // handler.
      event->ignore();
      SendMessage(hwnd_, WM_CLOSE, 0, 0);
      return true;
    case QEvent::KeyPress: {
      // A key event has no mouse position, so the cursor's present one is used.
      const QPoint p = QCursor::pos();
      return HandleKey(*r, static_cast<QKeyEvent&>(*event), {p.x(), p.y()});
    }
    case QEvent::ContextMenu:
      if (!(r->style & WS_CHILD) && !r->systemMenu.empty()) {
        ShowSystemMenu(*r, static_cast<QContextMenuEvent&>(*event).globalPos());
        return true;
      }
      return false;
    default:
      return false;
  }
}
