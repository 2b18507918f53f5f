/*
 * Copies what one window shows of itself into a new 32-bit bitmap. SnapshotClientArea finds the
 * window's record, OwnDrawing fills a QImage from the shown surface or from Qt's rendering of the
 * client widget, and the image then goes row by row into the bitmap's surface.
 */
#include "platform/ui/window_snapshot.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "platform/ui/window_record.h"

namespace {

// The window's own drawing: its surface when it paints one, else what Qt
// paints of it (its background and its own paint event) without children.
QImage OwnDrawing(WindowRecord& r, const QRect& area) {
  QImage image(area.size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so this fill supplies the black wherever nothing is drawn.
  image.fill(Qt::black);
  if (r.surfaceShown) {
    const PixelSurface& s = r.SizedSurface();
    const QImage surface(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height, s.width * 4,
                         QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), surface, area);
    return image;
  }
  QWidget* client = r.ClientWidget();
  client->render(&image, QPoint(0, 0), QRegion(area.intersected(client->rect())),
                 QWidget::DrawWindowBackground);
  return image;
}

}  // namespace

HBITMAP SnapshotClientArea(HWND hwnd, const RECT& area) {
  WindowRecord* r = WindowRecord::Find(hwnd);
  if (!r) return nullptr;
  // An empty or inverted rectangle still gives one pixel a side: left 5 and right 5 make a width
  // of 1.
  const int w = std::max<int>(area.right - area.left, 1), h = std::max<int>(area.bottom - area.top, 1);
  const QImage image = OwnDrawing(*r, QRect(area.left, area.top, w, h));
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(line, line + w, bitmap->surface.row(y));
  }
  return bitmap;
}
