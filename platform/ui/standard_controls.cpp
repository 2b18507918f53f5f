// The widgets of the window kinds and their default procedures.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QWindow>

#include <cstdlib>

#include <algorithm>
#include <cstring>

#include "platform/gdi/qt_text_engine.h"
#include "platform/gdi/sys_colors.h"
#include "platform/ui/list_view_widget.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_bridge.h"
#include "platform/ui/window_record.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Above zero while NotifyParent is sending. The widget whose Qt signal led there is then still on
// the call stack, so DisposeWidget must not delete it at once. It is a counter because
// notifications can nest.
int g_dispatchDepth = 0;

// A button that its owner paints: Qt shows the window's surface.
class OwnerDrawButtonWidget : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // Left empty so that Qt's button look does not cover what the parent draws on the surface in
  // answer to WM_DRAWITEM.
  void paintEvent(QPaintEvent*) override {}
};

// A window that paints itself.
class SurfaceWidget : public QWidget {
 public:
  using QWidget::QWidget;
};

// A top-level window without a caption; a thin border when it asks for one.
class PopupWidget : public QWidget {
 public:
  explicit PopupWidget(bool border) : border_(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!border_) return;
    QPainter painter(this);
    painter.setPen(QColor::fromRgb(PixelOf(GetSysColor(COLOR_WINDOWFRAME))));
    // drawRect with a one-pixel pen reaches one pixel beyond the given width and height; without
    // the adjustment the right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  bool border_;
};

DWORD ButtonType(const WindowRecord& r) { return r.style & BS_TYPEMASK; }

// The kind is checked first because the low style bits mean something else for other kinds of
// window.
bool IsRadio(const WindowRecord& r) {
  return r.kind == WindowKind::Button &&
         (ButtonType(r) == BS_AUTORADIOBUTTON || ButtonType(r) == BS_RADIOBUTTON);
}

// Clicking an automatic radio button checks it and clears the other radio
// buttons of its group (the run of siblings that a WS_GROUP style starts).
void CheckRadioInGroup(WindowRecord& clicked) {
  // Walks back from the clicked button to the nearest sibling with WS_GROUP, or to the first
  // sibling, then forward to the next WS_GROUP. With A (group), B, C and D (group), a click on C
  // starts at A, clears A and B and stops at D.
  std::vector<WindowRecord*> siblings = WindowRecord::Children(clicked.parent);
  auto self = std::find(siblings.begin(), siblings.end(), &clicked);
  auto first = self;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    // The button that opens the group carries WS_GROUP itself, so it is exempt; otherwise the run
    // would end before it began.
    if (it != first && ((*it)->style & WS_GROUP)) break;
    if (*it != &clicked && IsRadio(**it)) static_cast<QAbstractButton*>((*it)->widget)->setChecked(false);
  }
  // Needed even though Qt has handled the click: with auto-exclusion off, a click on a checked
  // radio button unchecks it, and this checks it again.
  static_cast<QAbstractButton*>(clicked.widget)->setChecked(true);
}

