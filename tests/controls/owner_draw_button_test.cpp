/*
 * Drives COwnerDrawButton inside a live dialog and checks its return codes, painting, hover
 * tracking, clicks, menu and style messages. The fixture builds a dialog for each test, gives the
 * three owner-drawn buttons one fixed size and moves the mouse off them. Painting checks hand
 * DrawItem a filled DRAWITEMSTRUCT over a memory surface and read single pixels back. Mouse checks
 * send events to the widgets instead and compare what the dialog's WindowProc recorded. Notices
 * that are posted rather than sent need PumpMessages before the comparison.
 */
#include "controls/owner_draw_button.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/button_images.h"
#include "platform/sys/message_pump.h"
#include "platform/ui/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_color_change.h"
#include "tests/controls/controls_test_support.h"

namespace {

// DoDataExchange binds the first three ids to members. kOther stays a plain button reached through
// GetDlgItem, a place for the mouse or the focus to go.
enum : int { kBitmap = 100, kIcon, kCaption, kOther };

// Size in pixels of both the real buttons and the memory surfaces. The sample points in the tests
// follow from it: a 16 x 16 icon, once centred, starts at ((40 - 16) / 2, (20 - 16) / 2) = (12,
// 2).
constexpr int kW = 40, kH = 20;
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBehind = RGB(10, 20, 30);  // what lies under the control before it paints
constexpr COLORREF kRed = RGB(220, 0, 0), kGreen = RGB(0, 200, 0), kBlue = RGB(0, 0, 210);

constexpr DWORD kOwnerDrawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// SetUp keeps the positions of the three owner-drawn buttons but replaces their sizes with kW x
// kH.
const DialogTemplate kTemplate{
    401, "Buttons", 0, 0, 200, 80, WS_POPUP | WS_CAPTION | WS_SYSMENU, "Tahoma", 8,
    {{kBitmap, WindowKind::Button, "", 4, 4, 30, 14, kOwnerDrawn},
     {kIcon, WindowKind::Button, "", 40, 4, 30, 14, kOwnerDrawn},
     {kCaption, WindowKind::Button, "Wide caption", 76, 4, 60, 14, kOwnerDrawn},
     {kOther, WindowKind::Button, "Other", 4, 40, 40, 14, WS_VISIBLE | WS_TABSTOP}}};

// Records the messages that reach the parent and then passes each on to Dialog, so default
// handling still runs while a test watches.
class ButtonsDialog : public Dialog {
 public:
  ButtonsDialog() : Dialog(kTemplate) {}
  COwnerDrawButton bitmap, icon, caption;
  int mouseMoveNotes = 0;
  std::vector<WPARAM> commands;      // WM_COMMAND wParam of every command
  // Filled from WM_APP, the message number the menu test registers through SetMenuCallback.
  std::vector<WPARAM> menuNotices;   // the menu notification's wParam

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_BUTTON_MOUSEMOVE) ++mouseMoveNotes;
    if (message == WM_COMMAND) commands.push_back(wParam);
    if (message == WM_APP) menuNotices.push_back(wParam);
    return Dialog::WindowProc(message, wParam, lParam);
  }

 protected:
  // SetUp uses the members as soon as Create returns, so this binding must have happened by then.
  void DoDataExchange(DataExchange* dx) override {
    DDX_Control(dx, kBitmap, bitmap);
    DDX_Control(dx, kIcon, icon);
    DDX_Control(dx, kCaption, caption);
  }
};

