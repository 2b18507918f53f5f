// The main window as a user meets it: its controls, adding files with their
// thumbnails and facts, refused files, keeping the preview on its file while
// the list changes, Enter and Esc, and the settings kept from one start to
// the next.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/control_ids.h"
#include "app/dialog_templates.h"
#include "app/settings.h"
#include "controls/image_object.h"
#include "imaging/raster_image.h"
#include "platform/gdi/sys_colors.h"
#include "platform/sys/power_guard.h"
#include "platform/sys/program_folder.h"
#include "platform/ui/window_grab.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/odd_files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using apptest::Click;
using apptest::RunMainWindow;

namespace {

// Made on first use and shared by the tests. The lengths of 1, 2 and 3 seconds differ so that a
// row's duration text shows which clip it describes.
const std::vector<std::string>& ThreeClips() {
  static const std::vector<std::string> clips = {apptest::Clip("first.wmv", 1.0), apptest::Clip("second.wmv", 2.0),
                                                 apptest::Clip("third.wmv", 3.0)};
  return clips;
}

// Builds the size part of a row from the file on disk, in units of 1024 * 1024 bytes with one
// decimal: 1572864 bytes give "File size:1.5M".
std::string SizeText(const std::string& path) {
  char text[64];
  std::snprintf(text, sizeof text, "File size:%.1fM", static_cast<double>(fs::file_size(path)) / 1024 / 1024);
  return text;
}

TEST(MainWindow, HasEveryControlOfItsTemplateWithItsText) {
  RunMainWindow([](CMainDlg& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Vantor Plyvex");
    for (const ControlTemplate& control : MainDialogTemplate().controls) {
      // Controls with this id share it, so a lookup by id could not tell one from another.
      if (control.id == IDC_STATIC) continue;
      Window* window = dlg.GetDlgItem(control.id);
      ASSERT_NE(window, nullptr) << control.id;
      // Only static texts have to equal the template. The offer text is left out here, and further
      // down its link only has to have some URL.
      if (control.kind == WindowKind::Static && control.id != IDC_STATIC_OFFER) {
        EXPECT_EQ(window->GetWindowText(), control.text) << control.id;
      }
    }
    EXPECT_EQ(dlg.m_UsedSpaceText.GetWindowText(), "Used space 00.00%");
    EXPECT_EQ(dlg.m_AspectCombo.GetCount(), 2);
    EXPECT_EQ(dlg.m_AspectCombo.GetLBText(1), "16:9");
    int low = 0, high = 0;
    dlg.m_UsedSpaceGauge.GetRange(low, high);
    EXPECT_EQ(high, 4482);
    EXPECT_EQ(dlg.m_Slider.GetRangeMax(), 100);
    EXPECT_FALSE(dlg.m_OfferLink.GetLinkUrl().empty());
  });
}

// Adds three clips and checks them in two ways: first the row texts and thumbnails the window
// holds, then the pixels the list really paints.
TEST(MainWindow, AddedFilesShowThumbnailsFactsAndAlternatingRows) {
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    apptest::AddFiles(dlg, responder, ThreeClips());
    ASSERT_EQ(dlg.m_FileList.GetItemCount(), 3);
    ASSERT_EQ(dlg.m_VideoItems.size(), 3u);
    EXPECT_TRUE(responder.Boxes().empty());

    const char* durations[] = {"Duration:00:00:01", "Duration:00:00:02", "Duration:00:00:03"};
    for (int i = 0; i < 3; ++i) {
      const std::string text = dlg.m_FileList.GetItemText(i);
      // rfind with position 0 can match only at the start, so a result of 0 means the row begins
      // with the dimension and the size.
      EXPECT_EQ(text.rfind("Dimension:320 x 240   " + SizeText(ThreeClips()[i]), 0), 0u) << text;
      EXPECT_NE(text.find(durations[i]), std::string::npos) << text;
      EXPECT_NE(text.find("\r\nFrame rate:15.000   Frames:"), std::string::npos) << text;
      EXPECT_NE(text.find("Start time:00:00:00 <-> End time:"), std::string::npos) << text;
      // The source path has to be the very end of the row's text.
      EXPECT_EQ(text.substr(text.size() - ThreeClips()[i].size()), ThreeClips()[i]);
      const RasterImage& thumbnail = *dlg.m_VideoItems[i]->pThumbnail;
      EXPECT_EQ(thumbnail.Width(), 89);
      EXPECT_EQ(thumbnail.Height(), 68);
    }
    EXPECT_EQ(dlg.m_UsedSpaceGauge.GetPos(), dlg.m_nEstimatedSize);
    EXPECT_NE(dlg.m_UsedSpaceText.GetWindowText(), "Used space 00.00%");
    EXPECT_EQ(dlg.JobCount(), 3);

    // Carries out any pending paint first, so the grab shows the rows just added.
    dlg.m_FileList.UpdateWindow();
    const PixelSurface list = GrabWindow(dlg.m_FileList.GetSafeHwnd());
    GrabWindowToPng(dlg.GetSafeHwnd(), "main_window_three_files.png");
    for (int i = 0; i < 3; ++i) {
      RECT icon, label;
      ASSERT_TRUE(dlg.m_FileList.GetItemRect(i, &icon, LVIR_ICON));
      ASSERT_TRUE(dlg.m_FileList.GetItemRect(i, &label, LVIR_LABEL));
      // Rows 0 and 2 have the window colour and row 1 the tinted one. The sample lies 3 pixels in
      // from the label's lower right corner, to keep clear of the text.
      const COLORREF row = i % 2 ? RGB(242, 242, 245) : GetSysColor(COLOR_WINDOW);
      EXPECT_EQ(apptest::PixelAt(list, label.right - 3, label.bottom - 3), row) << "row " << i;
      // The thumbnail sits in the frame at (9, 7), the frame's dark border around it.
      const RasterImage& thumbnail = *dlg.m_VideoItems[i]->pThumbnail;
      // PixelColorAt counts rows from the bottom, the screen from the top. Screen row 34 of a
      // picture 68 high is therefore row 68 - 1 - 34 = 33 here, and column 44 is the middle of the
      // 89.
      const RGBQUAD middle = thumbnail.PixelColorAt(44, 68 - 1 - 34);
      // The same point in the grab: 9 + 44 = 53 pixels right of the icon's corner and 7 + 34 = 41
      // below it. The checks allow 12 steps per channel.
      const COLORREF shown = apptest::PixelAt(list, icon.left + 9 + 44, icon.top + 7 + 34);
      EXPECT_NEAR(GetRValue(shown), middle.rgbRed, 12) << "row " << i;
      EXPECT_NEAR(GetGValue(shown), middle.rgbGreen, 12) << "row " << i;
      EXPECT_NEAR(GetBValue(shown), middle.rgbBlue, 12) << "row " << i;
      // Column 5 lies left of the thumbnail, which starts at 9, so this pixel belongs to the
      // border.
      EXPECT_EQ(apptest::PixelAt(list, icon.left + 5, icon.top + 40), RGB(70, 74, 90)) << "row " << i;
    }
  });
}

