// What a user does to dialogs on a real desktop: clicks on a disabled window,
// one click on a control, owned windows, paint patterns that must not loop,
// key-coloured buttons on skinned faces, Esc in a modeless window.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/sys_colors.h"
#include "platform/skin/skin.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/system_dialogs.h"
#include "platform/ui/window_grab.h"

namespace {

enum : int { kList = 60, kNotify, kPlain, kPane, kKeyButton };

// The static kNotify has SS_NOTIFY, so it reports clicks to the dialog; the framed pane does not.
// kPlain has no entry here because OnInitDialog creates it by hand.
const DialogTemplate kTemplate{
    310,
    "Layer",
    0, 0, 220, 140,
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    "Tahoma",
    8,
    {{kList, WindowKind::ListView, "", 4, 4, 100, 60, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL},
     {kNotify, WindowKind::Static, "Link", 110, 4, 40, 10, WS_VISIBLE | SS_NOTIFY},
     {kPane, WindowKind::Static, "", 110, 20, 60, 40, WS_VISIBLE | SS_BLACKFRAME},
     {kKeyButton, WindowKind::Button, "", 4, 70, 30, 20, WS_VISIBLE | BS_OWNERDRAW}}};

using Seen = std::vector<std::pair<HWND, UINT>>;

// Records every message it gets into a shared log, then handles it as the
// window class does.
template <class Base>
class Recording : public Base {
 public:
  // The log is held by reference, so it must outlive this window.
  explicit Recording(Seen& seen) : seen_(seen) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Logged before the base class handles it, so messages sent during that handling follow it in
    // the log.
    seen_.emplace_back(this->m_hWnd, message);
    return Base::WindowProc(message, wParam, lParam);
  }

 private:
  Seen& seen_;
};

// An owner-drawn button that draws only a square in its middle: the rest is
// whatever the surface started with, as where a bitmap has its key colour.
class KeyColouredButton : public Button {
 public:
  void DrawItem(DRAWITEMSTRUCT* item) override {
    // The inset of 8 on each side leaves a border untouched, which includes the pixel (1, 1) that
    // the corner test reads.
    RECT middle{item->rcItem.left + 8, item->rcItem.top + 8, item->rcItem.right - 8, item->rcItem.bottom - 8};
    FillSolidRect(item->hDC, &middle, RGB(0, 128, 0));
  }
};

// A dialog whose own messages and those of three children go into one log, so a test can tell
// which window got a message and that no other did. Painting, erasing, OK and Cancel are counted
// separately.
class LayerDialog : public Dialog {
 public:
  LayerDialog() : Dialog(kTemplate), list(seen), notify(seen), plain(seen) {}

  // Declared before the controls, so it is built before them and destroyed after them; they keep
  // references to it.
  Seen seen;
  std::vector<UINT> notifications;  // the static's WM_COMMAND codes and the list's NM_CLICK
  int cancels = 0;
  int oks = 0;
  int paints = 0;
  int erases = 0;
  // Off by default, so painting takes the usual path and paints stays at its value; only the GetDC
  // test turns it on.
  bool paintsPane = false;
  Recording<ListView> list;
  Recording<Window> notify;
  Recording<Window> plain;
  KeyColouredButton key;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.emplace_back(m_hWnd, message);
    // For WM_COMMAND the low word of wParam is the control's id and the high word its notification
    // code, such as STN_CLICKED.
    if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == kNotify)
      notifications.push_back(HIWORD(static_cast<DWORD>(wParam)));
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CLICK) notifications.push_back(NM_CLICK);
    return Dialog::WindowProc(message, wParam, lParam);
  }

 protected:
  BOOL OnInitDialog() override {
    Dialog::OnInitDialog();
    // The template's controls exist only once the dialog is being created, so the recording
    // objects are attached here rather than in the constructor.
    list.SubclassDlgItem(kList, this);
    notify.SubclassDlgItem(kNotify, this);
    key.SubclassDlgItem(kKeyButton, this);
    list.InsertColumn(0, "Name", 0, 90);
    for (int i = 0; i < 3; ++i) list.InsertItem(i, "row " + std::to_string(i));
    RECT r{250, 150, 300, 200};
    plain.Create(WindowKind::Plain, "", WS_CHILD | WS_VISIBLE, r, this, kPlain);
    return TRUE;
  }
  // Neither override calls the base class, so the dialog stays open and one test can count several
  // keys in a row.
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
  const MessageMap* GetMessageMap() const override {
    // Built once and chained to Dialog's map, so messages without an entry here still find the
    // base handlers.
    static const MessageMap map(Dialog::GetMessageMap(), {OnMessage(WM_PAINT, &LayerDialog::OnPaint),
                                                          OnMessage(WM_ERASEBKGND, &LayerDialog::OnErase)});
    return &map;
  }

 private:
  // The preview's pattern: the parent paints a child pane through GetDC.
  LRESULT OnPaint(WPARAM, LPARAM) {
    if (!paintsPane) return Default();
    ++paints;
    PAINTSTRUCT ps;
    // The empty BeginPaint and EndPaint pair validates the dialog's own area first; the pane is
    // then drawn through its own DC, outside the dialog's paint.
    BeginPaint(m_hWnd, &ps);
    EndPaint(m_hWnd, &ps);
    if (paintsPane) {
      HWND pane = ::GetDlgItem(m_hWnd, kPane);
      HDC hdc = GetDC(pane);
      // Larger than the pane on purpose: the DC clips the fill to the pane's client area.
      RECT all{0, 0, 1000, 1000};
      FillSolidRect(hdc, &all, RGB(0, 0, 200));
      ReleaseDC(pane, hdc);
    }
    return 0;
  }
  LRESULT OnErase(WPARAM wParam, LPARAM) {
    ++erases;
    RECT all{0, 0, 1000, 1000};
    FillSolidRect(reinterpret_cast<HDC>(wParam), &all, RGB(250, 240, 0));
    // TRUE reports the background as erased, so no default fill should follow over the yellow.
    return TRUE;
  }
};

