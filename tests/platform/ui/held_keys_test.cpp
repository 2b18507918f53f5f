// A held Return or Escape repeats; the repeats never answer a box, only a
// press does.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

struct Key {
  QEvent::Type type;
  Qt::Key key;
  bool autoRepeat;
  unsigned long timestamp;
};

// Each case replays its keys into a fresh box, so an answer in one case cannot leave the next box
// already hidden. A Return press at 700 after a release at 700 counts as a repeat; at 760 it
// counts as a press. Two times of 0 are equal too, yet that press must answer.
TEST(HeldKeys, RepeatsOfAnsweringKeysNeverAnswerABox) {
  const struct {
    const char* what;
    std::vector<Key> keys;
    bool answered;
  } cases[] = {
      {"a press", {{QEvent::KeyPress, Qt::Key_Return, false, 500}}, true},
      {"a marked repeat", {{QEvent::KeyPress, Qt::Key_Return, true, 500}}, false},
      {"a repeat of Escape", {{QEvent::KeyPress, Qt::Key_Escape, true, 500}}, false},
      {"a press at its release's time",
       {{QEvent::KeyRelease, Qt::Key_Return, false, 700}, {QEvent::KeyPress, Qt::Key_Return, false, 700}},
       false},
      {"a press after its release",
       {{QEvent::KeyRelease, Qt::Key_Return, false, 700}, {QEvent::KeyPress, Qt::Key_Return, false, 760}},
       true},
      // Events sent by another client carry no time.
      {"sent presses", {{QEvent::KeyRelease, Qt::Key_Return, false, 0}, {QEvent::KeyPress, Qt::Key_Return, false, 0}},
       true},
  };
  for (const auto& c : cases) {
    QMessageBox box(QMessageBox::Question, "Vantor Plyvex", "Delete all of them?", QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    QApplication::processEvents();
    for (const Key& k : c.keys) {
      QKeyEvent event(k.type, k.key, Qt::NoModifier, QString(), k.autoRepeat);
      event.setTimestamp(k.timestamp);
      // Keys go to the widget with the focus, as real ones do, or to the box when nothing has it.
      QApplication::sendEvent(box.focusWidget() ? box.focusWidget() : &box, &event);
    }
    QApplication::processEvents();
    // An answer closes the box, so its visibility tells whether there was one, whichever button
    // took it.
    EXPECT_EQ(!box.isVisible(), c.answered) << c.what;
  }
}

}  // namespace