// The undecodable clip stands between two good ones, so the test also shows that refusing it
// neither stops the adding nor changes the order of the others.
TEST(MainWindow, AFileWithoutDecoderGivesOneDialogAndIsLeftOut) {
  TestResponder responder;
  apptest::DialogWatch watch;
  RunMainWindow([&](CMainDlg& dlg) {
    apptest::AddFiles(dlg, responder, {ThreeClips()[0], apptest::UndecodableClip(), ThreeClips()[2]});
    EXPECT_EQ(watch.DecoderDialogs(), 1);
    ASSERT_EQ(dlg.m_VideoItems.size(), 2u);
    EXPECT_EQ(dlg.m_VideoItems[0]->strSourceFile, ThreeClips()[0]);
    EXPECT_EQ(dlg.m_VideoItems[1]->strSourceFile, ThreeClips()[2]);
    // The decoder dialog must have given the main window back its input when it closed.
    EXPECT_TRUE(dlg.IsWindowEnabled());
  });
}

TEST(MainWindow, APlaylistIsListedByItsPathAndDescribedByTheFileItNames) {
  const fs::path clip = ThreeClips()[1];
  // The playlist lies in the clip's folder and names it by file name alone, so the reference has
  // to be resolved against the playlist's own place.
  const fs::path playlist = clip.parent_path() / "evening.asx";
  std::ofstream(playlist) << "<asx version=\"3.0\"><entry><ref href=\"" << clip.filename().string()
                          << "\"/></entry></asx>\n";
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    apptest::AddFiles(dlg, responder, {playlist.string()});
    ASSERT_EQ(dlg.m_VideoItems.size(), 1u);
    EXPECT_EQ(dlg.m_VideoItems[0]->strSourceFile, playlist.string());
    const std::string text = dlg.m_FileList.GetItemText(0);
    // The size must be that of the clip; the playlist itself is only a line of text.
    EXPECT_EQ(text.rfind("Dimension:320 x 240   " + SizeText(clip.string()), 0), 0u) << text;
    EXPECT_NE(text.find("Duration:00:00:02"), std::string::npos) << text;
    EXPECT_EQ(dlg.m_VideoItems[0]->pThumbnail->Width(), 89);
    ASSERT_EQ(dlg.JobCount(), 1);
    EXPECT_TRUE(dlg.m_pJobs[0].bProbed) << "the run's transcode reads the file it names";
  });
}

