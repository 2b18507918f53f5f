/*
 * Checks message boxes and pickers from both sides: first with TestResponder, which answers in
 * place of the dialogs and records each request, then with the real Qt message box. Between the
 * two stands the translation of Windows filter strings into Qt's form. The dialog test needs a
 * running QApplication and works from inside the modal loop, where a timer reads the box and
 * presses a button.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/sys/file_picker.h"
#include "platform/sys/message_box.h"
#include "platform/ui/system_dialogs.h"
#include "tests/support/test_responder.h"

TEST(Responder, RecordsEveryBoxAndAnswersQuestions) {
  TestResponder responder;
  // The answer given here serves the first question; the two boxes after it, for which none was
  // given, return IDOK.
  responder.Answer(IDNO);
  EXPECT_EQ(MessageBox("The target DVD movie is over DVD-D5 size. Do you want to continue?", "Warning",
                       MB_YESNO | MB_ICONWARNING),
            IDNO);
  EXPECT_EQ(MessageBox("Found vob or ifo files in folder x ,delete all of them?", "Vantor Plyvex",
                       MB_OKCANCEL | MB_ICONQUESTION),
            IDOK);
  EXPECT_EQ(MessageBox("Mission accomplished!", "Vantor Plyvex", MB_OK | MB_ICONINFORMATION), IDOK);
  const auto& boxes = responder.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(ButtonNames(boxes[0].type), "Yes No");
  EXPECT_EQ(ButtonNames(boxes[1].type), "OK Cancel");
  EXPECT_EQ(boxes[2].text, "Mission accomplished!");
  EXPECT_EQ(ButtonNames(boxes[2].type), "OK");
  // The icon occupies the bits under 0xF0, so the mask separates it from the button bits below.
  EXPECT_EQ(boxes[2].type & 0xF0, MB_ICONINFORMATION);
}

TEST(Responder, AnswersPickersAndRecordsTheirTitlesAndFilters) {
  TestResponder responder;
  responder.ChooseFiles({"/tmp/a.wmv", "/tmp/b.asf"});
  responder.ChooseFolder("");
  std::vector<std::string> paths;
  FilePickerRequest open;
  open.filter = "WMV;ASF;ASX (*.wmv;*.asf;*.asx)|*.wmv;*.asf;*.asx||";
  open.multipleSelection = true;
  ASSERT_TRUE(PickFiles(open, paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a.wmv", "/tmp/b.asf"}));
  // The one set of files was used up by the first call, so the second acts like a cancelled
  // picker. It is still recorded, hence two requests below.
  EXPECT_FALSE(PickFiles(open, paths));
  std::string folder;
  EXPECT_FALSE(PickFolder({"Select output folder", ""}, folder));
  ASSERT_EQ(responder.FilePickers().size(), 2u);
  EXPECT_EQ(responder.FilePickers()[0].filter, open.filter);
  ASSERT_EQ(responder.FolderPickers().size(), 1u);
  EXPECT_EQ(responder.FolderPickers()[0].title, "Select output folder");
}

// Input is pairs of label and patterns split by bars, with or without the closing double bar. The
// patterns go in parentheses with spaces for semicolons, replacing a list the label already has:
// "Pictures|*.bmp;*.png" becomes "Pictures (*.bmp *.png)".
TEST(Pickers, FilterStringsBecomeQtNameFilters) {
  struct Case {
    const char* filter;
    const char* qt;
  } cases[] = {
      {"WMV;ASF;ASX (*.wmv;*.asf;*.asx)|*.wmv;*.asf;*.asx||", "WMV;ASF;ASX (*.wmv *.asf *.asx)"},
      {"All files (*.*)|*.*|Gif files (*.gif)|*.gif;*.GIF||", "All files (*.*);;Gif files (*.gif *.GIF)"},
      {"Pictures|*.bmp;*.png", "Pictures (*.bmp *.png)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilter(c.filter), c.qt) << c.filter;
}

TEST(MessageBoxDialog, ShowsTheTextCaptionAndButtonsAndReturnsTheChoice) {
  struct Case {
    unsigned type;
    QMessageBox::StandardButton press;
    int answer;
  } cases[] = {{MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO},
               {MB_OKCANCEL, QMessageBox::Ok, IDOK},
               {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK}};
  for (const Case& c : cases) {
    QString seenText, seenCaption;
    int buttons = 0;
    // Has to be queued before the dialog opens, because ShowMessageBoxDialog returns only after a
    // choice. The timer fires within the dialog's own event loop, and the locals it fills live on
    // until then.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenText = box->text();
      seenCaption = box->windowTitle();
      buttons = static_cast<int>(box->buttons().size());
      box->button(c.press)->click();
    });
    EXPECT_EQ(ShowMessageBoxDialog({"Can not open file x", "Vantor Plyvex", c.type}), c.answer);
    EXPECT_EQ(seenText.toStdString(), "Can not open file x");
    EXPECT_EQ(seenCaption.toStdString(), "Vantor Plyvex");
    // MB_OK is zero, so the icon bits must be masked off before comparing; the other two cases
    // have two buttons each.
    EXPECT_EQ(buttons, (c.type & MB_BUTTONMASK) == MB_OK ? 1 : 2);
  }
}
