/*
 * Checks what windows really look like by drawing a WorkDialog into a pixel buffer and reading
 * single pixels. The dialog has to be created first; changes of state, such as a selection or a
 * pressed button, must come before the grab, as each grab is a picture of that moment. Pixels are
 * opaque 0xFFRRGGBB values, and the helpers turn control and list positions into positions in the
 * grab. The last test compares a skinned dialog with a plain one.
 */
#include <QAbstractButton>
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
  // The geometry is relative to the parent, so this fits controls placed directly in the grabbed
  // dialog. QRect's bottom and right are the last row and column inside, hence <= in the loops.
  const QRect r = control.Widget()->geometry();
  std::set<std::uint32_t> colours;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (grab.contains(x, y)) colours.insert(grab.row(y)[x]);
  return colours;
}

// The grabbed pixel at a point of the list's client area.
std::uint32_t ListPixel(const PixelSurface& grab, Window& list, int x, int y) {
  // Item rectangles count from the list's viewport, inside its frame, so the point is mapped up to
  // the whole window. A point outside the grab gives 0, which no opaque pixel equals.
  const QWidget* viewport = list.Widget()->findChild<QWidget*>("qt_scrollarea_viewport");
  const QPoint p = viewport->mapTo(list.Widget()->window(), QPoint(x, y));
  return grab.contains(p.x(), p.y()) ? grab.row(p.y())[p.x()] : 0;
}

std::uint32_t Pixel(COLORREF c) { return PixelOf(c); }

}  // namespace

TEST(Grab, TheGrabbedDialogShowsEveryControl) {
  WorkDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  const std::filesystem::path png = std::filesystem::current_path() / "work_dialog.png";
  ASSERT_TRUE(GrabWindowToPng(dialog.GetSafeHwnd(), png));
  // The quotes keep a path with spaces in one piece for the shell; any status but 0 fails, also
  // when the tool cannot be run.
  ASSERT_EQ(std::system(("pngcheck -q '" + png.string() + "' > /dev/null").c_str()), 0)
      << "pngcheck rejects " << png << " (or is missing: install pngcheck)";

  const PixelSurface grab = GrabWindow(dialog.GetSafeHwnd());
  EXPECT_EQ(grab.width, dialog.Widget()->width());
  for (int id : {kStartButton, kCancelButton, kProgress, kList, kCombo, kSlider, kCheckA, kCheckB, kLabel}) {
    // One or two colours could be just a background and an edge, so a control counts as drawn only
    // from the third on.
    EXPECT_GT(ColoursOf(grab, *dialog.GetDlgItem(id)).size(), 2u) << "control " << id << " shows nothing";
  }
  // Thumbnails and the custom-drawn row colours, odd rows tinted.
  RECT icon0, icon1, label0, label1;
  dialog.list.GetItemRect(0, &icon0, LVIR_ICON);
  dialog.list.GetItemRect(1, &icon1, LVIR_ICON);
  dialog.list.GetItemRect(0, &label0, LVIR_LABEL);
  dialog.list.GetItemRect(1, &label1, LVIR_LABEL);
  // 20 across and 15 down is well inside the thumbnail, past its transparent rim. The row colours
  // are read near the label's right end, away from where its text starts.
  EXPECT_EQ(ListPixel(grab, dialog.list, icon0.left + 20, icon0.top + 15), 0xFF2050C0u);
  EXPECT_EQ(ListPixel(grab, dialog.list, icon1.left + 20, icon1.top + 15), 0xFFE08020u);
  EXPECT_EQ(ListPixel(grab, dialog.list, icon1.left + 1, icon1.top + 1), 0xFFFFFFFFu) << "transparent rim";
  EXPECT_EQ(ListPixel(grab, dialog.list, label0.right - 2, label0.top + 2), Pixel(RGB(255, 255, 255)));
  EXPECT_EQ(ListPixel(grab, dialog.list, label1.right - 2, label1.top + 2), Pixel(kOddRow));

  // The owner-drawn button's face and the label's colour come from their painters.
  const QRect face = dialog.face.Widget()->geometry();
  EXPECT_EQ(grab.row(face.top() + 2)[face.left() + 2], Pixel(RGB(0, 160, 0)));
  EXPECT_GT(dialog.face.paints, 0);
  bool red = false;
  // Smoothed letters blend with the background, so the loop looks for a pixel that is clearly red,
  // over 150 with green and blue under 60, not for one exact value.
  for (std::uint32_t c : ColoursOf(grab, *dialog.GetDlgItem(kLabel)))
    red = red || (((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60);
  EXPECT_TRUE(red) << "the label's text is not in the colour its parent chose";
}

TEST(Grab, SelectionAndPressRepaintThroughTheirPainters) {
  WorkDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  dialog.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  RECT label;
  dialog.list.GetItemRect(1, &label, LVIR_LABEL);
  auto* face = static_cast<QAbstractButton*>(dialog.face.Widget());
  // Presses the button without a click, so no command follows and the pressed look lasts until it
  // is released at the end.
  face->setDown(true);
  const PixelSurface grab = GrabWindow(dialog.GetSafeHwnd());
  EXPECT_EQ(ListPixel(grab, dialog.list, label.right - 2, label.top + 2), Pixel(kSelectedRow));
  const QRect r = face->geometry();
  EXPECT_EQ(grab.row(r.top() + 2)[r.left() + 2], Pixel(RGB(128, 0, 0)));
  EXPECT_TRUE(dialog.face.lastState & ODS_SELECTED);
  face->setDown(false);
}

TEST(Skin, SkinnedWindowsShowTheLookAndExcludedOnesKeepTheirOwn) {
  ASSERT_TRUE(StartSkinning());
  // A skin file that cannot be loaded is reported, but skinning stays on: the dialog created next
  // is still skinned.
  EXPECT_FALSE(LoadSkin("/nonexistent/xpsteel.smf"));
  // The default is applied as a window is created, so it has to be set before Create; the second
  // dialog, created after it changes, stays plain.
  SetDefaultSkinName("Dialog");
  WorkDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_TRUE(IsSkinned(dialog.GetSafeHwnd()));
  Window* label = dialog.GetDlgItem(kLabel);
  EXPECT_TRUE(IsSkinned(label->GetSafeHwnd()));
  const PixelSurface skinned = GrabWindow(dialog.GetSafeHwnd());
  // Excluding a control touches that control alone: its neighbour remains skinned, and its own
  // palette returns to the application's.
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