// A 16 x 16 icon: opaque, in the colour, with a black left column.
HICON TestIcon(COLORREF color) {
  HBITMAP colour = SplitBitmap(16, 16, 1, RGB(0, 0, 0), color);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  ICONINFO info;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so the originals are still this function's to delete;
  // the icon passes to the caller.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    // Qt gives keyboard focus only within the active window, and the hover and click tests depend
    // on focus moving.
    QApplication::setActiveWindow(dialog.Widget());
    // GetWindowRect answers in screen coordinates while MoveWindow takes the parent's, hence the
    // conversion in between.
    for (COwnerDrawButton* b : {&dialog.bitmap, &dialog.icon, &dialog.caption}) {
      RECT r;
      b->GetWindowRect(&r);
      dialog.ScreenToClient(&r);
      b->MoveWindow(r.left, r.top, kW, kH);
    }
    MoveMouseAway(dialog);
  }

  // Paints the button into a memory surface over kBehind, in the item state.
  void Paint(COwnerDrawButton& button, UINT state, MemorySurface& target) {
    SelectObject(target.dc, sharpFont);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_BUTTON;
    // The pressed or disabled look comes from this argument, so the window itself need be neither.
    // Hover has no flag here: the button takes it from its own tracking, which is why tests call
    // Hover before painting.
    item.itemState = state;
    item.hwndItem = button.GetSafeHwnd();
    item.hDC = target.dc;
    item.rcItem = {0, 0, kW, kH};
    button.DrawItem(&item);
  }
  COLORREF PaintedAt(COwnerDrawButton& button, UINT state, int x, int y) {
    // A fresh surface for each sample: a pixel the button leaves alone reads kBehind, not the
    // remains of an earlier paint.
    MemorySurface target(kW, kH, kBehind);
    Paint(button, state, target);
    return target.At(x, y);
  }
  void Hover(COwnerDrawButton& button) {
    MoveMouseTo(button, {kW / 2, kH / 2});
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(button.IsHovered());
  }
  // Three 30 x 16 state bitmaps whose left 8 columns are transparent.
  void SetThreeBitmaps() {
    // The pairs stand for hover, rest and pressed, in that order: the golden rows below expect
    // green on hover, red at rest and blue when pressed.
    ASSERT_EQ(dialog.bitmap.SetStateBitmaps(SplitBitmap(30, 16, 8, kKey, kGreen), kKey,
                                            SplitBitmap(30, 16, 8, kKey, kRed), kKey,
                                            SplitBitmap(30, 16, 8, kKey, kBlue), kKey),
              BTNST_OK);
  }

  HFONT sharpFont = SharpFont(-11);
  ButtonsDialog dialog;
};

}  // namespace

