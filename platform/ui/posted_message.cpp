/*
 * Carries window messages through Qt's event queue to the thread of the application object.
 * Posting copies the four values into an event, which Qt owns and deletes from then on, and
 * addresses it to one shared receiver made on first use. Pointers in the parameters are not
 * followed, so what they point to must last until delivery.
 */
#include "platform/ui/posted_message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <mutex>

#include "platform/ui/window.h"

namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessageEvent : QEvent {
  PostedMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l)
      : QEvent(kPostedMessage), hwnd(h), message(m), wParam(w), lParam(l) {}
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Receives the posted messages on the thread of the application object and
// sends each to its window, when the window still exists.
class PostedMessageReceiver : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kPostedMessage) return QObject::event(e);
    auto* m = static_cast<PostedMessageEvent*>(e);
    if (IsWindow(m->hwnd)) SendMessage(m->hwnd, m->message, m->wParam, m->lParam);
    return true;
  }
};

QObject* Receiver() {
  static std::once_flag once;
  static PostedMessageReceiver* receiver = nullptr;
  // First posts may race from several threads, hence call_once. The receiver starts out belonging
  // to the posting thread and is moved, because Qt delivers events on the receiver's thread.
  std::call_once(once, [] {
    receiver = new PostedMessageReceiver;
    if (QCoreApplication* app = QCoreApplication::instance()) receiver->moveToThread(app->thread());
  });
  return receiver;
}

}  // namespace

void PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication::postEvent(Receiver(), new PostedMessageEvent(hwnd, message, wParam, lParam));
}
