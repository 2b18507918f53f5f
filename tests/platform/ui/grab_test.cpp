#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/skin/skin.h"
#include "platform/ui/window_grab.h"
#include "tests/platform/ui/work_dialog.h"

namespace {

// The colours inside a control's rectangle of the grabbed dialog.
std::set<std::uint32_t> ColoursOf(const PixelSurface& grab, Window& control) {
  const QRect r = control.Widget()->geometry();
  std::set<std::uint32_t> colours;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (grab.contains(x, y)) colours.insert(grab.row(y)[x]);
  return colours;
}

bool HasColour(const PixelSurface& grab, Window& list, const RECT& icon, std::uint32_t colour) {
  const QPoint origin = list.Widget()->mapTo(list.Widget()->window(), QPoint(0, 0));
  const QWidget* viewport = list.Widget()->findChild<QWidget*>("qt_scrollarea_viewport");
  const QPoint offset = viewport->mapTo(list.Widget(), QPoint(0, 0));
  const int x = origin.x() + offset.x() + (icon.left + icon.right) / 2;
  const int y = origin.y() + offset.y() + (icon.top + icon.bottom) / 2;
  return grab.contains(x, y) && grab.row(y)[x] == colour;
}

}  // namespace

TEST(Grab, TheGrabbedDialogShowsEveryControl) {
  WorkDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  const std::filesystem::path png = std::filesystem::current_path() / "work_dialog.png";
  ASSERT_TRUE(GrabWindowToPng(dialog.GetSafeHwnd(), png));
  ASSERT_EQ(std::system(("pngcheck -q '" + png.string() + "' > /dev/null").c_str()), 0)
      << "pngcheck rejects " << png << " (or is missing: install pngcheck)";

  const PixelSurface grab = GrabWindow(dialog.GetSafeHwnd());
  EXPECT_EQ(grab.width, dialog.Widget()->width());
  for (int id : {kStartButton, kCancelButton, kProgress, kList, kCombo, kSlider, kCheckA, kCheckB, kLabel}) {
    EXPECT_GT(ColoursOf(grab, *dialog.GetDlgItem(id)).size(), 2u) << "control " << id << " shows nothing";
  }
  RECT first, second;
  dialog.list.GetItemRect(0, &first, LVIR_ICON);
  dialog.list.GetItemRect(1, &second, LVIR_ICON);
  EXPECT_TRUE(HasColour(grab, dialog.list, first, 0xFF2050C0u));
  EXPECT_TRUE(HasColour(grab, dialog.list, second, 0xFFE08020u));
}

TEST(Skin, SkinnedWindowsShowTheLookAndExcludedOnesKeepTheirOwn) {
  ASSERT_TRUE(StartSkinning());
  EXPECT_FALSE(LoadSkin("/nonexistent/xpsteel.smf"));
  SetDefaultSkinName("Dialog");
  WorkDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_TRUE(IsSkinned(dialog.GetSafeHwnd()));
  Window* label = dialog.GetDlgItem(kLabel);
  EXPECT_TRUE(IsSkinned(label->GetSafeHwnd()));
  const PixelSurface skinned = GrabWindow(dialog.GetSafeHwnd());
  ASSERT_TRUE(ExcludeFromSkin(label->GetSafeHwnd()));
  EXPECT_FALSE(IsSkinned(label->GetSafeHwnd()));
  EXPECT_TRUE(IsSkinned(dialog.GetDlgItem(kCheckA)->GetSafeHwnd()));
  EXPECT_EQ(label->Widget()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
  SetDefaultSkinName("");
  WorkDialog plain;
  ASSERT_TRUE(plain.Create());
  EXPECT_FALSE(IsSkinned(plain.GetSafeHwnd()));
  EXPECT_NE(skinned.pixels, GrabWindow(plain.GetSafeHwnd()).pixels);
}