QWidget* MakeButton(WindowRecord& r, QWidget* parent, const std::string& text) {
  QAbstractButton* button = nullptr;
  switch (ButtonType(r)) {
    // A group box is no QAbstractButton and is returned before the click handler is connected.
    case BS_GROUPBOX: return new QGroupBox(Q(text), parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: button = new QCheckBox(Q(text), parent); break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      button = new QRadioButton(Q(text), parent);
      // Qt would treat all radio buttons under one parent as a single group; here
      // CheckRadioInGroup keeps the groups by WS_GROUP.
      button->setAutoExclusive(false);
      break;
    case BS_OWNERDRAW: button = new OwnerDrawButtonWidget(Q(text), parent); break;
    default: button = new QPushButton(Q(text), parent); break;
  }
  // The handler keeps the handle and looks the record up at each click, since the record may be
  // gone by then. Qt emits clicked for user clicks and click(), not for setChecked, so BM_SETCHECK
  // sends no BN_CLICKED.
  HWND h = r.handle;
  QObject::connect(button, &QAbstractButton::clicked, [h] {
    WindowRecord* self = WindowRecord::Find(h);
    if (!self) return;
    if (IsRadio(*self)) CheckRadioInGroup(*self);
    NotifyParent(*self, BN_CLICKED);
  });
  return button;
}

QWidget* MakeStatic(WindowRecord& r, QWidget* parent, const std::string& text) {
  if ((r.style & SS_TYPEMASK) == SS_BLACKFRAME) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setStyleSheet(QStringLiteral("color: black"));
    return frame;
  }
  auto* label = new QLabel(Q(text), parent);
  Qt::Alignment align = Qt::AlignLeft;
  if ((r.style & SS_TYPEMASK) == SS_CENTER) align = Qt::AlignHCenter;
  if ((r.style & SS_TYPEMASK) == SS_RIGHT) align = Qt::AlignRight;
  label->setAlignment(align | ((r.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
  // SS_CENTERIMAGE means one vertically centred line; other statics wrap from the top. PaintStatic
  // makes the same choice, so the two ways of drawing agree.
  label->setWordWrap(!(r.style & SS_CENTERIMAGE));
  // By default a label guesses whether its text is rich text; this keeps markup in the text
  // literal.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QWidget* MakeEdit(WindowRecord& r, QWidget* parent, const std::string& text) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setReadOnly(r.style & ES_READONLY);
  HWND h = r.handle;
  // textChanged also fires for setText, so a WM_SETTEXT that alters the text sends EN_CHANGE too,
  // and a handler that changes the text is entered again. The initial text sends nothing because
  // it is set before the connection.
  QObject::connect(edit, &QLineEdit::textChanged, [h] {
    if (WindowRecord* self = WindowRecord::Find(h)) NotifyParent(*self, EN_CHANGE);
  });
  return edit;
}

QWidget* MakeCombo(WindowRecord& r, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable((r.style & 0x3) == CBS_DROPDOWN);
  HWND h = r.handle;
  // activated fires only for a choice made by the user, even of the item already selected, so
  // CB_SETCURSEL sends no CBN_SELCHANGE.
  QObject::connect(combo, &QComboBox::activated, [h] {
    if (WindowRecord* self = WindowRecord::Find(h)) NotifyParent(*self, CBN_SELCHANGE);
  });
  return combo;
}

// Looks the slider up anew for each code, because the parent may have destroyed it while handling
// the one before. The position is cut to 16 bits, so -5 arrives as 0xFFFB; TBM_GETPOS gives it in
// full.
void Scroll(HWND slider, WORD code) {
  WindowRecord* self = WindowRecord::Find(slider);
  if (!self) return;
  auto* s = static_cast<QSlider*>(self->widget);
  SendMessage(self->parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(s->sliderPosition())),
              reinterpret_cast<LPARAM>(slider));
}

QWidget* MakeSlider(WindowRecord& r, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setTickPosition((r.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
  HWND h = r.handle;
  // Qt emits actionTriggered when sliderPosition has already moved but value has not, which is why
  // Scroll and TBM_GETPOS read sliderPosition.
  QObject::connect(slider, &QSlider::actionTriggered, [h, slider](int action) {
    switch (action) {
      case QAbstractSlider::SliderMove:
        // A drag sends TB_THUMBTRACK for its moves and leaves the closing codes to sliderReleased.
        // A move while the slider is not held down sends nothing.
        if (slider->isSliderDown()) Scroll(h, TB_THUMBTRACK);
        return;
      case QAbstractSlider::SliderSingleStepAdd: Scroll(h, TB_LINEDOWN); break;
      case QAbstractSlider::SliderSingleStepSub: Scroll(h, TB_LINEUP); break;
      case QAbstractSlider::SliderPageStepAdd: Scroll(h, TB_PAGEDOWN); break;
      case QAbstractSlider::SliderPageStepSub: Scroll(h, TB_PAGEUP); break;
      case QAbstractSlider::SliderToMinimum: Scroll(h, TB_TOP); break;
      case QAbstractSlider::SliderToMaximum: Scroll(h, TB_BOTTOM); break;
      default: return;
    }
    // A step is complete at once, so its end follows directly: a page up sends TB_PAGEUP and then
    // TB_ENDTRACK.
    Scroll(h, TB_ENDTRACK);
  });
  QObject::connect(slider, &QSlider::sliderReleased, [h] {
    Scroll(h, TB_THUMBPOSITION);
    Scroll(h, TB_ENDTRACK);
  });
  return slider;
}

QWidget* MakeProgress(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

// A top-level window stays a widget without a Qt parent (its owner may go
// first); an owned one is a dialog window transient for its owner, which the
// window manager keeps above the owner.
QWidget* MakeTopLevel(WindowRecord& r, const std::string& text) {
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so it is compared whole. A window with
  // WS_BORDER alone has no caption and becomes a PopupWidget with a thin border.
  const bool caption = (r.style & WS_CAPTION) == WS_CAPTION;
  QWidget* w = caption ? static_cast<QWidget*>(new SurfaceWidget(nullptr)) : new PopupWidget(r.style & WS_BORDER);
  const bool owned = WindowRecord::Find(r.parent) != nullptr;
  Qt::WindowFlags flags = owned && caption ? Qt::Dialog : Qt::Window;
  if (caption) {
    // CustomizeWindowHint turns off Qt's default title-bar set, so that only the parts named here
    // are requested.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (r.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  w->setWindowFlags(flags);
  w->setWindowTitle(Q(text));
  // The record holds a plain pointer to the widget, which would dangle if Qt deleted the widget on
  // close.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  return w;
}

QWidget* MakeWidget(WindowRecord& r, QWidget* parent, const std::string& text) {
  // Without a parent widget the kind is not looked at: the window becomes a top-level one.
  if (!parent) return MakeTopLevel(r, text);
  switch (r.kind) {
    case WindowKind::Button: return MakeButton(r, parent, text);
    case WindowKind::Static: return MakeStatic(r, parent, text);
    case WindowKind::Edit: return MakeEdit(r, parent, text);
    case WindowKind::ComboBox: return MakeCombo(r, parent);
    case WindowKind::Slider: return MakeSlider(r, parent);
    case WindowKind::ProgressBar: return MakeProgress(parent);
    case WindowKind::ListView: return new ListViewWidget(r.handle, parent);
    case WindowKind::Plain:
    case WindowKind::Dialog: return new SurfaceWidget(parent);
  }
  return new SurfaceWidget(parent);
}

}  // namespace

// Builds the widget and ties it to its record. r.widget is set before the event filter and the
// geometry, because these bring events whose class procedures read it; the surface is chosen
// before the first resize.
void CreateWidget(WindowRecord& r, QWidget* parent, const std::string& text, const RECT& rect) {
  QWidget* w = MakeWidget(r, parent, text);
  r.widget = w;
  r.text = text;
  w->setMouseTracking(true);
  // A press goes to the window under the mouse alone: Qt would hand one the
  // window ignores on to its parent, which would translate it once more.
  w->setAttribute(Qt::WA_NoMousePropagation);
  w->setFocusPolicy((r.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  if (r.kind == WindowKind::Static) {
    w->setFocusPolicy(Qt::NoFocus);
    // Without SS_NOTIFY the mouse passes through a static to whatever lies beneath it, so
    // StaticProc sees presses only when it is to report them.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, !(r.style & SS_NOTIFY));
  }
  if (r.style & WS_DISABLED) w->setEnabled(false);
  auto* bridge = new WindowBridge(r.handle, w);
  r.bridge = bridge;
  w->installEventFilter(bridge);
  // A list view paints and takes the mouse on its viewport, not on the outer widget. The viewport
  // therefore becomes the client area and gets the same filter and mouse settings.
  if (auto* list = dynamic_cast<ListViewWidget*>(w)) {
    r.client = list->viewport();
    list->viewport()->installEventFilter(bridge);
    list->viewport()->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_NoMousePropagation);
  }
  // These kinds are drawn on their surface from the start. Others begin with Qt's own drawing; a
  // static, for one, switches over in PaintStatic when it needs to.
  r.ShowSurface(r.kind == WindowKind::Plain || r.kind == WindowKind::ListView ||
                (r.kind == WindowKind::Button && ButtonType(r) == BS_OWNERDRAW));
  if (parent) {
    // A reversed rectangle gives a size of 0 instead of a negative one; top-level windows below
    // get at least 1 by 1.
    int height = std::max<int>(rect.bottom - rect.top, 0);
    // A combo box's template height includes its dropped-down list.
    if (r.kind == WindowKind::ComboBox) height = std::min(height, w->sizeHint().height());
    w->setGeometry(rect.left, rect.top, std::max<int>(rect.right - rect.left, 0), height);
    // Lay the client area out now, so that its size is right before the
    // window is first shown.
    QResizeEvent resize(w->size(), QSize());
    QCoreApplication::sendEvent(w, &resize);
  } else {
    w->move(rect.left, rect.top);
    const QSize size(std::max<int>(rect.right - rect.left, 1), std::max<int>(rect.bottom - rect.top, 1));
    // A dialog keeps the size its template lays it out at.
    if (r.kind == WindowKind::Dialog) w->setFixedSize(size); else w->resize(size);
    KeepAboveOwner(r);
  }
  // Hidden explicitly, since Qt shows a child together with its parent unless it was hidden on
  // purpose.
  if (!(r.style & WS_VISIBLE)) w->hide();
}

// Sends WM_COMMAND with the id in the low word and the code in the high word: id 7 with EN_CHANGE
// gives 0x03000007. The parent may destroy the control while handling it, so control must not be
// touched after the send.
void NotifyParent(WindowRecord& control, UINT code) {
  ++g_dispatchDepth;
  SendMessage(control.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), static_cast<WORD>(code)),
              reinterpret_cast<LPARAM>(control.handle));
  --g_dispatchDepth;
}

// Deletes at once only when no notification or message is in progress. Otherwise a caller further
// up the stack may still be using the widget, and deletion waits for the event loop.
void DisposeWidget(QWidget* widget) {
  if (g_dispatchDepth > 0 || InnermostMessage()) {
    widget->deleteLater();
  } else {
    delete widget;
  }
}

// --- default procedures -----------------------------------------------------

namespace {

// r.text is kept as well, because sliders, list views and plain child windows have no text of
// their own and WidgetText answers from it. Top-level windows are tested first, so that their text
// goes to the title.
void SetWidgetText(WindowRecord& r, const std::string& text) {
  r.text = text;
  QWidget* w = r.widget;
  if (w->isWindow()) {
    w->setWindowTitle(Q(text));
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(Q(text));
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(Q(text));
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(Q(text));
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(Q(text));
  } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
    c->setEditText(Q(text));
  }
}

// Asks the widget instead of r.text, because typing or choosing an item changes the text without
// passing through SetWidgetText. The result is UTF-8, so lengths taken from it count bytes, not
// characters.
std::string WidgetText(const WindowRecord& r) {
  QWidget* w = r.widget;
  QString text;
  if (w->isWindow()) {
    text = w->windowTitle();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    text = b->text();
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    text = g->title();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    text = l->text();
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    text = e->text();
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    text = c->currentText();
  } else {
    return r.text;
  }
  return text.toStdString();
}

QFont QtFontOf(const LOGFONT& lf) {
  QFont font(QString::fromStdString(MappedFontFamily(lf.lfFaceName)));
  // The sign of lfHeight is dropped, so -11 and 11 both give 11 pixels; a height of 0 becomes 1
  // because Qt needs a positive size.
  font.setPixelSize(std::max<int>(std::abs(lf.lfHeight), 1));
  // A weight of 0 leaves the choice open and becomes 400, the normal weight; others are held
  // within 100 to 900.
  font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight ? lf.lfWeight : 400, 100, 900)));
  font.setItalic(lf.lfItalic);
  font.setUnderline(lf.lfUnderline);
  font.setStrikeOut(lf.lfStrikeOut);
  return font;
}

// Lets the parent draw the button: BeginPaint supplies the context and erases if needed, and
// WM_DRAWITEM passes that context on with the state bits. A pressed button with the focus has
// itemState 0x0001 | 0x0010 = 0x0011.
void PaintOwnerDrawn(WindowRecord& r) {
  PAINTSTRUCT paint;
  BeginPaint(r.handle, &paint);
  auto* b = static_cast<QAbstractButton*>(r.widget);
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(r.id);
  item.itemAction = ODA_DRAWENTIRE;
  if (b->isDown()) item.itemState |= ODS_SELECTED;
  if (b->hasFocus()) item.itemState |= ODS_FOCUS;
  if (r.style & WS_DISABLED) item.itemState |= ODS_DISABLED;
  item.hwndItem = r.handle;
  item.hDC = paint.hdc;
  item.rcItem = paint.rcPaint;
  // Copied because the parent may destroy the button during WM_DRAWITEM, after which r must not be
  // read.
  HWND h = r.handle;
  SendMessage(r.parent, WM_DRAWITEM, static_cast<WPARAM>(r.id), reinterpret_cast<LPARAM>(&item));
  EndPaint(h, &paint);
}

// A static whose parent (or the static itself, reflected) answers
// WM_CTLCOLORSTATIC with a brush, or that has a font of its own, draws its
// text through the drawing layer in the colours and font chosen there;
// otherwise Qt draws it.
void PaintStatic(WindowRecord& r) {
  // The program has drawn its own content through GetDC; painting the text now would overwrite it.
  if (r.drawnThroughDC) return;
  PixelSurface& surface = r.SizedSurface();
  HDC hdc = CreateSurfaceDC(&surface);
  SelectObject(hdc, WindowFont(r.handle));
  // Set before the parent is asked, so that a parent which changes only the text colour still gets
  // the face colour behind the text.
  SetBkColor(hdc, ColorRefOf(FaceColour(r)));
  HWND h = r.handle;
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessage(r.parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(h)));
  // The parent may destroy the static while answering, so the record is looked up again and r is
  // not used from here on.
  WindowRecord* still = WindowRecord::Find(h);
  // With neither a brush nor a font of its own the static goes back to Qt's drawing, and its
  // surface is hidden so as not to cover the label.
  if (!still || (!brush && !still->font)) {
    if (still) still->ShowSurface(false);
    DeleteDC(hdc);
    return;
  }
  still->ShowSurface(true);
  RECT client{0, 0, surface.width, surface.height};
  // The face colour is the background when there is only a font; a brush is painted over it.
  FillSolidRect(hdc, &client, ColorRefOf(FaceColour(*still)));
  if (brush) FillRect(hdc, &client, brush);
  // Ampersands are drawn as they are, not taken as shortcut marks.
  UINT format = DT_NOPREFIX;
  if ((still->style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
  if ((still->style & SS_TYPEMASK) == SS_RIGHT) format |= DT_RIGHT;
  format |= (still->style & SS_CENTERIMAGE) ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK;
  const std::string text = WidgetText(*still);
  DrawText(hdc, text.c_str(), -1, &client, format);
  DeleteDC(hdc);
}

// Copies at most size - 1 bytes and then terminates: "Hello" into a buffer of 4 stores "Hel" and
// answers 3. A size of zero or a null buffer writes nothing.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
  if (size == 0 || !buffer) return 0;
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
  reinterpret_cast<char*>(buffer)[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT ButtonProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for a group box, hence the checks of b below.
  auto* b = qobject_cast<QAbstractButton*>(r.widget);
  switch (message) {
    case BM_GETCHECK: return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      if (b && b->isCheckable()) b->setChecked(wParam == BST_CHECKED);
      return 0;
    case BM_GETSTATE:
      return (b && b->isDown() ? BST_PUSHED : 0) | (r.widget->hasFocus() ? BST_FOCUS : 0) |
             ButtonProc(r, BM_GETCHECK, 0, 0);
    case BM_SETSTYLE:
      // The low 16 bits hold the button's own style and are replaced; the window styles above them
      // stay, so 0x50010000 with wParam 1 becomes 0x50010001. The widget is not rebuilt for the
      // new type.
      r.style = (r.style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      if (auto* p = qobject_cast<QPushButton*>(r.widget)) p->setDefault(ButtonType(r) == BS_DEFPUSHBUTTON);
      r.widget->update();
      return 0;
    case BM_CLICK:
      // click() emits the same signal as the mouse, so radio grouping and BN_CLICKED follow as
      // usual; a disabled button ignores it.
      if (b) b->click();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | (ButtonType(r) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_PAINT:
      if (ButtonType(r) != BS_OWNERDRAW) return 0;
      PaintOwnerDrawn(r);
      return 0;
    default: return CommonProc(r, message, wParam, lParam);
  }
}

LRESULT StaticProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  // A black frame is left to its QFrame, which draws itself.
  if (message == WM_PAINT && (r.style & SS_TYPEMASK) != SS_BLACKFRAME) {
    PaintStatic(r);
    return 0;
  }
  // A static with SS_NOTIFY reports a press as a click.
  if (message == WM_LBUTTONDOWN && (r.style & SS_NOTIFY)) {
    NotifyParent(r, STN_CLICKED);
    return 0;
  }
  return CommonProc(r, message, wParam, lParam);
}

LRESULT EditProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* e = static_cast<QLineEdit*>(r.widget);
  switch (message) {
    // Zero stands for the largest limit. The value is capped before the cast, since one above
    // 0x7FFFFFFF would otherwise turn negative as an int.
    case EM_LIMITTEXT: e->setMaxLength(wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)) : 0x7FFFFFFF); return 0;
    case EM_GETLIMITTEXT: return e->maxLength();
    default: return CommonProc(r, message, wParam, lParam);
  }
}