QWidget* W(Window& w) { return w.Widget(); }

// Runs the event loop until at least ms milliseconds have passed, even if the queue empties at
// once, so that paints and posted messages get their turn.
void Settle(int ms = 50) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
}

int Count(const Seen& seen, HWND hwnd, UINT message) {
  return static_cast<int>(std::count(seen.begin(), seen.end(), std::make_pair(hwnd, message)));
}

// Reads one pixel from a fresh grab, stored row after row: in an image 300 wide, (10, 2) is index
// 610. The alpha byte is forced to 255 so the result compares directly with qRgb, which is opaque.
// The point must lie inside the window, as nothing checks it.
QRgb PixelAt(HWND hwnd, int x, int y) {
  PixelSurface image = GrabWindow(hwnd);
  return image.pixels[static_cast<std::size_t>(y * image.width + x)] | 0xFF000000u;
}

class LayerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    Settle();
    // Creating and showing the dialog sends messages of its own; each test starts from an empty
    // log. The paint and erase counters are not reset here, so tests that use them set them to 0
    // themselves.
    dialog.seen.clear();
    dialog.notifications.clear();
  }
  LayerDialog dialog;
};

}  // namespace

// Sends clicks, a context menu request and a close event straight to the widgets of a disabled
// dialog, then checks the log, the selection and the counters for traces of them.
TEST_F(LayerFaults, ADisabledDialogTakesNoMouseMenuOrCloseInput) {
  dialog.AppendSystemMenuItem(16, "About");
  dialog.EnableWindow(FALSE);
  // Row 0 is selected by a call, which disabling does not prevent. The click below aims at row 1,
  // so a click that got through would move the selection from 0 to 1.
  dialog.list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  dialog.seen.clear();

  RECT row;
  dialog.list.GetItemRect(1, &row, LVIR_BOUNDS);
  // Qt's scrolling views take mouse events in their viewport, a child widget found by the object
  // name Qt gives it, not in the outer widget.
  QWidget* viewport = W(dialog.list)->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, (row.top + row.bottom) / 2));
  QTest::mouseClick(W(dialog.notify), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(W(dialog.plain), Qt::LeftButton, {}, QPoint(3, 3));
  // A right click on the background would open the system menu in a loop of
  // its own: it is closed again after a second, and the menu shows as seen.
  bool menuOpened = false;
  QTimer::singleShot(1000, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      menuOpened = true;
      popup->close();
    }
  });
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(150, 120), W(dialog)->mapToGlobal(QPoint(150, 120)));
  QApplication::sendEvent(W(dialog), &menu);
  QCloseEvent close;
  QApplication::sendEvent(W(dialog), &close);
  Settle();

  EXPECT_EQ(dialog.list.GetSelectedItem(), 0);
  EXPECT_TRUE(dialog.notifications.empty());
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_CLOSE, WM_SYSCOMMAND}) {
    for (HWND h : {dialog.GetSafeHwnd(), dialog.list.GetSafeHwnd(), dialog.notify.GetSafeHwnd(),
                   dialog.plain.GetSafeHwnd()})
      EXPECT_EQ(Count(dialog.seen, h, message), 0) << "message " << message;
  }
  EXPECT_FALSE(menuOpened);
  EXPECT_EQ(dialog.cancels, 0);
  EXPECT_TRUE(dialog.IsWindowVisible());

  dialog.EnableWindow(TRUE);
  // The same click on the static now gives exactly one STN_CLICKED, which shows that the silence
  // before came from the disabled state and not from a click that missed.
  QTest::mouseClick(W(dialog.notify), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(dialog.notifications, std::vector<UINT>{STN_CLICKED});
}

