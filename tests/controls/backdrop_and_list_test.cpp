/*
 * Tests two controls by their pixels and by the messages they handle. The backdrop tests draw a
 * bitmap with four coloured quarters, so one sampled pixel shows both where the bitmap lies and
 * which part of it is there; they draw first into a memory canvas and later through a real window.
 * RecordingBackdrop counts paints and keeps the caption presses that a drag produces. The list
 * test attaches a CCursorListCtrl to a control made by the dialog template and checks its strings,
 * cursor and focus.
 */
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "controls/backdrop_dialog.h"
#include "controls/cursor_list_ctrl.h"
#include "platform/ui/window_grab.h"
#include "platform/ui/window_layer.h"
#include "tests/controls/picture_fixture.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00,
                        kWhite = 0xFFFFFF;
enum : int { kList = 40 };

// 20 x 10: red, green, blue and yellow quarters clockwise from the top left.
HBITMAP QuarteredBitmap(int width = 20, int height = 10) {
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      // The halves begin at width / 2 and height / 2, so in a 20 x 10 bitmap (9, 4) is the last
      // red pixel and (10, 5) the first yellow one. The top byte is alpha, set to opaque.
      bitmap->surface.row(y)[x] = 0xFF000000u | (bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed));
    }
  return bitmap;
}

const DialogTemplate kBackdropTemplate{500, "Backdrop", 0, 0, 200, 100, WS_POPUP | WS_CAPTION, "Tahoma", 8, {}};

class RecordingBackdrop : public CBackdropDialog {
 public:
  RecordingBackdrop() : CBackdropDialog(kBackdropTemplate) {}
  std::vector<MSG> posted;
  int paints = 0;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Records the press and still passes it on, so the base class handles it as usual.
    if (message == WM_NCLBUTTONDOWN) posted.push_back({m_hWnd, message, wParam, lParam, {}});
    return CBackdropDialog::WindowProc(message, wParam, lParam);
  }

 protected:
  void OnBackdropPainted(HDC memoryDC) override {
    ++paints;
    // Holds only for a bitmap whose red corner lies at the origin, as with kBackdropTopLeft.
    // GetPixel returns a COLORREF, which has red in the low byte, so kRed would not match here.
    EXPECT_EQ(GetPixel(memoryDC, 0, 0), RGB(255, 0, 0));
  }
};

TEST(BackdropDialog, ArrangesTheBitmapInThirteenWays) {
  // The client is 100 x 50 and the bitmap 20 x 10. Centred, it starts at ((100 - 20) / 2, (50 -
  // 10) / 2) = (40, 20) and ends at (59, 29), so (39, 20) and (60, 29) are white. Tiled, (35, 7)
  // falls on bitmap pixel (15, 7), which is yellow. Stretched five times, (49, 24) comes from (9,
  // 4), still red. At the right edge it starts at x = 80, at the bottom edge at y = 40.
  const struct Case {
    int arrangement;
    std::vector<std::array<int, 3>> pixels;  // x, y, colour
  } cases[] = {
      {kBackdropTile, {{0, 0, kRed}, {25, 0, kRed}, {35, 7, kYellow}, {99, 49, kYellow}}},
      {kBackdropCentre, {{40, 20, kRed}, {59, 29, kYellow}, {39, 20, kWhite}, {60, 29, kWhite}}},
      {kBackdropStretch, {{0, 0, kRed}, {99, 0, kGreen}, {0, 49, kBlue}, {99, 49, kYellow}, {49, 24, kRed}}},
      {kBackdropTileTop, {{0, 0, kRed}, {95, 5, kYellow}, {50, 10, kWhite}}},
      {kBackdropTileBottom, {{0, 40, kRed}, {95, 49, kYellow}, {0, 39, kWhite}}},
      {kBackdropTileLeft, {{0, 0, kRed}, {19, 49, kYellow}, {20, 0, kWhite}}},
      {kBackdropTileRight, {{80, 0, kRed}, {99, 49, kYellow}, {79, 0, kWhite}}},
      {kBackdropTopLeft, {{0, 0, kRed}, {19, 9, kYellow}, {20, 0, kWhite}, {0, 10, kWhite}}},
      {kBackdropTopRight, {{80, 0, kRed}, {99, 9, kYellow}, {79, 0, kWhite}, {99, 10, kWhite}}},
      {kBackdropTopCentre, {{40, 0, kRed}, {59, 9, kYellow}, {39, 0, kWhite}, {60, 0, kWhite}}},
      {kBackdropBottomLeft, {{0, 40, kRed}, {19, 49, kYellow}, {0, 39, kWhite}, {20, 49, kWhite}}},
      {kBackdropBottomRight, {{80, 40, kRed}, {99, 49, kYellow}, {79, 49, kWhite}}},
      {kBackdropBottomCentre, {{40, 40, kRed}, {59, 49, kYellow}, {60, 49, kWhite}, {40, 39, kWhite}}},
  };
  HBITMAP bitmap = QuarteredBitmap();
  for (const Case& c : cases) {
    // A new dialog and canvas for each case, so no pixels remain from the arrangement before.
    CBackdropDialog dialog(kBackdropTemplate);
    dialog.SetBackdrop(bitmap, c.arrangement);
    MemoryCanvas canvas(100, 50);
    dialog.DrawBackdrop(canvas.dc(), 100, 50);
    for (const auto& [x, y, colour] : c.pixels)
      EXPECT_EQ(canvas.rgb(x, y), static_cast<std::uint32_t>(colour)) << "arrangement " << c.arrangement << " at " << x << "," << y;
  }
  // Centred and larger than the client: the halved difference is a huge
  // unsigned number, so nothing lands inside.
  HBITMAP large = QuarteredBitmap(200, 100);
  CBackdropDialog dialog(kBackdropTemplate);
  dialog.SetBackdrop(large, kBackdropCentre);
  MemoryCanvas canvas(100, 50);
  dialog.DrawBackdrop(canvas.dc(), 100, 50);
  // Samples every seventh pixel in both directions, 15 columns by 8 rows.
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 100; x += 7) ASSERT_EQ(canvas.rgb(x, y), kWhite);
  // The test created both bitmaps and deletes them itself, once nothing more is drawn.
  DeleteObject(large);
  DeleteObject(bitmap);
}

