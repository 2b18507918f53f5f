/*
 * Provides handle-based windows and their messages on top of Qt widgets. A registry maps each
 * handle to a WindowRecord, which holds the widget, the style and the Window object that handles
 * messages. SendMessage finds the record, pushes the message on a stack and calls the object's
 * WindowProc; that tries the child a notification came from, then the message map, and last
 * DefWindowProc with the record's classProc. The stack lets Default() repeat the running message
 * and reports to the entry made for a Qt event whether default handling was reached.
 */
#include "platform/ui/window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/sys_colors.h"
#include "platform/ui/cancel_mode.h"
#include "platform/ui/cursors.h"
#include "platform/ui/paint.h"
#include "platform/ui/posted_message.h"
#include "platform/ui/window_record.h"

namespace {

// The map has no useful order, so callers that need one sort by handle.
std::unordered_map<HWND, std::unique_ptr<WindowRecord>>& Records() {
  static std::unordered_map<HWND, std::unique_ptr<WindowRecord>> records;
  return records;
}

// The last entry is the message being handled now; those before it are the outer sends that led to
// it.
std::vector<CurrentMessage>& MessageStack() {
  static std::vector<CurrentMessage> stack;
  return stack;
}

// May still name a window that is gone, so users look it up before they rely on it.
HWND g_capture = nullptr;

// Qt's offscreen platform has no pointer to grab; the layer routes the
// mouse to the capturing window itself.
bool CanGrabMouse() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }
Window* g_mainWindow = nullptr;

// Handles count up by 16 from 16, so none is null and a smaller handle means an older window.
// Sorting by handle relies on this. As handles are not given out again, a stale one finds nothing
// instead of some newer window.
HWND NextHandle() {
  static std::uintptr_t next = 0;
  next += 16;
  return reinterpret_cast<HWND>(next);
}

QWidget* WidgetOf(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  return r ? r->widget : nullptr;
}

QWidget* ClientOf(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  return r ? r->ClientWidget() : nullptr;
}

// The records whose parent chain leads to the given one, deepest last.
std::vector<HWND> Descendants(HWND root) {
  std::vector<HWND> found{root};
  // The list grows while it is walked, level by level: root 16 with child 32, which has child 48,
  // gives 16, 32, 48. Owned popups have a parent handle too but lack WS_CHILD, so they stay out.
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (auto& [h, r] : Records()) {
      if (r->parent == found[i] && (r->style & WS_CHILD)) found.push_back(h);
    }
  }
  return found;
}

// The control a notification to its parent comes from.
HWND NotifyingChild(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // For these messages lParam is the control's handle. It is null for a command from a menu,
      // which then is not reflected.
      return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
      return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM:
      return lParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    default:
      return nullptr;
  }
}

// Offers a child's notification to the child itself first.
bool ReflectToChild(HWND self, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  HWND child = NotifyingChild(message, wParam, lParam);
  WindowRecord* r = WindowRecord::Find(child);
  // Reflection is for direct children. A message that names the window itself must take the normal
  // route.
  if (!r || child == self || r->parent != self) return false;
  return r->object->OnChildNotify(message, wParam, lParam, result);
}

}  // namespace

// --- records -----------------------------------------------------------------

WindowRecord* WindowRecord::Find(HWND hwnd) {
  auto it = Records().find(hwnd);
  return it == Records().end() ? nullptr : it->second.get();
}

WindowRecord& WindowRecord::Make(WindowKind kind, DWORD style, int id, HWND parent) {
  auto record = std::make_unique<WindowRecord>();
  record->handle = NextHandle();
  record->kind = kind;
  record->style = style;
  record->id = id;
  record->parent = parent;
  record->classProc = ClassProcOf(kind);
  // The record lives on the heap, so this reference outlasts the move into the map and later
  // rehashing.
  WindowRecord& r = *record;
  Records().emplace(r.handle, std::move(record));
  // Gives the record a plain Window of its own, so that object is set even before a real handler
  // is bound. The handle must be in place by now, since Bind copies it.
  r.Bind(nullptr);
  return r;
}

