/*
 * Checks windows through what Qt ends up showing: the cursor, the tooltip, the icon and the pixels
 * of a grab. The fixture shows a dialog with a hover button bound to it, and the tests send Qt
 * mouse events and read back what the button's handlers recorded. Others draw through device
 * contexts, walk the tab order or build a cursor from two bitmaps. Mouse capture is global state,
 * so the test that takes it also releases it.
 */
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/window_grab.h"

namespace {

// kPlain is not in the template; the painting test creates that window itself.
enum : int { kHover = 40, kPlain, kPane, kFirst, kSecond, kThird };

const DialogTemplate kTemplate{
    302,
    "Windows",
    0, 0, 200, 120,
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    "Tahoma",
    8,
    {{kHover, WindowKind::Button, "Hover", 4, 4, 50, 14, WS_VISIBLE | WS_TABSTOP},
     {kPane, WindowKind::Static, "", 60, 4, 60, 40, WS_VISIBLE | SS_BLACKFRAME},
     {kFirst, WindowKind::Edit, "", 4, 60, 40, 12, WS_VISIBLE | WS_TABSTOP},
     {kSecond, WindowKind::Edit, "", 50, 60, 40, 12, WS_VISIBLE | WS_TABSTOP | WS_DISABLED},
     {kThird, WindowKind::Edit, "", 100, 60, 40, 12, WS_VISIBLE | WS_TABSTOP}}};

// Follows the mouse: asks for the leave message, shows a hand over itself.
class HoverButton : public Button {
 public:
  std::vector<UINT> seen;
  std::vector<POINT> moves;
  HCURSOR cursor = LoadStandardCursor(IDC_HAND);

 protected:
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(Button::GetMessageMap(),
                                {OnMessage(WM_MOUSEMOVE, &HoverButton::OnMouseMove),
                                 OnMessage(WM_MOUSELEAVE, &HoverButton::OnMouseLeave),
                                 OnMessage(WM_SETCURSOR, &HoverButton::OnSetCursor)});
    return &map;
  }

 private:
  LRESULT OnMouseMove(WPARAM, LPARAM lParam) {
    seen.push_back(WM_MOUSEMOVE);
    moves.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    // A request is good for one leave message only, so it is made anew on each move.
    TrackMouseEvent(&track);
    return Default();
  }
  LRESULT OnMouseLeave(WPARAM, LPARAM) {
    seen.push_back(WM_MOUSELEAVE);
    return 0;
  }
  LRESULT OnSetCursor(WPARAM, LPARAM) {
    SetCursor(cursor);
    // TRUE says the cursor is settled, so default handling does not replace it.
    return TRUE;
  }
};

// A window that paints itself red.
class RedWindow : public Window {
 protected:
  const MessageMap* GetMessageMap() const override {
    // No base map is chained; WM_PAINT is the only message handled here.
    static const MessageMap map(nullptr, {OnMessage(WM_PAINT, &RedWindow::OnPaint)});
    return &map;
  }

 private:
  LRESULT OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(m_hWnd, &paint);
    FillSolidRect(hdc, &paint.rcPaint, RGB(255, 0, 0));
    EndPaint(m_hWnd, &paint);
    return 0;
  }
};

class WindowsDialog : public Dialog {
 public:
  WindowsDialog() : Dialog(kTemplate) {}
  HoverButton hover;

 protected:
  void DoDataExchange(DataExchange* dx) override { DDX_Control(dx, kHover, hover); }
};

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
  }
  QWidget* W(int id) { return dialog.GetDlgItem(id)->Widget(); }
  // The grab covers the whole dialog, so a point in a control is first mapped to the dialog's
  // coordinates.
  std::uint32_t At(const PixelSurface& grab, QWidget* w, int x, int y) {
    const QPoint p = w->mapTo(dialog.Widget(), QPoint(x, y));
    return grab.row(p.y())[p.x()];
  }
  WindowsDialog dialog;
};

}  // namespace

TEST_F(Windows, LeaveIsReportedOnceForEachRequestAndTheCursorIsTheWindowsChoice) {
  QTest::mouseMove(W(kHover), QPoint(5, 5));
  ASSERT_EQ(dialog.hover.seen, std::vector<UINT>{WM_MOUSEMOVE});
  EXPECT_EQ(W(kHover)->cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(W(kHover), &leave);
  // The second leave has no new move before it, so no request is pending and nothing more is
  // recorded.
  QCoreApplication::sendEvent(W(kHover), &leave);
  EXPECT_EQ(dialog.hover.seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSELEAVE}));
}

TEST_F(Windows, TheCapturingWindowGetsTheMouseInItsOwnCoordinates) {
  SetCapture(dialog.hover.GetSafeHwnd());
  EXPECT_EQ(GetCapture(), dialog.hover.GetSafeHwnd());
  // The mouse moves over another control, but the capturing button gets the message. Its
  // coordinates are relative to the button, so they may lie outside it; the expected point goes
  // through screen coordinates to allow for that.
  QTest::mouseMove(W(kThird), QPoint(2, 3));
  ReleaseCapture();
  ASSERT_FALSE(dialog.hover.moves.empty());
  const QPoint expected = W(kHover)->mapFromGlobal(W(kThird)->mapToGlobal(QPoint(2, 3)));
  EXPECT_EQ(dialog.hover.moves.back().x, expected.x());
  EXPECT_EQ(dialog.hover.moves.back().y, expected.y());
  EXPECT_EQ(GetCapture(), nullptr);
}

