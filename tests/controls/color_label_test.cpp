/*
 * Checks coloured static labels inside a real dialog: the colours and font they give for painting,
 * their blinking, and what a click on them starts. The dialog ties three label objects to its
 * controls, and the tests then send the labels the messages that a paint or a timer would cause.
 * Clicks go through the real widgets, with a recorder in place of the program that would open the
 * address.
 */
#include "controls/color_label.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ui/dialog.h"
#include "tests/controls/controls_test_support.h"

namespace {

enum : int { kTitle = 300, kWeb, kScript };

// The first label also holds a web address but lacks SS_NOTIFY, so its click test depends on the
// style and not on the text.
const DialogTemplate kTemplate{
    404, "Labels", 0, 0, 200, 60, WS_POPUP | WS_CAPTION | WS_SYSMENU, "Tahoma", 8,
    {{kTitle, WindowKind::Static, "https://example.org/plain", 4, 4, 150, 12, WS_VISIBLE},
     {kWeb, WindowKind::Static, "https://example.org/about", 4, 20, 150, 12, WS_VISIBLE | SS_NOTIFY},
     {kScript, WindowKind::Static, "javascript:alert(1)", 4, 36, 150, 12, WS_VISIBLE | SS_NOTIFY}}};

class LabelsDialog : public Dialog {
 public:
  LabelsDialog() : Dialog(kTemplate) {}
  CColorLabel title, web, script;

 protected:
  // Runs while the dialog is created and attaches the members to the controls; before that the
  // labels have no window.
  void DoDataExchange(DataExchange* dx) override {
    DDX_Control(dx, kTitle, title);
    DDX_Control(dx, kWeb, web);
    DDX_Control(dx, kScript, script);
  }
};

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
  }
  // The label's answer to the colour request of its paint, on a fresh context.
  HBRUSH AskColours(CColorLabel& label, HDC hdc) {
    LRESULT brush = 0;
    // Calls the label's own handler for the notification its parent would pass back to it, so the
    // test can look at the context afterwards.
    label.OnChildNotify(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                        reinterpret_cast<LPARAM>(label.GetSafeHwnd()), &brush);
    return reinterpret_cast<HBRUSH>(brush);
  }
  // Sends the tick directly, so no test waits for a real timer.
  void Tick(CColorLabel& label) { label.SendMessage(WM_TIMER, 1); }

  LabelsDialog dialog;
};

}  // namespace

TEST_F(Labels, TheDefaultsAreHeavyArialInTheWindowTextColourOnTheFaceBrush) {
  HDC hdc = CreateCompatibleDC(nullptr);
  HBRUSH brush = AskColours(dialog.title, hdc);
  EXPECT_EQ(brush, dialog.title.GetBackgroundBrush());
  LOGBRUSH described;
  GetObject(brush, sizeof(described), &described);
  EXPECT_EQ(described.lbColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetTextColor(hdc), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(GetBkMode(hdc), TRANSPARENT);
  LOGFONT lf;
  // The answer also selects the label's font into the context, which is where it is read from.
  GetObject(GetCurrentObject(hdc, OBJ_FONT), sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, 14);
  EXPECT_EQ(lf.lfWeight, 956);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  DeleteDC(hdc);
  // The answers above come from a bare context; this shows that a real paint uses the text colour
  // too.
  EXPECT_GT(CountColor(PaintedSurface(dialog.title), GetSysColor(COLOR_WINDOWTEXT)), 10);
}

TEST_F(Labels, TimerTicksBlinkAsTheModeSays) {
  CColorLabel& label = dialog.title;
  const std::string text = label.GetWindowText();
  Tick(label);
  EXPECT_EQ(label.GetBlinkPhase(), 1);
  EXPECT_EQ(label.GetWindowText(), text) << "no blinking: only the phase changes";

  // The text alternates between the given one and an empty one, a change per tick.
  label.SetBlink(CColorLabel::kTextBlink, "Blinking");
  Tick(label);
  EXPECT_EQ(label.GetWindowText(), "Blinking");
  Tick(label);
  EXPECT_EQ(label.GetWindowText(), "");

  label.SetBlink(CColorLabel::kBackgroundBlink);
  HDC hdc = CreateCompatibleDC(nullptr);
  // No tick came since the text was blanked, so the label is in its plain half. The next tick
  // brings the phase to 0, and with it the blink brush.
  EXPECT_EQ(AskColours(label, hdc), label.GetBackgroundBrush());
  Tick(label);
  EXPECT_EQ(label.GetBlinkPhase(), 0);
  EXPECT_EQ(AskColours(label, hdc), label.GetBlinkBrush());
  DeleteDC(hdc);
}

TEST_F(Labels, AClickOnANotifyingLabelOpensItsTextWhenItIsAnOpenableUrl) {
  SpawnRecorder spawner;
  // A label without SS_NOTIFY lets the mouse through to the dialog.
  QTest::mouseClick(dialog.Widget(), Qt::LeftButton, {}, dialog.title.Widget()->mapTo(dialog.Widget(), QPoint(3, 3)));
  EXPECT_TRUE(spawner.calls.empty()) << "without SS_NOTIFY the click is the parent's";
  auto click = [](CColorLabel& label) { QTest::mouseClick(label.Widget(), Qt::LeftButton, {}, QPoint(3, 3)); };
  click(dialog.web);
  ASSERT_EQ(spawner.calls.size(), 1u);
  // The address is an argument of its own, not part of a shell command line.
  EXPECT_EQ(spawner.calls[0], (std::vector<std::string>{"xdg-open", "https://example.org/about"}));
  click(dialog.script);
  // The count stays at one: the label notifies, but its javascript address is refused.
  EXPECT_EQ(spawner.calls.size(), 1u);
}