LRESULT ComboProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<QComboBox*>(r.widget);
  // The narrowing brings a wParam of -1 back as index -1, which CB_SETCURSEL uses to clear the
  // selection and CB_INSERTSTRING to append.
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (message) {
    case CB_ADDSTRING:
      c->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
      return c->count() - 1;
    case CB_INSERTSTRING: {
      const int at = index < 0 || index > c->count() ? c->count() : index;
      c->insertItem(at, QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
      return at;
    }
    case CB_DELETESTRING:
      if (index < 0 || index >= c->count()) return CB_ERR;
      c->removeItem(index);
      // Answers with the number of items left, not with the index removed.
      return c->count();
    case CB_RESETCONTENT: c->clear(); return 0;
    case CB_GETCOUNT: return c->count();
    case CB_GETCURSEL: return c->currentIndex();
    case CB_SETCURSEL:
      c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
      return index >= 0 && index < c->count() ? index : CB_ERR;
    case CB_GETLBTEXTLEN:
      return index >= 0 && index < c->count() ? c->itemText(index).toUtf8().size() : CB_ERR;
    case CB_GETLBTEXT: {
      if (index < 0 || index >= c->count()) return CB_ERR;
      const QByteArray text = c->itemText(index).toUtf8();
      // Copies the terminator too, without knowing the buffer's size: the caller must provide
      // CB_GETLBTEXTLEN + 1 bytes.
      std::memcpy(reinterpret_cast<char*>(lParam), text.constData(), text.size() + 1);
      return text.size();
    }
    default: return CommonProc(r, message, wParam, lParam);
  }
}