// Covers both ways to draw: red from inside WM_PAINT, and blue through GetDC with no paint message
// at all.
TEST_F(Windows, PaintingThroughBeginPaintAndGetDCShowsOnScreen) {
  RedWindow red;
  ASSERT_TRUE(red.Create(WindowKind::Plain, "", WS_CHILD | WS_VISIBLE, {150, 80, 190, 100}, &dialog, kPlain));
  Window* pane = dialog.GetDlgItem(kPane);
  HDC hdc = GetDC(pane->GetSafeHwnd());
  RECT client;
  pane->GetClientRect(&client);
  FillSolidRect(hdc, &client, RGB(0, 0, 255));
  ReleaseDC(pane->GetSafeHwnd(), hdc);
  // FALSE asks for a repaint without erasing, and the blue must survive it.
  pane->Invalidate(FALSE);
  const PixelSurface grab = GrabWindow(dialog.GetSafeHwnd());
  // Pixels are read as alpha, red, green, blue from the high byte down, so opaque red is
  // 0xFFFF0000.
  EXPECT_EQ(At(grab, red.Widget(), 10, 10), 0xFFFF0000u);
  EXPECT_EQ(At(grab, pane->Widget(), 20, 20), 0xFF0000FFu);
}

// The order is hover, first, second, third. The static pane has no WS_TABSTOP and second starts
// disabled, so first leads to third, and third wraps to hover. Going back from hover wraps to
// third.
TEST_F(Windows, TabOrderSkipsDisabledControlsAndWraps) {
  Window* first = dialog.GetDlgItem(kFirst);
  Window* third = dialog.GetDlgItem(kThird);
  EXPECT_EQ(dialog.GetNextDlgTabItem(first), third);
  EXPECT_EQ(dialog.GetNextDlgTabItem(third), &dialog.hover);
  EXPECT_EQ(dialog.GetNextDlgTabItem(&dialog.hover, TRUE), third);
  dialog.GetDlgItem(kSecond)->EnableWindow(TRUE);
  EXPECT_EQ(dialog.GetNextDlgTabItem(first), dialog.GetDlgItem(kSecond));
}

TEST_F(Windows, TooltipsShowTheirTextWhileActive) {
  ToolTip tip;
  // Adding a tool must fail until the tooltip window has been created.
  EXPECT_FALSE(tip.AddTool(&dialog.hover, "Add Video files"));
  ASSERT_TRUE(tip.Create(&dialog));
  ASSERT_TRUE(tip.AddTool(&dialog.hover, "Add Video files"));
  EXPECT_EQ(W(kHover)->toolTip().toStdString(), "Add Video files");
  tip.UpdateTipText("Delete", &dialog.hover);
  EXPECT_EQ(W(kHover)->toolTip().toStdString(), "Delete");
  tip.Activate(FALSE);
  // Deactivating takes the text off the widget, so Qt has nothing to show.
  EXPECT_TRUE(W(kHover)->toolTip().isEmpty());
}

TEST_F(Windows, IconsAndCursorsFromTheDrawingLayerKeepTheirTransparencyAndHotSpot) {
  HDC screen = CreateScreenDC();
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, mask);
  // The right half, x from 8 to 15, is painted white in the mask.
  RECT right{8, 0, 16, 16};
  FillSolidRect(dc, &right, RGB(255, 255, 255));
  // The mask is taken out of the DC before the DC goes and before the bitmap is used for the
  // cursor.
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO info;
  info.fIcon = FALSE;
  info.xHotspot = 3;
  info.yHotspot = 4;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HCURSOR cursor = CreateIconIndirect(&info);
  // CreateIconIndirect makes its own copies, so both bitmaps can be deleted before the cursor is
  // used.
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(screen);

  dialog.SetIcon(cursor, TRUE);
  EXPECT_FALSE(dialog.Widget()->windowIcon().isNull());
  dialog.hover.cursor = cursor;
  // The move makes the button choose its cursor again, now the new one.
  QTest::mouseMove(W(kHover), QPoint(5, 5));
  const QCursor shown = W(kHover)->cursor();
  EXPECT_EQ(shown.hotSpot(), QPoint(3, 4));
  const QImage image = shown.pixmap().toImage();
  // x = 2 lies in the half left unpainted, x = 12 in the white one.
  EXPECT_EQ(qAlpha(image.pixel(2, 5)), 255);
  EXPECT_EQ(qAlpha(image.pixel(12, 5)), 0) << "the mask's white half is transparent";
  // The icon is taken off the dialog before the handle behind it is destroyed.
  dialog.SetIcon(nullptr, TRUE);
  EXPECT_TRUE(dialog.Widget()->windowIcon().isNull());
  DestroyCursor(cursor);
}
