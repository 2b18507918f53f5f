#include "platform/ui/window_snapshot.h"

#include <QImage>
#include <QWidget>

#include <algorithm>

#include "platform/ui/window_record.h"

namespace {

// The window's own drawing, painted afresh: its background and its paint
// (through WM_PAINT for a window that paints its surface), no children.
QImage OwnDrawing(WindowRecord& r, const QRect& area) {
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QWidget* client = r.ClientWidget();
  const QRect inside = area.intersected(client->rect());
  if (!inside.isEmpty())
    client->render(&image, inside.topLeft() - area.topLeft(), QRegion(inside), QWidget::DrawWindowBackground);
  return image;
}

}  // namespace

HBITMAP SnapshotClientArea(HWND hwnd, const RECT& area) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  if (!r) return nullptr;
  const int w = std::max<int>(area.right - area.left, 1), h = std::max<int>(area.bottom - area.top, 1);
  const QImage image = OwnDrawing(*r, QRect(area.left, area.top, w, h));
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(line, line + w, bitmap->surface.row(y));
  }
  return bitmap;
}