LRESULT SliderProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = static_cast<QSlider*>(r.widget);
  const int value = static_cast<int>(lParam);
  switch (message) {
    case TBM_GETPOS: return s->sliderPosition();
    // setValue does not raise actionTriggered, so a position set by the program sends no
    // WM_HSCROLL back.
    case TBM_SETPOS: s->setValue(value); return 0;
    // The halves are read as signed: 0x0064FF9C sets the range from -100 to 100.
    case TBM_SETRANGE: s->setRange(static_cast<short>(LOWORD(static_cast<DWORD>(lParam))),
                                   static_cast<short>(HIWORD(static_cast<DWORD>(lParam))));
      return 0;
    case TBM_SETRANGEMIN: s->setMinimum(value); return 0;
    case TBM_SETRANGEMAX: s->setMaximum(value); return 0;
    case TBM_GETRANGEMIN: return s->minimum();
    case TBM_GETRANGEMAX: return s->maximum();
    case TBM_SETTICFREQ: s->setTickInterval(static_cast<int>(wParam)); return 0;
    case TBM_SETPAGESIZE: {
      const int previous = s->pageStep();
      s->setPageStep(value);
      return previous;
    }
    case TBM_GETPAGESIZE: return s->pageStep();
    default: return CommonProc(r, message, wParam, lParam);
  }
}