void WindowRecord::Bind(Window* handler) {
  // The old handler must lose its handle before ownObject is replaced below. Otherwise the
  // destructor of the old fallback object would see a handle and destroy the window that is being
  // rebound.
  if (object) object->m_hWnd = nullptr;
  if (handler) {
    object = handler;
    ownObject.reset();
  } else {
    ownObject = std::make_unique<Window>();
    object = ownObject.get();
  }
  object->m_hWnd = handle;
}

LRESULT WindowRecord::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(handle, message, wParam, lParam);
}

// At least 1 by 1, even without a client widget. A change of size drops what was drawn before.
PixelSurface& WindowRecord::SizedSurface() {
  QWidget* area = ClientWidget();
  const int w = std::max(area ? area->width() : 0, 1);
  const int h = std::max(area ? area->height() : 0, 1);
  if (surface.width != w || surface.height != h) {
    // A window of a new size is painted anew, its background first.
    surface = PixelSurface(w, h, FaceColour(*this));
    eraseOnPaint = true;
  }
  return surface;
}

void WindowRecord::ShowSurface(bool shown) {
  surfaceShown = shown;
  // The attribute tells Qt that painting covers the whole area, so Qt does not fill the background
  // first. That holds only while the surface is what gets painted.
  if (QWidget* area = ClientWidget()) area->setAttribute(Qt::WA_OpaquePaintEvent, shown);
}

std::uint32_t FaceColour(const WindowRecord& r) {
  // A child takes the colour of the widget it lies on, a top-level window its own. The alpha byte
  // is forced to full.
  const QWidget* behind = r.widget->parentWidget() ? r.widget->parentWidget() : r.widget;
  return behind->palette().color(QPalette::Window).rgb() | 0xFF000000u;
}

QWidget* InnermostEnabledWindow() {
  WindowRecord* innermost = nullptr;
  for (auto& [h, r] : Records()) {
    if ((r->style & WS_CHILD) || !r->widget->isVisible() || !r->widget->isEnabled()) continue;
    // The highest handle is the window created last. With 16 and 64 both visible and enabled the
    // result is 64; if 64 is disabled it is 16.
    if (!innermost || r->handle > innermost->handle) innermost = r.get();
  }
  return innermost ? innermost->widget : nullptr;
}

void KeepAboveOwner(WindowRecord& r) {
  WindowRecord* owner = WindowRecord::Find(r.parent);
  if (!owner || (r.style & WS_CHILD)) return;
  QWidget* ownerWindow = owner->widget->window();
  // winId() makes Qt create the native window. Without it windowHandle() may be null and there
  // would be nothing to link.
  ownerWindow->winId();
  r.widget->winId();
  if (QWindow* handle = r.widget->windowHandle()) handle->setTransientParent(ownerWindow->windowHandle());
}

std::vector<WindowRecord*> WindowRecord::Children(HWND parent) {
  std::vector<WindowRecord*> children;
  for (auto& [h, r] : Records()) {
    if (r->parent == parent && (r->style & WS_CHILD)) children.push_back(r.get());
  }
  // Creation order, on which GetDlgItem and the tab order depend.
  std::sort(children.begin(), children.end(),
            [](const WindowRecord* a, const WindowRecord* b) { return a->handle < b->handle; });
  return children;
}

std::vector<WindowRecord*> WindowRecord::All() {
  std::vector<WindowRecord*> all;
  for (auto& [h, r] : Records()) all.push_back(r.get());
  // A child's parent has to exist before it, so this order puts parents ahead of their children.
  std::sort(all.begin(), all.end(),
            [](const WindowRecord* a, const WindowRecord* b) { return a->handle < b->handle; });
  return all;
}

void PushCurrentMessage(const CurrentMessage& message) { MessageStack().push_back(message); }
// Must match an earlier push; popping an empty stack is undefined.
void PopCurrentMessage() { MessageStack().pop_back(); }