TEST(MainWindow, TheSystemMenusEntryOpensTheAboutBox) {
  apptest::DialogWatch watch;
  RunMainWindow([&](CMainDlg& dlg) {
    // The message is sent, so the call returns after the About box has closed and the count is
    // final. The watch is what closes the box; without it the call would wait for a user.
    dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
    EXPECT_EQ(watch.AboutBoxes(), 1);
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

// Puts each odd kind of file where the settings and the registry are kept, then opens and closes
// the window. It must fall back to its defaults and show no trouble in the steps.
TEST(MainWindow, OpensAndClosesWithSomethingElseInPlaceOfItsSettingsAndRegistry) {
  const fs::path files[] = {SettingsFile(), GetConfigFolder() / "registry.reg"};
  for (const OddFile& kind : OddFiles()) {
    SCOPED_TRACE(kind.name);
    for (const fs::path& file : files) MakeOddFile(kind, file);
    TestResponder responder;
    RunMainWindow([&](CMainDlg& dlg) { EXPECT_EQ(dlg.m_nTVMode, 2) << "the default, NTSC"; });
    for (const fs::path& file : files) {
      // Closing the window saves its settings, yet the odd file must still be of its own kind
      // afterwards, not replaced by an ordinary one.
      EXPECT_EQ(fs::status(file).type(), kind.type) << file;
      // Clears the path so that the next kind, or a later test, can use it.
      fs::remove_all(file);
    }
  }
}

// Counts the inhibitions that keep the screen saver and sleep off.
int g_inhibitions = 0;
// The count follows the object's life: up when the window's request creates one, down when its
// owner lets it go.
struct CountedInhibition : PowerInhibition {
  CountedInhibition() { ++g_inhibitions; }
  ~CountedInhibition() override { --g_inhibitions; }
};

TEST(MainWindow, KeepsTheScreenSaverOffWhileItIsOpen) {
  PowerGuardHook previous = SetPowerGuardHook([](const std::string&) { return std::make_unique<CountedInhibition>(); });
  // Starts at -1, which is neither of the possible good counts, so steps that never ran cannot
  // pass for a result.
  int whileOpen = -1;
  RunMainWindow([&](CMainDlg&) { whileOpen = g_inhibitions; });
  SetPowerGuardHook(previous);
  EXPECT_EQ(whileOpen, 1);
  // The window is destroyed before RunMainWindow returns, so the inhibition must be gone by now.
  EXPECT_EQ(g_inhibitions, 0);
}

TEST(MainWindow, CancellingThePickerAddsNothing) {
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    // An empty list stands for a cancelled picker. The picker must still have been shown once,
    // with its filter and multiple selection.
    apptest::AddFiles(dlg, responder, {});
    EXPECT_EQ(responder.FilePickers().size(), 1u);
    EXPECT_EQ(responder.FilePickers()[0].filter, "WMV;ASF;ASX (*.wmv;*.asf;*.asx)|*.wmv;*.asf;*.asx||");
    EXPECT_TRUE(responder.FilePickers()[0].multipleSelection);
    EXPECT_EQ(dlg.m_FileList.GetItemCount(), 0);
  });
}

// One change to a list of three whose row 1 has the paused preview. The fields give the row
// selected, the button clicked and the row where the previewed file must be afterwards.
struct ListChange {
  const char* name;
  int selected;
  int button;
  int previewAfter;  // -1: the preview was released
};

TEST(MainWindow, DeletingAndMovingKeepThePausedPreviewOnItsFile) {
  // Moving row 2 up swaps it with row 1, so the preview goes to row 2; deleting row 0 brings it
  // from 1 to 0. Moves past either end change nothing and leave it at 1.
  const ListChange cases[] = {
      {"move the previewed entry up", 1, IDC_BTN_MOVEUP, 0},
      {"move the entry below it up", 2, IDC_BTN_MOVEUP, 2},
      {"move the entry above it down", 0, IDC_BTN_MOVEDOWN, 0},
      {"move the previewed entry down", 1, IDC_BTN_MOVEDOWN, 2},
      {"move the first entry up", 0, IDC_BTN_MOVEUP, 1},
      {"move the last entry down", 2, IDC_BTN_MOVEDOWN, 1},
      {"delete the entry above it", 0, IDC_BTN_DELETE, 0},
      {"delete the entry below it", 2, IDC_BTN_DELETE, 1},
      {"delete the previewed entry", 1, IDC_BTN_DELETE, -1},
  };
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    for (const ListChange& c : cases) {
      SCOPED_TRACE(c.name);
      // Empties the list through the delete button, since all cases share one window and the
      // previous one left its rows behind.
      while (dlg.m_FileList.GetItemCount() > 0) {
        dlg.m_FileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        Click(dlg, IDC_BTN_DELETE);
      }
      apptest::AddFiles(dlg, responder, ThreeClips());
      dlg.m_FileList.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
      // The first click starts the preview and the second pauses it, which gives status 1.
      Click(dlg, IDC_BTN_PLAY);
      Click(dlg, IDC_BTN_PLAY);
      ASSERT_EQ(dlg.m_PreviewStatus, 1);
      ASSERT_EQ(dlg.m_nPreviewItem, 1);
      // Remembered by file name, because the row number is just what the change may alter.
      const std::string previewed = dlg.m_strPreviewFile;

      dlg.m_FileList.SetItemState(c.selected, LVIS_SELECTED, LVIS_SELECTED);
      Click(dlg, c.button);
      if (c.previewAfter < 0) {
        EXPECT_EQ(dlg.m_PreviewStatus, 0);
        EXPECT_EQ(dlg.m_pGBPreview, nullptr);
        // After a release there is no preview row to look up, so the checks below do not apply.
        continue;
      }
      EXPECT_EQ(dlg.m_PreviewStatus, 1);
      ASSERT_EQ(dlg.m_nPreviewItem, c.previewAfter);
      EXPECT_EQ(dlg.m_VideoItems[c.previewAfter]->strSourceFile, previewed);
      // The jobs and the list entries are parallel: the same count, and the same file at each
      // index after every move or delete.
      EXPECT_EQ(dlg.JobCount(), static_cast<int>(dlg.m_VideoItems.size()));
      for (size_t i = 0; i < dlg.m_VideoItems.size(); ++i)
        EXPECT_EQ(dlg.m_pJobs[i].strSourceFile, dlg.m_VideoItems[i]->strSourceFile);
    }
  });
}