// Counts presses over the whole log and again for the target alone. Both must be 1, so a press can
// neither be doubled nor be passed on to the parent as well.
TEST_F(LayerFaults, OnePressIsOneMessageToTheWindowUnderTheMouse) {
  RECT row;
  dialog.list.GetItemRect(1, &row, LVIR_BOUNDS);
  QWidget* viewport = W(dialog.list)->findChild<QWidget*>("qt_scrollarea_viewport");
  struct Case {
    const char* name;
    QWidget* widget;
    QPoint at;
    HWND target;
  };
  for (const Case& c : {Case{"list row", viewport, QPoint(10, (row.top + row.bottom) / 2), dialog.list.GetSafeHwnd()},
                        Case{"notifying static", W(dialog.notify), QPoint(3, 3), dialog.notify.GetSafeHwnd()},
                        Case{"plain child", W(dialog.plain), QPoint(3, 3), dialog.plain.GetSafeHwnd()}}) {
    dialog.seen.clear();
    dialog.notifications.clear();
    QTest::mousePress(c.widget, Qt::LeftButton, {}, c.at);
    QTest::mouseRelease(c.widget, Qt::LeftButton, {}, c.at);
    int presses = 0;
    for (const auto& [h, m] : dialog.seen) presses += m == WM_LBUTTONDOWN;
    EXPECT_EQ(presses, 1) << c.name;
    EXPECT_EQ(Count(dialog.seen, c.target, WM_LBUTTONDOWN), 1) << c.name;
    // An upper bound, since the number differs by case: the static reports STN_CLICKED, while the
    // plain child has nothing to report.
    EXPECT_LE(dialog.notifications.size(), 1u) << c.name;
    QTest::qWait(600);  // no double click with the next case
  }
  // Row 1 was clicked in the first case, and the later clicks on other controls must leave it
  // selected.
  EXPECT_EQ(dialog.list.GetSelectedItem(), 1);
}

TEST_F(LayerFaults, OwnedDialogsAreFixedSizeDialogsTransientForTheirOwner) {
  LayerDialog owned;
  ASSERT_TRUE(owned.Create(&dialog.list));  // a control as parent: its top-level window owns
  owned.ShowWindow(SW_SHOW);
  Settle();
  QWidget* w = W(owned);
  EXPECT_EQ(w->windowType(), Qt::Dialog);
  // The native window must exist before its transient parent can be read.
  ASSERT_NE(w->windowHandle(), nullptr);
  EXPECT_EQ(w->windowHandle()->transientParent(), W(dialog)->windowHandle());
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  const QSize before = w->size();
  // With equal minimum and maximum sizes, Qt clamps the request for 50 more pixels each way back
  // to the old size.
  w->resize(before + QSize(50, 50));
  EXPECT_EQ(w->size(), before);
  // The window stays a separate window of its own, not a child of the owner.
  EXPECT_EQ(w->parentWidget(), nullptr);
  // For a popup window GetParent answers with the owner, so the two views differ on purpose: no
  // parent in Qt, an owner here.
  EXPECT_EQ(GetParent(owned.GetSafeHwnd()), dialog.GetSafeHwnd());
}

// Drawing in the pane must not invalidate the dialog again, or each paint would cause the next;
// yet the drawing must still reach the screen.
TEST_F(LayerFaults, PaintingAChildThroughGetDCFromTheParentsPaintNeitherLoopsNorIsLost) {
  dialog.paintsPane = true;
  dialog.Invalidate();
  Settle(100);
  // Reset after the first paints have settled, so the next half second counts only repaints that
  // nobody asked for. A loop would soon pass the 3 allowed for stray ones.
  dialog.paints = 0;
  Settle(500);
  EXPECT_LE(dialog.paints, 3);
  HWND pane = ::GetDlgItem(dialog.GetSafeHwnd(), kPane);
  QWidget* paneWidget = Window::FromHandle(pane)->Widget();
  // The pane's centre in the dialog's coordinates, because the grab is of the whole dialog; the
  // centre also keeps clear of the black frame.
  const QPoint inside = paneWidget->mapTo(W(dialog), QPoint(paneWidget->width() / 2, paneWidget->height() / 2));
  EXPECT_EQ(PixelAt(dialog.GetSafeHwnd(), inside.x(), inside.y()), qRgb(0, 0, 200));
}