// The pointer is good until the next push, which may move the stack's storage. Code that sends in
// between has to ask again.
CurrentMessage* InnermostMessage() {
  auto& stack = MessageStack();
  return stack.empty() ? nullptr : &stack.back();
}

// --- handle-level calls -------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  // A handle without a window gives 0, which a caller cannot tell from a handler that returned 0.
  if (!r) return 0;
  CurrentMessage current;
  current.hwnd = hwnd;
  current.message = message;
  current.wParam = wParam;
  current.lParam = lParam;
  const QPoint p = QCursor::pos();
  current.screenPoint = {p.x(), p.y()};
  // If the entry below was made for a Qt event with this same window and message, this send is its
  // delivery: it takes over the event's position instead of the cursor's present one.
  if (CurrentMessage* outer = InnermostMessage();
      outer && outer->fromQt && outer->hwnd == hwnd && outer->message == message) {
    current.fromQt = true;
    current.screenPoint = outer->screenPoint;
  }
  MessageStack().push_back(current);
  const LRESULT result = r->object->WindowProc(message, wParam, lParam);
  // Read before the pop, and without touching r, since the handler may have destroyed the window
  // and its record.
  const bool wantsQt = MessageStack().back().wantsQt;
  MessageStack().pop_back();
  // Passes the mark down to the Qt event's entry, where the code that pushed it can read it.
  if (wantsQt) {
    if (CurrentMessage* outer = InnermostMessage();
        outer && outer->fromQt && outer->hwnd == hwnd && outer->message == message)
      outer->wantsQt = true;
  }
  return result;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only null is refused here; a handle without a window still gets TRUE.
  if (!hwnd) return FALSE;
  PostWindowMessage(hwnd, message, wParam, lParam);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return WindowRecord::Find(hwnd) != nullptr; }

HWND GetDlgItem(HWND dialog, int id) {
  // Looks at direct children only. If two share an id, the older one is found.
  for (WindowRecord* r : WindowRecord::Children(dialog)) {
    if (r->id == id) return r->handle;
  }
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  return r ? r->parent : nullptr;
}

HWND SetCapture(HWND hwnd) {
  HWND previous = g_capture;
  // The old grab is given up before the new one is taken. A previous window that is gone has no
  // widget and needs no release.
  if (QWidget* old = WidgetOf(previous); old && CanGrabMouse()) old->releaseMouse();
  g_capture = hwnd;
  if (QWidget* w = WidgetOf(hwnd); w && CanGrabMouse()) w->grabMouse();
  return previous;
}

BOOL ReleaseCapture() {
  if (QWidget* w = WidgetOf(g_capture); w && CanGrabMouse()) w->releaseMouse();
  g_capture = nullptr;
  return TRUE;
}

// A capture left on a destroyed window is reported as none.
HWND GetCapture() { return IsWindow(g_capture) ? g_capture : nullptr; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* request) {
  WindowRecord* r = request ? WindowRecord::Find(request->hwndTrack) : nullptr;
  if (!r) return FALSE;
  // Only leave tracking is kept: TME_LEAVE asks for it, and TME_LEAVE with TME_CANCEL withdraws
  // it. Other flags change nothing but still return TRUE.
  if (request->dwFlags & TME_LEAVE) r->trackLeave = !(request->dwFlags & TME_CANCEL);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  const QPoint p = QCursor::pos();
  *point = {p.x(), p.y()};
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  QWidget* w = QApplication::widgetAt(point.x, point.y);
  // The widget under the point may be an inner part without a record, so the search climbs to the
  // nearest ancestor that has one.
  for (; w; w = w->parentWidget()) {
    for (auto& [h, r] : Records()) {
      if (r->widget == w) return h;
    }
  }
  return nullptr;
}

