#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/window_grab.h"
#include "tests/controls/controls_test_support.h"
#include "tests/controls/showcase_dialog.h"

namespace {

class Showcase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    MoveMouseAway(dialog);
    grab = GrabWindow(dialog.GetSafeHwnd());
    ASSERT_TRUE(GrabWindowToPng(dialog.GetSafeHwnd(), "controls_showcase.png"));
  }
  // The grab's colour at a point of a control.
  COLORREF At(Window& control, int x, int y) {
    const QPoint p = control.Widget()->mapTo(dialog.Widget(), QPoint(x, y));
    return PixelAt(grab, p.x(), p.y());
  }
  // How many pixels of the control's part of the grab have the colour, or
  // one near it (text is drawn smoothed).
  int CountIn(Window& control, COLORREF color, int tolerance = 40) {
    auto near = [&](COLORREF c) {
      return std::abs(GetRValue(c) - GetRValue(color)) <= tolerance &&
             std::abs(GetGValue(c) - GetGValue(color)) <= tolerance &&
             std::abs(GetBValue(c) - GetBValue(color)) <= tolerance;
    };
    int count = 0;
    const QWidget* w = control.Widget();
    for (int y = 0; y < w->height(); ++y)
      for (int x = 0; x < w->width(); ++x) count += near(At(control, x, y));
    return count;
  }

  ShowcaseDialog dialog;
  PixelSurface grab;
};

}  // namespace

TEST_F(Showcase, EachControlShowsItsColoursInTheGrab) {
  const COLORREF face = At(dialog, 2, 2);
  // The rest bitmap's steel pill, its blue corners transparent over the dialog.
  EXPECT_EQ(At(dialog.about, 8, 12), RGB(58, 88, 150));
  EXPECT_EQ(At(dialog.about, 0, 0), face);
  EXPECT_EQ(CountIn(dialog.about, RGB(0, 0, 255), 0), 0);
  // The green disc of the add icon in grey at rest, on the dialog's face.
  EXPECT_EQ(At(dialog.add, 4 + 16, 4 + 5), RGB(106, 106, 106));
  EXPECT_EQ(At(dialog.add, 1, 1), face);
  EXPECT_EQ(At(dialog.start, 2, 2), face);
  EXPECT_GT(CountIn(dialog.start, GetSysColor(COLOR_BTNTEXT)), 5);
  EXPECT_GT(CountIn(dialog.burn, GetSysColor(COLOR_3DSHADOW)), 5);
  EXPECT_EQ(CountIn(dialog.burn, GetSysColor(COLOR_BTNTEXT), 0), 0);
  EXPECT_GT(CountIn(dialog.home, RGB(0, 0, 238)), 5);
  EXPECT_GT(CountIn(dialog.mail, RGB(85, 26, 139)), 5);
  EXPECT_GT(CountIn(dialog.title, GetSysColor(COLOR_WINDOWTEXT)), 10);
}
