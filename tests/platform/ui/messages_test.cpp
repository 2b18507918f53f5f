/*
 * Checks how messages travel between controls, their dialog and the queue. A click reaches the
 * button's own handlers first and then, unless it is kept, the dialog as a command, which the
 * dialog notes in a list. Sent messages run at once, while posted ones wait until PumpMessages
 * runs. The remaining tests follow keys, the close box and a modal loop to the state they leave
 * the dialog in.
 */
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/sys/message_pump.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace {

constexpr int kButton = 10;
constexpr int kOther = 11;
constexpr UINT WM_PRIVATE = WM_USER + 0x20;

// Other is the default button, so Enter on the dialog itself presses it and not Go, though Go
// comes first.
const DialogTemplate kTemplate{300,
                               "Messages",
                               0, 0, 160, 80,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               "Tahoma",
                               8,
                               {{kButton, WindowKind::Button, "Go", 10, 10, 50, 14, WS_VISIBLE | WS_TABSTOP},
                                {kOther, WindowKind::Button, "Other", 70, 10, 50, 14,
                                 WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON}}};

// A button that sees its own clicks first; it passes them on to the dialog
// unless told to keep them.
class ReflectingButton : public Button {
 public:
  // With keep set, the reflected click ends at the button; with eatPress set, the button's default
  // handling never sees the press.
  bool keep = false;
  bool eatPress = false;
  int reflected = 0;
  std::vector<UINT> seen;

 protected:
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(Button::GetMessageMap(),
                                {OnReflectedCommand(BN_CLICKED, &ReflectingButton::OnClicked),
                                 OnMessage(WM_LBUTTONDOWN, &ReflectingButton::OnLButtonDown)});
    return &map;
  }

 private:
  BOOL OnClicked() {
    ++reflected;
    // TRUE marks the command as handled, so the dialog does not get it.
    return keep;
  }
  LRESULT OnLButtonDown(WPARAM, LPARAM) {
    seen.push_back(WM_LBUTTONDOWN);
    // Without Default the underlying control never goes down, so the release that follows makes no
    // click.
    return eatPress ? 0 : Default();
  }
};

class MessagesDialog : public Dialog {
 public:
  MessagesDialog() : Dialog(kTemplate) {}
  ReflectingButton button;
  std::vector<int> commands;
  std::vector<std::pair<UINT, WPARAM>> privates;
  int helps = 0;

 protected:
  // Ties the member to the template's Go button, so the clicks pass through its message map.
  void DoDataExchange(DataExchange* dx) override { DDX_Control(dx, kButton, button); }
  const MessageMap* GetMessageMap() const override {
    static const MessageMap map(Dialog::GetMessageMap(),
                                {OnCommand(kButton, &MessagesDialog::OnButton),
                                 OnCommand(kOther, &MessagesDialog::OnOther),
                                 OnMessage(WM_PRIVATE, &MessagesDialog::OnPrivate),
                                 OnMessage(WM_HELP, &MessagesDialog::OnHelp)});
    return &map;
  }

 private:
  void OnButton() { commands.push_back(kButton); }
  void OnOther() { commands.push_back(kOther); }
  LRESULT OnPrivate(WPARAM wParam, LPARAM lParam) {
    privates.emplace_back(WM_PRIVATE, wParam);
    // A result that depends on lParam shows that SendMessage hands back the handler's own answer:
    // 21 gives 42.
    return lParam * 2;
  }
  LRESULT OnHelp(WPARAM, LPARAM) {
    ++helps;
    return TRUE;
  }
};

class Messages : public ::testing::Test {
 protected:
  // The dialog is created but not shown; tests that need it visible show it themselves.
  void SetUp() override { ASSERT_TRUE(dialog.Create()); }
  MessagesDialog dialog;
};

}  // namespace

TEST_F(Messages, SendIsImmediateAndPostWaitsForTheLoopInOrder) {
  EXPECT_EQ(dialog.SendMessage(WM_PRIVATE, 7, 21), 42);
  ASSERT_EQ(dialog.privates.size(), 1u);
  dialog.PostMessage(WM_PRIVATE, 1);
  dialog.PostMessage(WM_PRIVATE, 2);
  // Still 1 after two posts, as nothing has pumped the queue yet.
  EXPECT_EQ(dialog.privates.size(), 1u);
  PumpMessages();
  ASSERT_EQ(dialog.privates.size(), 3u);
  EXPECT_EQ(dialog.privates[1].second, 1u);
  EXPECT_EQ(dialog.privates[2].second, 2u);
}