TEST_F(LayerFaults, ADialogErasesItsBackgroundInEraseBackground) {
  dialog.erases = 0;
  dialog.Invalidate();
  Settle(100);
  // One invalidation may erase more than once, so only a minimum is checked; the pixel then proves
  // that the yellow was shown.
  EXPECT_GE(dialog.erases, 1);
  EXPECT_EQ(PixelAt(dialog.GetSafeHwnd(), 200, 5), qRgb(250, 240, 0));
}

TEST_F(LayerFaults, AKeyColouredButtonShowsItsParentsFaceAtItsCorners) {
  // The plain pass must come first, since nothing here turns skinning off again.
  for (bool skinned : {false, true}) {
    if (skinned) {
      StartSkinning();
      SkinWindow(dialog.GetSafeHwnd(), "Dialog");
    }
    dialog.key.Invalidate();
    Settle(100);
    // Read in each pass, as the skin may change the palette.
    const QRgb face = W(dialog)->palette().color(QPalette::Window).rgb() | 0xFF000000u;
    QWidget* button = W(dialog.key);
    const QPoint corner = button->mapTo(W(dialog), QPoint(1, 1));
    // The dialog erases itself in yellow, so the face colour here shows what the button's surface
    // started with, not the dialog's pixels beneath it.
    EXPECT_EQ(PixelAt(dialog.GetSafeHwnd(), corner.x(), corner.y()), face) << "skinned " << skinned;
    // A COLORREF has red in its low byte and a QRgb has blue there, so the face is rebuilt with
    // RGB before comparing.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE) | 0u, RGB(qRed(face), qGreen(face), qBlue(face))) << "skinned " << skinned;
  }
}

TEST_F(LayerFaults, MessageBoxesBelongToTheInnermostEnabledWindow) {
  LayerDialog progress;
  ASSERT_TRUE(progress.Create(&dialog));
  progress.ShowWindow(SW_SHOW);
  dialog.EnableWindow(FALSE);
  // With no active window, the parent must be chosen from the enabled and visible state of the
  // dialogs.
  QApplication::setActiveWindow(nullptr);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QWidget* parent;
  };
  // The cases share both dialogs and run in order: the second starts from the disabled owner the
  // first left behind.
  for (const Case& c : {Case{"progress over its disabled owner", [] {}, W(progress)},
                        Case{"owner enabled, progress hidden",
                             [&] {
                               progress.ShowWindow(SW_HIDE);
                               dialog.EnableWindow(TRUE);
                             },
                             W(dialog)}}) {
    c.arrange();
    QWidget* parent = nullptr;
    // Queued before the call below, which blocks in a loop of its own; the timer fires inside that
    // loop, notes the box's parent and clicks OK to end it.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      parent = box->parentWidget();
      box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowMessageBoxDialog({"Disc is full", "Vantor Plyvex", MB_OK}), IDOK);
    EXPECT_EQ(parent, c.parent) << c.name;
  }
}

// Escape is sent once to the dialog and once to its list, Return once to the dialog, hence two
// cancels and one OK. The owner's counters must stay at 0, so no key climbs on to it.
TEST_F(LayerFaults, EscAndEnterInAModelessDialogReachItsOwnHandlers) {
  LayerDialog owner;
  ASSERT_TRUE(owner.Create());
  owner.ShowWindow(SW_SHOW);
  LayerDialog progress;
  ASSERT_TRUE(progress.Create(&owner));
  progress.ShowWindow(SW_SHOW);
  owner.EnableWindow(FALSE);
  Settle();
  QTest::keyClick(W(progress), Qt::Key_Escape);
  QTest::keyClick(W(progress.list), Qt::Key_Escape);
  QTest::keyClick(W(progress), Qt::Key_Return);
  EXPECT_EQ(progress.cancels, 2);
  EXPECT_EQ(progress.oks, 1);
  EXPECT_EQ(owner.cancels + owner.oks, 0);
}