DWORD GetMessagePos() {
  CurrentMessage* m = InnermostMessage();
  POINT p;
  if (m) {
    p = m->screenPoint;
  } else {
    GetCursorPos(&p);
  }
  // x is in the low word and y in the high one, 16 bits each. An x of -5 is stored as 0xFFFB, so
  // readers must take the halves as signed.
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

void SetMainWindow(Window* window) { g_mainWindow = window; }
Window* GetMainWindow() { return g_mainWindow; }

// --- the object side ----------------------------------------------------------

Window::~Window() {
  // The derived part of the object is already gone here, so WM_DESTROY and PostNcDestroy reach
  // this object's base versions. A class that overrides them has to call DestroyWindow before its
  // destructor ends.
  if (m_hWnd) DestroyWindow();
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

Window* Window::FromHandle(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  return r ? r->object : nullptr;
}

BOOL Window::Create(WindowKind kind, const std::string& text, DWORD style, const RECT& rect,
                    Window* parent, int id) {
  if (m_hWnd) return FALSE;
  // A window that is not a child belongs to a top-level window: given a button as parent, its
  // owner becomes the window the button sits in.
  Window* owner = parent && !(style & WS_CHILD) ? parent->GetTopLevelParent() : parent;
  HWND parentHandle = owner ? owner->m_hWnd : nullptr;
  if ((style & WS_CHILD) && !WindowRecord::Find(parentHandle)) return FALSE;
  WindowRecord& r = WindowRecord::Make(kind, style, id, parentHandle);
  // Bound before the widget is made, so messages sent during creation already reach this object.
  r.Bind(this);
  // An owned popup gets no Qt parent; its owner is kept in the record alone.
  QWidget* parentWidget = (style & WS_CHILD) ? WidgetOf(parentHandle) : nullptr;
  CreateWidget(r, parentWidget, text, rect);
  PreSubclassWindow();
  // A handler can veto the window by returning -1. Showing waits until after this, so what the
  // handler sets up is there at first sight.
  if (SendMessage(WM_CREATE) == -1) {
    DestroyWindow();
    return FALSE;
  }
  if (style & WS_VISIBLE) r.widget->show();
  return TRUE;
}

BOOL Window::SubclassWindow(HWND hwnd) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  // Only a window still served by its fallback object can be taken over, and only by an object
  // that has no window yet.
  if (!r || m_hWnd || r->object != r->ownObject.get()) return FALSE;
  r->Bind(this);
  PreSubclassWindow();
  return TRUE;
}

BOOL Window::SubclassDlgItem(int id, Window* parent) {
  return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, id));
}

HWND Window::UnsubclassWindow() {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return nullptr;
  // Saved first, because Bind clears the handle of the object it replaces. The window itself lives
  // on with a new fallback object.
  HWND h = m_hWnd;
  r->Bind(nullptr);
  m_hWnd = nullptr;
  return h;
}

BOOL Window::DestroyWindow() {
  if (!WindowRecord::Find(m_hWnd)) return FALSE;
  // Handles are collected instead of records, because a WM_DESTROY handler may destroy part of the
  // family. A later send to such a handle does nothing.
  const std::vector<HWND> family = Descendants(m_hWnd);
  // Parents hear first, while the widgets of the family still exist.
  for (HWND h : family) ::SendMessage(h, WM_DESTROY, 0, 0);
  // Has to come before the records leave the map, as ReleaseCapture finds the widget through them.
  if (std::find(family.begin(), family.end(), g_capture) != family.end()) ReleaseCapture();
  QWidget* widget = WidgetOf(m_hWnd);
  std::vector<std::unique_ptr<WindowRecord>> gone;
  // Children before parents. Extracting a record ends lookups by its handle, while its memory
  // lasts in gone until this method returns.
  for (auto it = family.rbegin(); it != family.rend(); ++it) {
    auto node = Records().extract(*it);
    if (node.empty()) continue;
    WindowRecord& r = *node.mapped();
    for (auto& [id, timer] : r.timers) timer->stop();
    r.widget->removeEventFilter(r.bridge);
    // Keeps the object's destructor from destroying the window a second time.
    r.object->m_hWnd = nullptr;
    gone.push_back(std::move(node.mapped()));
  }
  if (widget) {
    widget->hide();
    DisposeWidget(widget);
  }
  // Comes last and uses nothing of this object afterwards, so an override may delete it. Since
  // children come first, a parent that deletes itself does not take child objects along before
  // their turn. Fallback objects are not told.
  for (auto& r : gone) {
    if (r->object != r->ownObject.get()) r->object->PostNcDestroy();
  }
  return TRUE;
}