// Stop returns the preview to its stopped state but keeps the graph, as the ASSERT confirms.
// Deleting the entry must then release the graph even though nothing is playing.
TEST(MainWindow, DeletingTheOnlyEntryReleasesThePreview) {
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    apptest::AddFiles(dlg, responder, {ThreeClips()[0]});
    dlg.m_FileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Click(dlg, IDC_BTN_PLAY);
    Click(dlg, IDC_BTN_STOP);
    ASSERT_NE(dlg.m_pGBPreview, nullptr);
    dlg.m_FileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Click(dlg, IDC_BTN_DELETE);
    EXPECT_EQ(dlg.m_pGBPreview, nullptr);
    EXPECT_EQ(dlg.m_FileList.GetItemCount(), 0);
  });
}

TEST(MainWindow, EnterEscapeAndF1LeaveTheWindowOpen) {
  bool stillOpen = false;
  RunMainWindow([&](CMainDlg& dlg) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_F1}) {
      QTest::keyClick(dlg.m_FileList.Widget(), key);
      // Gives a close that a key might have posted the time to be handled before the window is
      // looked at.
      apptest::Pump(50);
    }
    // Read inside the steps, because RunMainWindow closes the window right after them.
    stillOpen = dlg.IsWindowVisible();
  });
  EXPECT_TRUE(stillOpen);
}