TEST_F(Messages, PostedFromAnotherThreadArrivesAndPostsToAGoneWindowAreDropped) {
  HWND h = dialog.GetSafeHwnd();
  // Joined before pumping, so the message is surely queued, and its handler runs on this thread,
  // not on the poster's.
  std::thread([h] { PostMessage(h, WM_PRIVATE, 9, 0); }).join();
  PumpMessages();
  ASSERT_EQ(dialog.privates.size(), 1u);
  EXPECT_EQ(dialog.privates[0].second, 9u);

  // Posted while the window still exists and destroyed before the pump: the message must vanish
  // with its window, leaving the count at 1.
  dialog.PostMessage(WM_PRIVATE, 3);
  dialog.DestroyWindow();
  PumpMessages();
  EXPECT_EQ(dialog.privates.size(), 1u);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, WM_PRIVATE, 0, 0), 0);
}

TEST_F(Messages, AControlSeesItsReflectedClickFirstAndMayKeepIt) {
  QTest::mouseClick(dialog.button.Widget(), Qt::LeftButton);
  EXPECT_EQ(dialog.button.reflected, 1);
  EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
  dialog.button.keep = true;
  QTest::mouseClick(dialog.button.Widget(), Qt::LeftButton);
  EXPECT_EQ(dialog.button.reflected, 2);
  // Still one entry after two clicks: the second was reflected but kept.
  EXPECT_EQ(dialog.commands, std::vector<int>{kButton});
}

TEST_F(Messages, AHandlerThatSkipsDefaultHandlingTakesTheEventFromTheControl) {
  dialog.button.eatPress = true;
  QTest::mouseClick(dialog.button.Widget(), Qt::LeftButton);
  EXPECT_EQ(dialog.button.seen, std::vector<UINT>{WM_LBUTTONDOWN});
  EXPECT_TRUE(dialog.commands.empty());
}

// Return on Other and Enter on the dialog both press Other, which gives two entries. Escape comes
// last because it hides the dialog.
TEST_F(Messages, KeysOfADialog) {
  dialog.ShowWindow(SW_SHOW);
  QWidget* focus = dialog.GetDlgItem(kButton)->Widget();
  QTest::keyClick(focus, Qt::Key_F1);
  EXPECT_EQ(dialog.helps, 1);
  QTest::keyClick(dialog.GetDlgItem(kOther)->Widget(), Qt::Key_Return);
  QTest::keyClick(dialog.Widget(), Qt::Key_Enter);
  EXPECT_EQ(dialog.commands, (std::vector<int>{kOther, kOther}));
  QTest::keyClick(focus, Qt::Key_Escape);
  EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST_F(Messages, ModalDialogDisablesItsOwnerUntilItEnds) {
  dialog.ShowWindow(SW_SHOW);
  MessagesDialog modal;
  bool ownerEnabledWhileModal = true;
  // Queued before DoModal blocks, this runs inside the modal loop, the only time the owner's
  // disabled state can be seen, and then ends that loop.
  QTimer::singleShot(0, [&] {
    ownerEnabledWhileModal = dialog.IsWindowEnabled();
    modal.EndDialog(IDCANCEL);
  });
  // The modal dialog is given no parent, so the main window serves as its owner. It is cleared
  // afterwards because the fixture's dialog does not outlive the test.
  SetMainWindow(&dialog);
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
  SetMainWindow(nullptr);
  EXPECT_FALSE(ownerEnabledWhileModal);
  EXPECT_TRUE(dialog.IsWindowEnabled());
}

TEST_F(Messages, TheCloseBoxCancelsTheDialog) {
  dialog.ShowWindow(SW_SHOW);
  dialog.Widget()->close();
  EXPECT_FALSE(dialog.IsWindowVisible());
  // Closing only hides this dialog; its handle stays valid, as nothing has destroyed the window.
  EXPECT_TRUE(dialog.GetSafeHwnd());
}