TEST_F(Buttons, SettersAnswerTheirCodes) {
  COwnerDrawButton& b = dialog.icon;
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  const std::string longUrl(300, 'u');
  // The cases run in order on one button, so each starts from the state the last one left. A
  // missing first icon or a missing cursor is an error, but a missing second icon or missing
  // bitmaps still answer BTNST_OK.
  const std::vector<Case> cases = {
      {"pressed offset style 0", [&] { return b.SetPressedOffset(0); }, BTNST_OK},
      {"pressed offset style 1", [&] { return b.SetPressedOffset(1); }, BTNST_OK},
      {"pressed offset style 2", [&] { return b.SetPressedOffset(2); }, BTNST_BADPARAM},
      {"icon of a missing id", [&] { return b.SetIconIds(9999, 0); }, BTNST_INVALIDRESOURCE},
      {"icon with a grey copy", [&] { return b.SetIconIds(152, BTNST_AUTO_GRAY); }, BTNST_OK},
      {"icon with a missing second id", [&] { return b.SetIconIds(152, 9999); }, BTNST_OK},
      {"bitmaps of missing ids", [&] { return b.SetStateBitmaps(9998, kKey, 9999, kKey, 0, kKey); }, BTNST_OK},
      {"bitmaps of the program", [&] { return b.SetStateBitmaps(133, RGB(0, 0, 255), 132, RGB(0, 0, 255), 134, RGB(0, 0, 255)); }, BTNST_OK},
      {"cursor of a missing id", [&] { return b.SetHoverCursor(9999); }, BTNST_INVALIDRESOURCE},
      {"cursor of the program", [&] { return b.SetHoverCursor(158); }, BTNST_OK},
      {"no cursor", [&] { return b.SetHoverCursor(0); }, BTNST_OK},
      {"a long click URL", [&] { return b.SetClickUrl(longUrl.c_str()); }, BTNST_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Of the 300 characters only the first 259 are kept, although the setter answered BTNST_OK; the
  // code does not reveal the cut.
  EXPECT_EQ(std::string(b.GetClickUrl()), longUrl.substr(0, 259));
}

TEST_F(Buttons, StateBitmapsResetThePressedOffsetAndStyleTwoChangesNothing) {
  COwnerDrawButton& b = dialog.bitmap;
  // Style 1 means an offset of (0, 2) and style 0 means (1, 1). The refused style 2 must leave (0,
  // 2) standing. Setting state bitmaps zeroes the offset, so a caller who wants one has to set it
  // afterwards.
  EXPECT_EQ(b.SetPressedOffset(1), BTNST_OK);
  EXPECT_EQ(b.SetPressedOffset(2), BTNST_BADPARAM);
  EXPECT_EQ(b.GetPressedOffsetX(), 0);
  EXPECT_EQ(b.GetPressedOffsetY(), 2);
  SetThreeBitmaps();
  EXPECT_EQ(b.GetPressedOffsetX(), 0);
  EXPECT_EQ(b.GetPressedOffsetY(), 0);
  b.SetPressedOffset(0);
  EXPECT_EQ(b.GetPressedOffsetX(), 1);
  EXPECT_EQ(b.GetPressedOffsetY(), 1);
}

TEST_F(Buttons, ThreeStateBitmapsCoverTheCornerWithTheirTransparentColourMasked) {
  SetThreeBitmaps();
  COwnerDrawButton& b = dialog.bitmap;
  struct Golden {
    const char* state;
    UINT itemState;
    bool hover;
    POINT at;  // where the bitmap's top-left corner lies
    COLORREF masked, unmasked;
  };
  // The disabled look draws at the image rectangle, centred in the control.
  const Golden rows[] = {
      {"rest", 0, false, {0, 0}, kBehind, kRed},
      {"pressed", ODS_SELECTED, false, {0, 0}, kBehind, kBlue},
      {"disabled", ODS_DISABLED, false, {5, 2}, kBitmapBackground, kRed},
      {"hover", 0, true, {0, 0}, kBehind, kGreen},
  };
  for (const Golden& g : rows) {
    // Nothing moves the mouse away again between rows, so the hover row must stay last or the rows
    // after it would paint as hovered.
    if (g.hover) Hover(b);
    MemorySurface target(kW, kH, kBehind);
    Paint(b, g.itemState, target);
    // Column 3 lies within the 8 transparent columns and column 20 beyond them. For the disabled
    // row, whose 30 x 16 image starts at ((40 - 30) / 2, (20 - 16) / 2) = (5, 2), the samples are
    // (8, 10) and (25, 10). There the masked part shows kBitmapBackground, not the surface
    // beneath.
    EXPECT_EQ(target.At(g.at.x + 3, g.at.y + 8), g.masked) << g.state;
    EXPECT_EQ(target.At(g.at.x + 20, g.at.y + 8), g.unmasked) << g.state;
    // No face and no border outside the bitmaps.
    EXPECT_EQ(target.At(37, 19), kBehind) << g.state;
  }
}

TEST_F(Buttons, TwoBitmapsSitOnTheFaceCentredWithTheFaceShowingThrough) {
  COwnerDrawButton& b = dialog.bitmap;
  // Without a third bitmap the button paints its face first and centres the image, where three
  // bitmaps are drawn from the corner with no face.
  ASSERT_EQ(b.SetStateBitmaps(SplitBitmap(20, 10, 5, kKey, kGreen), kKey, SplitBitmap(20, 10, 5, kKey, kRed), kKey,
                              nullptr, 0),
            BTNST_OK);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The image rectangle starts at ((40 - 20) / 2, (20 - 10) / 2).
  EXPECT_EQ(PaintedAt(b, 0, 12, 8), face);
  // The image covers x 10 to 29 and its transparent columns are 10 to 14, so x 12 shows the face
  // and x 16 the bitmap.
  EXPECT_EQ(PaintedAt(b, 0, 16, 8), kRed);
  EXPECT_EQ(PaintedAt(b, 0, 2, 2), face);
}

TEST_F(Buttons, IconButtonsShowTheGreyOrDarkerCopyAtRestAndTheIconOnHover) {
  const COLORREF colour = RGB(200, 100, 50);
  struct Row {
    int code;
    COLORREF rest;
  };
  for (const Row& row : {Row{BTNST_AUTO_GRAY, RGB(124, 124, 124)}, Row{BTNST_AUTO_DARKER, RGB(150, 75, 37)}}) {
    COwnerDrawButton& b = dialog.icon;
    // The second handle doubles as a mode: a BTNST_AUTO code cast to HICON asks the button to
    // derive the rest picture from the first icon.
    ASSERT_EQ(b.SetIconHandles(TestIcon(colour), reinterpret_cast<HICON>(static_cast<std::intptr_t>(row.code))),
              BTNST_OK);
    // The first pass ends with the button hovered, so the second has to leave it before the rest
    // look can be read.
    MoveMouseAway(dialog);
    LeaveWindow(b);
    // The 16 x 16 icon is centred: its left column at x 12, black in both copies.
    EXPECT_EQ(PaintedAt(b, 0, 20, 10), row.rest) << row.code;
    EXPECT_EQ(PaintedAt(b, 0, 12, 10), RGB(0, 0, 0)) << row.code;
    Hover(b);
    EXPECT_EQ(PaintedAt(b, 0, 20, 10), colour) << row.code;
  }
}

TEST_F(Buttons, OneIconShowsInEveryState) {
  COwnerDrawButton& b = dialog.icon;
  ASSERT_EQ(b.SetIconHandles(TestIcon(kGreen), nullptr), BTNST_OK);
  EXPECT_EQ(PaintedAt(b, 0, 20, 10), kGreen);
  // The icon covers x 12 to 27 and y 2 to 17, so this point falls inside it with or without a
  // one-pixel shift while pressed.
  EXPECT_EQ(PaintedAt(b, ODS_SELECTED, 21, 11), kGreen);
  Hover(b);
  EXPECT_EQ(PaintedAt(b, 0, 20, 10), kGreen);
}

TEST_F(Buttons, TheFlatBorderShowsOnlyOnHoverOrPress) {
  COwnerDrawButton& b = dialog.caption;
  // An empty caption keeps text pixels out of the samples.
  b.SetWindowText("");
  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                 shadow = GetSysColor(COLOR_BTNSHADOW);
  EXPECT_EQ(PaintedAt(b, 0, 0, 0), face);
  EXPECT_EQ(PaintedAt(b, 0, kW - 1, kH - 1), face);
  // Pressed looks sunken, with shadow at the top left and light at the bottom right; hover swaps
  // the two and looks raised.
  EXPECT_EQ(PaintedAt(b, ODS_SELECTED, 0, 0), shadow);
  EXPECT_EQ(PaintedAt(b, ODS_SELECTED, kW - 1, kH - 1), light);
  Hover(b);
  EXPECT_EQ(PaintedAt(b, 0, 0, 0), light);
  EXPECT_EQ(PaintedAt(b, 0, kW - 1, kH - 1), shadow);
  // The button is still hovered here, so the face at the corner shows that the switch alone
  // removed the border.
  b.EnableBorder(FALSE);
  EXPECT_EQ(PaintedAt(b, 0, 0, 0), face);
}

TEST_F(Buttons, ADisabledCaptionIsDrawnTwiceEmbossed) {
  COwnerDrawButton& b = dialog.caption;
  MemorySurface enabled(kW, kH, kBehind), disabled(kW, kH, kBehind);
  Paint(b, 0, enabled);
  Paint(b, ODS_DISABLED, disabled);
  const PixelSurface& on = enabled.bitmap->surface;
  const PixelSurface& off = disabled.bitmap->surface;
  EXPECT_GT(CountColor(on, GetSysColor(COLOR_BTNTEXT)), 10);
  EXPECT_EQ(CountColor(off, GetSysColor(COLOR_BTNTEXT)), 0);
  const int light = CountColor(off, GetSysColor(COLOR_3DHILIGHT));
  const int dark = CountColor(off, GetSysColor(COLOR_3DSHADOW));
  EXPECT_GT(light, 5);
  EXPECT_GT(dark, 10);
  // The light copy lies one pixel right of and below the dark one: the
  // darkest pixel furthest to the top-left has light at (+1, +1).
  for (int y = 0; y + 1 < kH; ++y) {
    for (int x = 0; x + 1 < kW; ++x) {
      // Scans row by row and tests only the first shadow pixel, then ends the test. The neighbour
      // may be light or part of the dark copy; only bare face fails.
      if (PixelAt(off, x, y) != GetSysColor(COLOR_3DSHADOW)) continue;
      EXPECT_NE(PixelAt(off, x + 1, y + 1), GetSysColor(COLOR_BTNFACE));
      return;
    }
  }
}

TEST_F(Buttons, TheParentBackgroundModePaintsTheParentsPixelsUntilColoursChange) {
  QWidget* parent = dialog.Widget();
  QPalette palette = parent->palette();
  palette.setColor(QPalette::Window, QColor(30, 90, 60));
  parent->setPalette(palette);
  dialog.Invalidate();
  COwnerDrawButton& b = dialog.caption;
  // The mode is on after this call even though the argument is FALSE, as the next expectation
  // shows.
  b.UseParentBackground(FALSE);
  EXPECT_EQ(PaintedAt(b, 0, 2, 2), RGB(30, 90, 60));
  palette.setColor(QPalette::Window, QColor(90, 30, 60));
  parent->setPalette(palette);
  dialog.Invalidate();
  EXPECT_EQ(PaintedAt(b, 0, 2, 2), RGB(30, 90, 60)) << "the snapshot is kept";
  // Repainting the parent does not renew the snapshot. A system colour change does, so the next
  // paint picks up the new colour.
  BroadcastSysColorChange();
  EXPECT_EQ(PaintedAt(b, 0, 2, 2), RGB(90, 30, 60));
}

TEST_F(Buttons, EveryWayOutOfHoverClearsIt) {
  struct Way {
    const char* what;
    std::function<void(COwnerDrawButton&)> leave;
  };
  // Each entry ends hover by a different route. The second finishes with a move sent to the button
  // at x 45, beyond its 40-pixel width.
  const std::vector<Way> ways = {
      {"the mouse leaves", [](COwnerDrawButton& b) { LeaveWindow(b); }},
      {"the mouse moves to another window",
       [this](COwnerDrawButton&) { MoveMouseTo(*dialog.GetDlgItem(kOther), {5, 5}); MoveMouseTo(dialog.bitmap, {kW + 5, 5}); }},
      {"the focus goes", [this](COwnerDrawButton&) { dialog.GetDlgItem(kOther)->SetFocus(); }},
      {"the control is disabled", [](COwnerDrawButton& b) { b.EnableWindow(FALSE); }},
      {"a dialog takes over", [](COwnerDrawButton&) {
         Dialog box(DialogTemplate{402, "Box", 0, 0, 60, 30});
         // Queued before DoModal, which blocks: the timer fires inside the modal loop and closes
         // the box.
         QTimer::singleShot(0, [&box] { box.EndDialog(IDOK); });
         box.DoModal();
       }},
      {"cancel mode", [](COwnerDrawButton& b) { b.SendMessage(WM_CANCELMODE); }},
      {"deactivation", [](COwnerDrawButton& b) { b.SendMessage(WM_ACTIVATE, WA_INACTIVE); }},
  };
  SoundRecorder sounds;
  COwnerDrawButton& b = dialog.bitmap;
  b.SetSound("enter.wav");
  for (const Way& way : ways) {
    // Undoes what the previous way did: one leaves the button disabled, another takes its focus.
    // The focus must be back on the button for that way to have something to remove.
    b.EnableWindow(TRUE);
    b.SetFocus();
    MoveMouseAway(dialog);
    LeaveWindow(b);
    Hover(b);
    way.leave(b);
    EXPECT_FALSE(b.IsHovered()) << way.what;
  }
  // One sound for each entry into hover and none for leaving, so the count also shows that every
  // pass began outside hover.
  EXPECT_EQ(sounds.played, std::vector<std::string>(ways.size(), "enter.wav"));
}

TEST_F(Buttons, MovesPostTheirNoticeExceptDragsOntoAControlNotHovered) {
  COwnerDrawButton& b = dialog.bitmap;
  DragMouseOver(b, {5, 5});
  // The notices are posted, so a count of zero means something only after the queue has been
  // emptied.
  PumpMessages();
  EXPECT_FALSE(b.IsHovered());
  EXPECT_EQ(dialog.mouseMoveNotes, 0);
  MoveMouseTo(b, {5, 5});
  MoveMouseTo(b, {6, 5});
  PumpMessages();
  EXPECT_TRUE(b.IsHovered());
  EXPECT_EQ(dialog.mouseMoveNotes, 2);
}

TEST_F(Buttons, AClickOpensTheClickUrlThroughTheDesktopAndReachesTheParent) {
  // Both recorders must exist before the click so that the launch and the sound are captured.
  SpawnRecorder spawner;
  SoundRecorder sounds;
  COwnerDrawButton& b = dialog.caption;
  b.SetClickUrl("https://example.org/buy");
  // With TRUE the sound belongs to the click; the hover test leaves it out and hears the sound on
  // entering.
  b.SetSound("click.wav", nullptr, TRUE);
  QTest::mouseClick(b.Widget(), Qt::LeftButton);
  ASSERT_EQ(spawner.calls.size(), 1u);
  EXPECT_EQ(spawner.calls[0], (std::vector<std::string>{"xdg-open", "https://example.org/buy"}));
  EXPECT_EQ(sounds.played, std::vector<std::string>{"click.wav"});
  EXPECT_EQ(dialog.commands, std::vector<WPARAM>{MAKEWPARAM(kCaption, BN_CLICKED)});
  EXPECT_EQ(Window::GetFocus(), &b);
}

TEST_F(Buttons, ADoubleClickIsASecondClick) {
  QWidget* w = dialog.caption.Widget();
  const QPoint at(5, 5);
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  // Qt delivers the second press of a double click as MouseButtonDblClick, not as another press.
  // The button has to treat it as a press, or the release after it would yield no second command.
  QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &second);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  EXPECT_EQ(dialog.commands, std::vector<WPARAM>(2, MAKEWPARAM(kCaption, BN_CLICKED)));
}

TEST_F(Buttons, TheDropDownMenuNotifiesShowsBelowAndPostsTheChoice) {
  HMENU menu = CreatePopupMenu(), popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 501, "&First");
  AppendMenu(popup, MF_STRING, 502, "&Second");
  // The button drops down the popup nested in this menu, not the menu itself, so the notice and
  // the later messages carry the popup's handle.
  AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "Menu");
  COwnerDrawButton& b = dialog.caption;
  b.SetMenu(menu, dialog.GetSafeHwnd());
  b.SetMenuCallback(dialog.GetSafeHwnd(), WM_APP, 7);
  // Picks the second item once the menu shows.
  QPoint shownAt;
  // The open menu may run its own event loop inside the click, so the choice is made from a timer
  // that polls until the menu is visible, not from code after mouseClick.
  QTimer picker;
  QObject::connect(&picker, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!shown || !shown->isVisible()) return;
    picker.stop();
    shownAt = shown->pos();
    shown->setActiveAction(shown->actions()[1]);
    QTest::keyClick(shown, Qt::Key_Return);
  });
  picker.start(20);
  QTest::mouseClick(b.Widget(), Qt::LeftButton);
  PumpMessages();
  EXPECT_EQ(dialog.menuNotices, std::vector<WPARAM>{reinterpret_cast<WPARAM>(popup)});
  EXPECT_EQ(shownAt, b.Widget()->mapToGlobal(QPoint(0, kH)));
  ASSERT_EQ(dialog.commands.size(), 2u);
  EXPECT_EQ(dialog.commands[0], MAKEWPARAM(kCaption, BN_CLICKED));
  // The low word is the id of the chosen item and the high word is 0, which marks a command from a
  // menu. It follows the button's own BN_CLICKED.
  EXPECT_EQ(dialog.commands[1], MAKEWPARAM(502, 0));
  // The letter matches the mnemonic of "&Second", at position 1, so the answer tells the menu to
  // execute item 1.
  EXPECT_EQ(b.SendMessage(WM_MENUCHAR, 's', reinterpret_cast<LPARAM>(popup)), MAKELONG(1, MNC_EXECUTE));
  // The menu's own items are measured; another menu's are left alone.
  HMENU foreign = CreatePopupMenu();
  AppendMenu(foreign, MF_STRING, 501, "&First");
  // Both menus hold an item 501, so only the menu handle in itemData tells them apart.
  for (HMENU owner : {popup, foreign}) {
    MEASUREITEMSTRUCT item;
    item.CtlType = ODT_MENU;
    item.itemID = 501;
    item.itemData = reinterpret_cast<DWORD_PTR>(owner);
    const LRESULT handled = b.SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(handled != 0, owner == popup);
    EXPECT_EQ(item.itemHeight > 0, owner == popup);
  }
  DestroyMenu(foreign);
}