LRESULT ProgressProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* p = static_cast<QProgressBar*>(r.widget);
  // Answers with the old limits packed into 16 bits each, so 0 to 100 comes back as 0x00640000. A
  // high limit below the low one is raised to it, which leaves an empty range instead of a
  // reversed one.
  auto setRange = [p](int low, int high) {
    const LRESULT previous = MAKELPARAM(static_cast<WORD>(p->minimum()), static_cast<WORD>(p->maximum()));
    p->setRange(low, std::max(low, high));
    return previous;
  };
  switch (message) {
    case PBM_SETRANGE:
      // The halves are unsigned here, unlike the trackbar's, so each limit runs from 0 to 65535;
      // negative ones need PBM_SETRANGE32.
      return setRange(LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
    case PBM_SETRANGE32:
      return setRange(static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: return wParam ? p->minimum() : p->maximum();
    case PBM_SETPOS: {
      // Read before the change, because the answer is the old position. The clamp matters:
      // QProgressBar ignores a value outside its range, so 120 of 100 would leave the bar where it
      // was.
      const int previous = p->value();
      // A position outside the range is clamped to it, as the bar shows it.
      p->setValue(std::clamp(static_cast<int>(wParam), p->minimum(), p->maximum()));
      return previous;
    }
    case PBM_GETPOS: return p->value();
    default: return CommonProc(r, message, wParam, lParam);
  }
}

LRESULT ListViewProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The widget reports whether it handled the message; the result counts only then.
  if (static_cast<ListViewWidget*>(r.widget)->Handle(message, wParam, lParam, &result)) return result;
  return CommonProc(r, message, wParam, lParam);
}

}  // namespace