TEST(MainWindow, TheCloseBoxKeepsTheSettingsForTheNextStart) {
  const TempFolder scratch;
  const std::string folder = scratch.path().string();
  // Starts from no settings file, so the choices found later can come only from the first window.
  fs::remove(SettingsFile());
  TestResponder responder;
  // Set before the window opens; the folder button in the steps uses up this answer.
  responder.ChooseFolder(folder);
  RunMainWindow([&](CMainDlg& dlg) {
    Click(dlg, IDC_RADIO_PAL);
    dlg.m_AspectCombo.SetCurSel(0);
    // Setting a combo box's selection from code sends no CBN_SELCHANGE, so the test sends the
    // notice that a user's choice would cause.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_ASPECT, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(dlg.m_AspectCombo.GetSafeHwnd()));
    Click(dlg, IDC_CHECK_LETTERBOX);
    Click(dlg, IDC_CHECK_SHUTDOWN);
    Click(dlg, IDC_BTN_SELECT_TEMPFOLDER);
  });
  ASSERT_TRUE(fs::exists(SettingsFile()));
  EXPECT_EQ(responder.FolderPickers().at(0).title, "Select output folder");

  // A second window, built anew, has to read the choices back from the file. PAL is mode 1, while
  // the default is 2, so a default cannot pass for the saved value.
  RunMainWindow([&](CMainDlg& dlg) {
    EXPECT_EQ(dlg.m_nTVMode, 1);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_RADIO_PAL));
    EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_RADIO_NTSC));
    EXPECT_EQ(dlg.m_AspectCombo.GetCurSel(), 0);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_CHECK_LETTERBOX));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_CHECK_SHUTDOWN));
    // The folder comes back with a slash at its end, though the picker gave it without one.
    EXPECT_EQ(dlg.GetDlgItem(IDC_EDIT_TEMPFOLDER)->GetWindowText(), folder + "/");
  });
  // Leaves no settings behind that a later test's window would load.
  fs::remove(SettingsFile());
}

}  // namespace
