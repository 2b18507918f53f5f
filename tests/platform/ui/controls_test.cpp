/*
 * Checks that Qt widgets behind a Windows-style dialog behave and report as Windows controls do.
 * The Controls fixture builds a ControlsDialog from kTemplate for each test; input goes to the Qt
 * widgets, and what reaches the dialog comes back through WindowProc, which logs commands in notes
 * and slider codes in scrolls. The control members are usable only after Create, when
 * DoDataExchange has tied them to their ids. Several tests also check that changes made by the
 * program, unlike the user's, are not reported.
 */
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace {

// Ids run on from 20 to 31, clear of the standard ids such as IDOK (1) and IDCANCEL (2).
enum : int { kPal = 20, kNtsc, kFour, kSixteen, kCheck, kEdit, kCombo, kSlider, kProgress, kList, kLink, kText };

// A control with WS_GROUP starts a group that lasts until the next one that has it: PAL and NTSC
// form one, 4:3 and 16:9 another, and the check box ends the second. Of the two statics only kLink
// has SS_NOTIFY. The order of the entries therefore matters.
const DialogTemplate kTemplate{
    301,
    "Controls",
    0, 0, 220, 160,
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    "Tahoma",
    8,
    {{kPal, WindowKind::Button, "PAL", 4, 4, 50, 10, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON},
     {kNtsc, WindowKind::Button, "NTSC", 4, 16, 50, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
     {kFour, WindowKind::Button, "4:3", 60, 4, 50, 10, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON},
     {kSixteen, WindowKind::Button, "16:9", 60, 16, 50, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
     {kCheck, WindowKind::Button, "Burn", 120, 4, 60, 10, WS_VISIBLE | WS_GROUP | BS_AUTOCHECKBOX},
     {kEdit, WindowKind::Edit, "", 4, 30, 100, 12, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL},
     {kCombo, WindowKind::ComboBox, "", 110, 30, 60, 50, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
      {"4:3", "16:9"}},
     {kSlider, WindowKind::Slider, "", 4, 46, 100, 14, WS_VISIBLE | WS_TABSTOP},
     {kProgress, WindowKind::ProgressBar, "", 110, 46, 100, 10, WS_VISIBLE},
     {kList, WindowKind::ListView, "", 4, 64, 200, 80, WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL},
     {kLink, WindowKind::Static, "Home page", 4, 146, 60, 10, WS_VISIBLE | SS_NOTIFY},
     {kText, WindowKind::Static, "Plain", 70, 146, 60, 10, WS_VISIBLE}}};

class ControlsDialog : public Dialog {
 public:
  ControlsDialog() : Dialog(kTemplate) {}
  std::string label = "preset";
  std::vector<std::pair<int, UINT>> notes;  // (id, code) of WM_COMMAND
  std::vector<WORD> scrolls;
  EditBox edit;
  ComboBox combo;
  Slider slider;
  ProgressBar progress;
  ListView list;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A control's notification carries its window in lParam, with the id in the low word of wParam
    // and the code in the high word; commands without a control are not logged. Logging comes
    // first and the message still goes on to the base class.
    if (message == WM_COMMAND && lParam)
      notes.emplace_back(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)));
    if (message == WM_HSCROLL) scrolls.push_back(LOWORD(static_cast<DWORD>(wParam)));
    return Dialog::WindowProc(message, wParam, lParam);
  }

 protected:
  void DoDataExchange(DataExchange* dx) override {
    DDX_Control(dx, kEdit, edit);
    DDX_Control(dx, kCombo, combo);
    DDX_Control(dx, kSlider, slider);
    DDX_Control(dx, kProgress, progress);
    DDX_Control(dx, kList, list);
    // The text exchange and its limit stay together, since DDV_MaxChars names no control and
    // applies to the field exchanged just before it.
    DDX_Text(dx, kEdit, label);
    DDV_MaxChars(dx, 8);
  }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    dialog.notes.clear();  // the edit's change as its text was exchanged
  }
  // The id must be one from kTemplate, as the window found is used directly.
  QWidget* W(int id) { return dialog.GetDlgItem(id)->Widget(); }
  // Clicks a check or radio button on its box, where it takes clicks.
  void ClickBox(int id) { QTest::mouseClick(W(id), Qt::LeftButton, {}, QPoint(6, W(id)->height() / 2)); }
  int Checked(int id) { return static_cast<int>(dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK)); }
  ControlsDialog dialog;
};

}  // namespace