// The shared fallback: the class procedures above pass on what they do not handle, and kinds
// without a procedure of their own come straight here. Unknown messages answer 0.
LRESULT CommonProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetWidgetText(r, lParam ? reinterpret_cast<const char*>(lParam) : "");
      return TRUE;
    case WM_GETTEXT: return CopyText(WidgetText(r), wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(WidgetText(r).size());
    case WM_SETCURSOR:
      // The parent is asked first, and a nonzero answer ends the matter. A parent that also ends
      // up here asks its own parent in turn, so the outermost window gets the first say.
      if ((r.style & WS_CHILD) && SendMessage(r.parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // wParam names the window under the mouse; ancestors asked on its behalf leave their own
      // cursor alone.
      if (reinterpret_cast<HWND>(wParam) == r.handle) r.widget->unsetCursor();
      return FALSE;
    case WM_ERASEBKGND:
      if (auto hdc = reinterpret_cast<HDC>(wParam)) {
        FillSolidRect(hdc, 0, 0, r.surface.width, r.surface.height, ColorRefOf(FaceColour(r)));
      }
      return TRUE;
    case WM_PAINT:
      // A dialog paints its background in WM_ERASEBKGND, onto its surface.
      if (r.surfaceShown || r.kind == WindowKind::Dialog) {
        // Nothing is drawn between the two calls: BeginPaint is used for showing the surface and
        // for the pending WM_ERASEBKGND it sends.
        PAINTSTRUCT paint;
        BeginPaint(r.handle, &paint);
        EndPaint(r.handle, &paint);
      }
      return 0;
    case WM_SETFONT:
      // Only the handle is stored, so the font has to outlive its use by this window.
      r.font = reinterpret_cast<HFONT>(wParam);
      if (r.font) r.widget->setFont(QtFontOf(r.font->logfont));
      if (lParam) r.widget->update();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(r.font);
    case WM_HELP:
      // A child hands the request to its parent, so it climbs until a window handles it or a
      // top-level one answers 0.
      return (r.style & WS_CHILD) ? SendMessage(r.parent, WM_HELP, wParam, lParam) : 0;
    case WM_NCLBUTTONDOWN:
      // A press on the caption moves the window with the mouse.
      if (wParam == static_cast<WPARAM>(HTCAPTION) && r.widget->window()->windowHandle())
        r.widget->window()->windowHandle()->startSystemMove();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command: 0xF063 still counts as SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(r.handle, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      if (!(r.style & WS_CHILD)) {
        if (r.kind == WindowKind::Dialog) {
          // A dialog is not destroyed here: it gets the same command as from its Cancel button,
          // and its handler decides whether to close.
          SendMessage(r.handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        } else {
          // The record may not survive this call, so r is not used afterwards.
          r.object->DestroyWindow();
        }
      }
      return 0;
    default: return 0;
  }
}

// Chooses the procedure by kind; plain windows take the default branch and use CommonProc
// directly.
WindowRecord::ClassProc ClassProcOf(WindowKind kind) {
  switch (kind) {
    case WindowKind::Button: return ButtonProc;
    case WindowKind::Edit: return EditProc;
    case WindowKind::ComboBox: return ComboProc;
    case WindowKind::Slider: return SliderProc;
    case WindowKind::ProgressBar: return ProgressProc;
    case WindowKind::ListView: return ListViewProc;
    case WindowKind::Dialog: return DialogProc;
    case WindowKind::Static: return StaticProc;
    default: return CommonProc;
  }
}