const MessageMap* Window::GetMessageMap() const { return nullptr; }

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The child gets the first chance; if it handles its notification, the parent's map never sees
  // it.
  if (ReflectToChild(m_hWnd, message, wParam, lParam, &result)) return result;
  if (const MessageMap* map = GetMessageMap();
      map && map->Dispatch(*this, message, wParam, lParam, result))
    return result;
  return DefWindowProc(message, wParam, lParam);
}

bool Window::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const MessageMap* map = GetMessageMap();
  // The offset separates a control's own reflected notifications from the same messages sent up by
  // its children. False hands the message back to the parent.
  return map && map->Dispatch(*this, WM_REFLECT_BASE + message, wParam, lParam, *result);
}

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return 0;
  // Reaching this point means the handlers let a Qt event's message through. The mark is set
  // before classProc runs, since nested sends could move the stack and leave m stale.
  if (CurrentMessage* m = InnermostMessage(); m && m->fromQt && m->hwnd == m_hWnd && m->message == message)
    m->wantsQt = true;
  return r->classProc(*r, message, wParam, lParam);
}

LRESULT Window::Default() {
  CurrentMessage* m = InnermostMessage();
  // Works only from within a handler of this window; while another window's message is innermost
  // it returns 0.
  if (!m || m->hwnd != m_hWnd) return 0;
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

BOOL Window::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void Window::SetWindowText(const std::string& text) {
  SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string Window::GetWindowText() const {
  HWND h = m_hWnd;
  const auto length = static_cast<std::size_t>(::SendMessage(h, WM_GETTEXTLENGTH, 0, 0));
  // One byte more than the length for the terminator: "Open" has length 4 and gets 5 bytes, later
  // cut to 4. Cutting at the first null also covers a window that copies less than it announced.
  std::string text(length + 1, '\0');
  ::SendMessage(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

int Window::GetDlgCtrlID() const {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  return r ? r->id : 0;
}

Window* Window::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

Window* Window::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

Window* Window::GetTopLevelParent() const {
  HWND h = m_hWnd;
  // Stops at the first window without WS_CHILD, so from inside an owned popup the result is the
  // popup, not its owner.
  for (WindowRecord* r = WindowRecord::Find(h); r && (r->style & WS_CHILD); r = WindowRecord::Find(h))
    h = r->parent;
  return FromHandle(h);
}

DWORD Window::GetStyle() const {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  return r ? r->style : 0;
}

BOOL Window::ModifyStyle(DWORD remove, DWORD add) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return FALSE;
  // A bit in both arguments ends up set, since adding comes after removing.
  const DWORD style = (r->style & ~remove) | add;
  if (style == r->style) return FALSE;
  r->style = style;
  if (r->kind == WindowKind::Static) {
    // Without SS_NOTIFY a static control lets the mouse through to what lies beneath it.
    r->widget->setAttribute(Qt::WA_TransparentForMouseEvents, !(style & SS_NOTIFY));
  }
  return TRUE;
}

BOOL Window::EnableWindow(BOOL enable) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return FALSE;
  // This attribute is set when the widget itself was disabled, not when it is merely inside a
  // disabled parent.
  const bool wasDisabled = r->widget->testAttribute(Qt::WA_ForceDisabled);
  // Nothing to do if the state already fits, and then no WM_ENABLE is sent. In all cases with a
  // window the result is whether it was disabled before.
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable) SendCancelMode(m_hWnd);
  r->widget->setEnabled(enable);
  if (enable) {
    r->style &= ~WS_DISABLED;
  } else {
    r->style |= WS_DISABLED;
  }
  SendMessage(WM_ENABLE, enable ? 1 : 0);
  return wasDisabled;
}

BOOL Window::IsWindowEnabled() const {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  return r && !r->widget->testAttribute(Qt::WA_ForceDisabled);
}

BOOL Window::ShowWindow(int command) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return FALSE;
  // Asks about the window's own state: a shown child in a hidden parent counts as visible here,
  // but not in IsWindowVisible.
  const bool wasVisible = !r->widget->isHidden();
  if (command == SW_HIDE) {
    r->widget->hide();
    r->style &= ~WS_VISIBLE;
  } else {
    // The link to the owner is made before the window appears.
    KeepAboveOwner(*r);
    r->widget->show();
    r->style |= WS_VISIBLE;
    if (command == SW_SHOWMAXIMIZED) r->widget->showMaximized();
    // Children and SW_SHOWNA are shown without being raised or activated.
    if (!(r->style & WS_CHILD) && command != SW_SHOWNA) {
      if (QGuiApplication::platformName() != QLatin1String("offscreen")) r->widget->raise();
      r->widget->activateWindow();
    }
  }
  return wasVisible;
}

