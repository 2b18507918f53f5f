#include "platform/ui/sys_color_change.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include "platform/ui/window_record.h"

namespace {

class PaletteWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) BroadcastSysColorChange();
    return false;
  }
};

}  // namespace

void BroadcastSysColorChange() {
  std::vector<HWND> windows;
  for (WindowRecord* r : WindowRecord::All()) windows.push_back(r->handle);
  // A handler may destroy windows; each is looked up again before it is sent.
  for (HWND h : windows) SendMessage(h, WM_SYSCOLORCHANGE, 0, 0);
}

void WatchSysColorChanges() {
  // Gone with the application object, so a later application gets a new one.
  static QPointer<PaletteWatch> watch;
  if (watch || !qApp) return;
  watch = new PaletteWatch;
  watch->setParent(qApp);
  qApp->installEventFilter(watch);
}