TEST(BackdropDialog, ErasingPaintsTheBackdropAndTellsTheDialog) {
  HBITMAP bitmap = QuarteredBitmap();
  RecordingBackdrop dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  PumpWindowMessages();
  RECT client;
  dialog.GetClientRect(&client);
  MemoryCanvas plain(client.right, client.bottom, 0x123456);
  // WM_ERASEBKGND carries the device context in wParam, which lets the test send the painting to
  // its own canvas. With no backdrop set, OnBackdropPainted must not be called.
  dialog.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(plain.dc()));
  EXPECT_EQ(dialog.paints, 0);

  dialog.SetBackdrop(bitmap, kBackdropTopLeft);
  MemoryCanvas backdrop(client.right, client.bottom);
  // A nonzero result tells the system that the background has been erased.
  EXPECT_TRUE(dialog.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(backdrop.dc())));
  EXPECT_EQ(dialog.paints, 1);
  EXPECT_EQ(backdrop.rgb(0, 0), kRed);
  EXPECT_EQ(backdrop.rgb(19, 9), kYellow);
  EXPECT_EQ(backdrop.rgb(30, 30), kWhite);  // the context's background colour
  // On the screen too, through the dialog's own erasing.
  dialog.Invalidate();
  PumpWindowMessages();
  GrabWindowToPng(dialog.GetSafeHwnd(), "backdrop_dialog.png");
  const PixelSurface shown = GrabWindow(dialog.GetSafeHwnd());
  // Surfaces are indexed by row first, so these are the points (2, 2) and (18, 8), both inside the
  // 20 x 10 bitmap at the top left. The mask removes alpha.
  EXPECT_EQ(shown.row(2)[2] & 0xFFFFFF, kRed);
  EXPECT_EQ(shown.row(8)[18] & 0xFFFFFF, kYellow);
  // One paint came from the message sent above and at least one from the window itself; how often
  // the window repaints is not fixed.
  EXPECT_GE(dialog.paints, 2);
  dialog.DestroyWindow();
  DeleteObject(bitmap);
}

TEST(BackdropDialog, APressDragsTheDialogOnlyWhenAsked) {
  RecordingBackdrop dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  QWidget* client = dialog.Widget();
  // With m_dragFlag as constructed, a click must produce no caption press.
  QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 20));
  PumpWindowMessages();
  EXPECT_TRUE(dialog.posted.empty());
  dialog.m_dragFlag = 1;
  QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 20));
  PumpWindowMessages();
  ASSERT_EQ(dialog.posted.size(), 1u);
  // HTCAPTION makes the press count as one on the title bar, which is how the system comes to move
  // the window.
  EXPECT_EQ(dialog.posted[0].wParam, static_cast<WPARAM>(HTCAPTION));
  dialog.DestroyWindow();
}

const DialogTemplate kListTemplate{501, "List", 0, 0, 200, 120, WS_POPUP | WS_CAPTION, "Tahoma", 8,
                                   {{kList, WindowKind::ListView, "", 4, 4, 190, 100, WS_VISIBLE | LVS_REPORT}}};

TEST(CursorList, OwnsItsStringPairsShowsItsCursorAndOnlyTakesTheFocusOnAPress) {
  Dialog dialog(kListTemplate);
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  CCursorListCtrl list;
  ASSERT_TRUE(list.SubclassDlgItem(kList, &dialog));
  list.InsertColumn(0, "Name", 0, 150);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(list.InsertItemWithStrings(i, "item " + std::to_string(i), "first " + std::to_string(i), "second"), i);
  // Stops on null before the next line follows the pointer.
  ASSERT_TRUE(list.GetItemStrings(2));
  EXPECT_EQ(list.GetItemStrings(2)->first, "first 2");
  EXPECT_TRUE(list.DeleteItem(0));
  // Deleting row 0 moves the others up, and each row keeps its own strings: the new row 0 is the
  // former row 1.
  EXPECT_EQ(list.GetItemStrings(0)->first, "first 1");

  // Without a cursor of its own the list returns FALSE for WM_SETCURSOR; once one is set, it
  // returns TRUE and that cursor is the current one.
  EXPECT_FALSE(list.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(list.GetSafeHwnd()), HTCLIENT));
  HCURSOR cursor = LoadStandardCursor(IDC_HAND);
  list.SetListCursor(cursor);
  EXPECT_TRUE(list.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(list.GetSafeHwnd()), HTCLIENT));
  EXPECT_EQ(GetCursor(), cursor);

  // Puts the focus on the dialog first, so that only the press can bring it to the list.
  dialog.SetFocus();
  // Qt delivers mouse events in a scroll area to its viewport child, so the click has to go there
  // and not to the list widget.
  QTest::mouseClick(list.Widget()->findChild<QWidget*>("qt_scrollarea_viewport"), Qt::LeftButton, {},
                    QPoint(30, 30));
  PumpWindowMessages();
  EXPECT_EQ(Window::GetFocus(), &list);
  // The press takes the focus but selects no row.
  EXPECT_EQ(list.GetSelectedItem(), -1);
  // Destroys the window while the list attached to it still exists. Left to the destructors, the
  // list would go first, being declared later.
  dialog.DestroyWindow();
}

}  // namespace