BOOL Window::IsWindowVisible() const {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  return r && r->widget->isVisible();
}

Window* Window::SetFocus() {
  Window* previous = GetFocus();
  if (QWidget* w = WidgetOf(m_hWnd)) w->setFocus(Qt::OtherFocusReason);
  return previous;
}

Window* Window::GetFocus() {
  // The focus may be on an inner widget without a record, so the nearest ancestor with one is
  // reported.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    for (auto& [h, r] : Records()) {
      if (r->widget == w) return r->object;
    }
  }
  return nullptr;
}

void Window::GetClientRect(RECT* rect) const {
  QWidget* w = ClientOf(m_hWnd);
  *rect = {0, 0, w ? w->width() : 0, w ? w->height() : 0};
}

void Window::GetWindowRect(RECT* rect) const {
  QWidget* w = WidgetOf(m_hWnd);
  if (!w) {
    *rect = {};
    return;
  }
  // A top-level window counts with its frame. Left plus width is used because QRect::right() is
  // one less: left 10 and width 100 give 109 there, but 110 is the RECT edge.
  const QRect frame = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  *rect = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

void Window::ScreenToClient(POINT* point) const {
  if (QWidget* w = ClientOf(m_hWnd)) {
    const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = {p.x(), p.y()};
  }
}

void Window::ScreenToClient(RECT* rect) const {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *rect = {a.x, a.y, b.x, b.y};
}

void Window::ClientToScreen(POINT* point) const {
  if (QWidget* w = ClientOf(m_hWnd)) {
    const QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = {p.x(), p.y()};
  }
}

void Window::ClientToScreen(RECT* rect) const {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  *rect = {a.x, a.y, b.x, b.y};
}

// For a top-level window x and y are screen positions, for a child they are relative to its parent
// widget. Negative sizes count as 0.
void Window::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = WidgetOf(m_hWnd);
  if (!w) return;
  if (w->isWindow()) {
    w->move(x, y);
    const QSize size(std::max(width, 0), std::max(height, 0));
    // A window of fixed size keeps its fixed size, at the new value.
    if (w->minimumSize() == w->maximumSize()) w->setFixedSize(size); else w->resize(size);
  } else {
    w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
  }
  if (repaint) w->update();
}