TEST_F(Controls, RadioButtonsClearOnlyTheirOwnGroup) {
  ClickBox(kPal);
  ClickBox(kSixteen);
  EXPECT_EQ(Checked(kPal), 1);
  EXPECT_EQ(Checked(kSixteen), 1);
  ClickBox(kNtsc);
  EXPECT_EQ(Checked(kPal), 0);
  EXPECT_EQ(Checked(kNtsc), 1);
  EXPECT_EQ(Checked(kSixteen), 1);
  ClickBox(kCheck);
  EXPECT_EQ(Checked(kCheck), 1);
  // Setting the check by message changes the state but sends no BN_CLICKED, so the list below
  // holds only the four mouse clicks.
  dialog.GetDlgItem(kCheck)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  EXPECT_EQ(Checked(kCheck), 0);
  const std::vector<std::pair<int, UINT>> clicks{
      {kPal, BN_CLICKED}, {kSixteen, BN_CLICKED}, {kNtsc, BN_CLICKED}, {kCheck, BN_CLICKED}};
  EXPECT_EQ(dialog.notes, clicks);
}

TEST_F(Controls, EditExchangesItsTextAndKeepsItsLimit) {
  EXPECT_EQ(dialog.edit.GetWindowText(), "preset");
  EXPECT_EQ(dialog.edit.GetLimitText(), 8);
  dialog.edit.SetWindowText("");
  // Eleven characters are typed into a field limited to 8, so the last three are not taken. The
  // label changes only when UpdateData(TRUE) copies the control's text into it.
  QTest::keyClicks(dialog.edit.Widget(), "abcdefghijk");
  dialog.UpdateData(TRUE);
  EXPECT_EQ(dialog.label, "abcdefgh");
  ASSERT_FALSE(dialog.notes.empty());
  EXPECT_EQ(dialog.notes.back(), (std::pair<int, UINT>{kEdit, EN_CHANGE}));
}

TEST_F(Controls, ComboComesWithItsEntriesAndReportsOnlyTheUsersChoice) {
  ASSERT_EQ(dialog.combo.GetCount(), 2);
  EXPECT_EQ(dialog.combo.GetLBText(1), "16:9");
  // With two entries, index 5 is out of range: the call reports CB_ERR and leaves nothing
  // selected.
  EXPECT_EQ(dialog.combo.SetCurSel(5), CB_ERR);
  EXPECT_EQ(dialog.combo.GetCurSel(), -1);
  dialog.combo.SetCurSel(0);
  EXPECT_TRUE(dialog.notes.empty());
  auto* combo = static_cast<QComboBox*>(W(kCombo));
  // Qt emits activated only for a choice by the user, so the test emits it by hand.
  // setCurrentIndex then moves the selection without a report of its own, which leaves exactly one
  // CBN_SELCHANGE.
  emit combo->activated(1);
  combo->setCurrentIndex(1);
  EXPECT_EQ(dialog.combo.GetCurSel(), 1);
  EXPECT_EQ(dialog.notes, (std::vector<std::pair<int, UINT>>{{kCombo, CBN_SELCHANGE}}));
}

TEST_F(Controls, SliderReportsItsScrollCodesToTheParent) {
  dialog.slider.SetRange(0, 100);
  dialog.slider.SetPageSize(5);
  dialog.slider.SetPos(50);
  EXPECT_EQ(dialog.slider.GetPos(), 50);
  EXPECT_TRUE(dialog.scrolls.empty());
  QTest::keyClick(W(kSlider), Qt::Key_PageUp);
  // Qt's Page Up raises the value by one page, 50 to 55. Windows names the codes by direction
  // along the bar, where a greater position is "down", hence TB_PAGEDOWN.
  EXPECT_EQ(dialog.scrolls, (std::vector<WORD>{TB_PAGEDOWN, TB_ENDTRACK}));
  EXPECT_EQ(dialog.slider.GetPos(), 55);
  dialog.scrolls.clear();
  auto* slider = static_cast<QSlider*>(W(kSlider));
  // Plays a drag by hand: press, move, new position, release. Only the first and last codes are
  // checked, as the number of tracking codes between them is not fixed here.
  slider->setSliderDown(true);
  slider->triggerAction(QAbstractSlider::SliderMove);
  slider->setSliderPosition(70);
  slider->setSliderDown(false);
  EXPECT_EQ(dialog.scrolls.front(), TB_THUMBTRACK);
  EXPECT_EQ(dialog.scrolls.back(), TB_ENDTRACK);
  EXPECT_EQ(dialog.slider.GetPos(), 70);
}