TEST_F(Buttons, StylesKeepTheButtonOwnerDrawnAndSetItsDialogCode) {
  COwnerDrawButton& b = dialog.caption;
  // This message would normally replace the type bits and end owner drawing. The button keeps its
  // type and reports the default state through WM_GETDLGCODE instead.
  b.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_TRUE(b.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
  b.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_FALSE(b.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
  EXPECT_TRUE(b.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON);
  // Outside checkbox mode the check stays off.
  EXPECT_EQ(b.SendMessage(BM_SETCHECK, BST_CHECKED), 0);
  EXPECT_EQ(b.SendMessage(BM_GETCHECK), BST_UNCHECKED);
}

TEST_F(Buttons, DerivedColoursFollowTheirFormulas) {
  // The plain mean of 200, 100 and 50 is 116, so 124 shows that the grey weights its channels.
  EXPECT_EQ(GreyColor(RGB(200, 100, 50)), RGB(124, 124, 124));
  // Takes a quarter off each channel and drops the fraction: 50 * 0.75 = 37.5 becomes 37.
  EXPECT_EQ(DarkenColor(RGB(200, 100, 50), 0.25), RGB(150, 75, 37));
  EXPECT_EQ(DarkenColor(RGB(200, 100, 50), 1.0), RGB(0, 0, 0));
  EXPECT_EQ(DarkenColor(RGB(200, 100, 50), 0.0), RGB(200, 100, 50));
  // A factor above 1 leaves the colour unchanged; clamping it to 1 would have given black.
  EXPECT_EQ(DarkenColor(RGB(200, 100, 50), 1.5), RGB(200, 100, 50));
}

TEST_F(Buttons, TheHoverCursorAndTheHintShowOverTheButton) {
  COwnerDrawButton& b = dialog.bitmap;
  ASSERT_EQ(b.SetHoverCursor(158), BTNST_OK);
  b.SetHintText("About Vantor Plyvex");
  EXPECT_TRUE(b.Widget()->toolTip().contains("About Vantor Plyvex"));
  Hover(b);
  // Qt reports BitmapCursor for a cursor made from pixels, so a standard shape left on the widget
  // would fail here.
  EXPECT_EQ(b.Widget()->cursor().shape(), Qt::BitmapCursor);
  b.SetHintText("About", FALSE);
  EXPECT_TRUE(b.Widget()->toolTip().isEmpty()) << "an inactive hint shows nothing";
}