void Window::MoveWindow(const RECT& rect, BOOL repaint) {
  MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

void Window::CenterWindow() {
  QWidget* w = WidgetOf(m_hWnd);
  if (!w) return;
  QRect area;
  if (QWidget* parent = w->parentWidget()) {
    // A child moves in its parent's coordinates, so the parent's rect starting at 0, 0 is the
    // right area. Other windows use screen coordinates below.
    area = parent->rect();
  } else if (QWidget* owner = WidgetOf(::GetParent(m_hWnd)); owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  QRect frame = w->isWindow() ? w->frameGeometry() : w->geometry();
  // In a 1000 by 800 area at 0, 0, a frame of 200 by 100 lands at 400, 350.
  frame.moveCenter(area.center());
  w->move(frame.topLeft());
}

void Window::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void Window::InvalidateRect(const RECT* rect, BOOL erase) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return;
  // Without erase these flags stay as they are; the update is still scheduled. Painting happens
  // later, or at once through UpdateWindow.
  if (erase) {
    r->eraseOnPaint = true;
    r->drawnThroughDC = false;
  }
  QWidget* w = r->ClientWidget();
  if (rect) {
    w->update(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  } else {
    w->update();
  }
}

void Window::UpdateWindow() {
  if (QWidget* w = ClientOf(m_hWnd); w && w->isVisible()) w->repaint();
}

PixelSurface& Window::Surface() {
  static PixelSurface none;
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return none;
  // Asking for the surface also switches the window over to showing it.
  r->ShowSurface(true);
  return r->SizedSurface();
}

UINT_PTR Window::SetTimer(UINT_PTR id, UINT periodMs) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return 0;
  // Indexing creates an empty slot for a new id. A known id restarts its timer with the new period
  // instead of adding a second.
  QTimer*& timer = r->timers[id];
  if (!timer) {
    timer = new QTimer(r->widget);
    HWND h = m_hWnd;
    // Captures the handle, not the object, so a tick finds whichever handler is bound at that
    // time. The timer belongs to the widget and is deleted with it.
    QObject::connect(timer, &QTimer::timeout, [h, id] { ::SendMessage(h, WM_TIMER, id, 0); });
  }
  // A period of 0 is raised to 1 ms.
  timer->start(static_cast<int>(std::max<UINT>(periodMs, 1)));
  return id;
}

BOOL Window::KillTimer(UINT_PTR id) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return FALSE;
  auto it = r->timers.find(id);
  // A killed timer stays in the map, stopped, for SetTimer to start again; killing it twice gives
  // FALSE.
  if (it == r->timers.end() || !it->second->isActive()) return FALSE;
  it->second->stop();
  return TRUE;
}

void Window::AppendSystemMenuItem(UINT id, const std::string& text) {
  if (WindowRecord* r = WindowRecord::Find(m_hWnd)) r->systemMenu.emplace_back(id, text);
}

QWidget* Window::Widget() const { return WidgetOf(m_hWnd); }

Window* Window::GetNextDlgTabItem(Window* control, BOOL previous) const {
  std::vector<WindowRecord*> stops;
  for (WindowRecord* r : WindowRecord::Children(m_hWnd)) {
    // isVisibleTo the parent also accepts controls of a dialog that has not been shown yet.
    if ((r->style & WS_TABSTOP) && r->widget->isVisibleTo(r->widget->parentWidget()) &&
        !r->widget->testAttribute(Qt::WA_ForceDisabled))
      stops.push_back(r);
  }
  if (stops.empty()) return nullptr;
  auto at = std::find_if(stops.begin(), stops.end(),
                         [control](WindowRecord* r) { return control && r->handle == control->m_hWnd; });
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(stops.size());
  // An unknown or null control starts just outside the list. With three stops, forward goes from 2
  // to (2 + 1) % 3 = 0, the first; backward goes from 0 to (0 + 2) % 3 = 2, the last.
  std::ptrdiff_t i = at == stops.end() ? (previous ? 0 : n - 1) : at - stops.begin();
  i = (i + (previous ? n - 1 : 1)) % n;
  WindowRecord* next = stops[static_cast<std::size_t>(i)];
  // If the control is the sole stop the step leads back to it, which is reported as no next item.
  return next->handle == (control ? control->m_hWnd : nullptr) ? nullptr : next->object;
}

BOOL Window::IsIconic() const {
  QWidget* w = WidgetOf(m_hWnd);
  return w && w->isMinimized();
}

HICON Window::SetIcon(HICON icon, BOOL big) {
  WindowRecord* r = WindowRecord::Find(m_hWnd);
  if (!r) return nullptr;
  HICON& slot = big ? r->bigIcon : r->smallIcon;
  HICON previous = slot;
  slot = icon;
  // Qt takes one icon here, so the big one wins and the small one serves while no big one is set.
  r->widget->window()->setWindowIcon(QtIconOf(r->bigIcon ? r->bigIcon : r->smallIcon));
  return previous;
}