TEST_F(Controls, ProgressClampsToItsRange) {
  dialog.progress.SetRange(1, 100);
  struct Case {
    // With the range 1 to 100, a position of 0 is raised to 1 and 250 lowered to 100.
    int set, shown;
  } cases[] = {{0, 1}, {50, 50}, {100, 100}, {250, 100}};
  for (const Case& c : cases) {
    dialog.progress.SetPos(c.set);
    EXPECT_EQ(dialog.progress.GetPos(), c.shown) << c.set;
  }
}

TEST_F(Controls, ListViewKeepsOneSelectionAndAnswersItsRows) {
  HIMAGELIST images = ImageList_Create(30, 20, ILC_COLOR24 | ILC_MASK, 1, 1);
  ImageList_AddSurface(images, PixelSurface(30, 20, 0xFF808080u), RGB(255, 255, 255));
  dialog.list.SetImageList(images, LVSIL_SMALL);
  dialog.list.InsertColumn(0, "", LVCFMT_CENTER, 150);
  for (const char* name : {"a", "b", "c"}) dialog.list.InsertItem(dialog.list.GetItemCount(), name);
  // Inserting at 1 pushes the later rows down, giving a, between, b, c.
  dialog.list.InsertItem(1, "between");
  ASSERT_EQ(dialog.list.GetItemCount(), 4);
  EXPECT_EQ(dialog.list.GetItemText(1), "between");
  EXPECT_EQ(dialog.list.GetSelectedItem(), -1);

  dialog.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  // The list has LVS_SINGLESEL, so selecting row 3 must also clear row 2.
  dialog.list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(dialog.list.GetSelectedItem(), 3);
  EXPECT_EQ(dialog.list.GetItemState(2, LVIS_SELECTED), 0u);

  RECT icon, label;
  ASSERT_TRUE(dialog.list.GetItemRect(1, &icon, LVIR_ICON));
  ASSERT_TRUE(dialog.list.GetItemRect(1, &label, LVIR_LABEL));
  // The 30 by 20 images set the layout: rows are 20 high, so row 1 starts at 20, and its label
  // runs from the icon's right edge at 30 to the column's end at 150.
  EXPECT_EQ(icon.top, 20);
  EXPECT_EQ(icon.right - icon.left, 30);
  EXPECT_EQ(label.left, 30);
  EXPECT_EQ(label.right, 150);
  EXPECT_EQ(label.bottom - label.top, 20);

  // Goes to the viewport, the child that receives a scroll area's mouse input. At 20 per row, y =
  // 45 falls in row 2, which covers 40 to 59.
  QTest::mouseClick(dialog.list.Widget()->findChild<QWidget*>("qt_scrollarea_viewport"), Qt::LeftButton, {},
                    QPoint(50, 45));
  EXPECT_EQ(dialog.list.GetSelectedItem(), 2);
  QTest::keyClick(dialog.list.Widget(), Qt::Key_Down);
  EXPECT_EQ(dialog.list.GetSelectedItem(), 3);
  QTest::keyClick(dialog.list.Widget(), Qt::Key_Up);
  QTest::keyClick(dialog.list.Widget(), Qt::Key_Up);
  EXPECT_EQ(dialog.list.GetSelectedItem(), 1);
  // The selection stays with its item, not its number: removing row 0 turns the selected row 1
  // into row 0. Three rows remain, so 7 is out of range.
  EXPECT_TRUE(dialog.list.DeleteItem(0));
  EXPECT_EQ(dialog.list.GetSelectedItem(), 0);
  EXPECT_FALSE(dialog.list.DeleteItem(7));
  // The window goes before the images, so the list does not outlive what it draws with.
  dialog.DestroyWindow();
  ImageList_Destroy(images);
}

TEST_F(Controls, OnlyStaticsThatAskForItReportClicks) {
  QTest::mouseClick(W(kText), Qt::LeftButton);
  EXPECT_TRUE(dialog.notes.empty());
  QTest::mouseClick(W(kLink), Qt::LeftButton);
  EXPECT_EQ(dialog.notes, (std::vector<std::pair<int, UINT>>{{kLink, STN_CLICKED}}));
  // Removes no style and adds SS_NOTIFY, which has to take effect on a control that already
  // exists.
  dialog.GetDlgItem(kText)->ModifyStyle(0, SS_NOTIFY);
  QTest::mouseClick(W(kText), Qt::LeftButton);
  EXPECT_EQ(dialog.notes.back(), (std::pair<int, UINT>{kText, STN_CLICKED}));
}
