#include "platform/ui/held_keys.h"

#include <QKeyEvent>
#include <QObject>

namespace {

bool IsAnswerKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape; }

class HeldKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      lastRelease_ = {key.key(), key.timestamp()};
      return false;
    }
    return IsHeldAnswerKey(*event, lastRelease_);
  }

 private:
  KeyRelease lastRelease_;
};

}  // namespace

bool IsHeldAnswerKey(const QEvent& event, const KeyRelease& lastRelease) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  if (!IsAnswerKey(key.key())) return false;
  // The server repeats a held key as a release and a press of the same time;
  // a press whose release was read on its own is not marked a repeat.
  const bool repeatOfRelease = key.timestamp() != 0 && key.key() == lastRelease.key &&
                               key.timestamp() == lastRelease.timestamp;
  return key.isAutoRepeat() || repeatOfRelease;
}

QObject* MakeHeldKeyFilter(QObject* parent) { return new HeldKeyFilter(parent); }
