/*
 * Renders a window's widget into an image and hands it out as a pixel surface or a PNG file; an
 * unknown handle gives an empty image, hence an empty surface or false.
 */
#include "platform/ui/window_grab.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstring>

#include "platform/ui/window.h"

namespace {

QImage GrabImage(HWND hwnd) {
  Window* window = Window::FromHandle(hwnd);
  QWidget* widget = window ? window->Widget() : nullptr;
  if (!widget) return {};
  widget->ensurePolished();
  // RGB32 fixes four bytes per pixel, which the row copy in GrabWindow relies on.
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

PixelSurface GrabWindow(HWND hwnd) {
  const QImage image = GrabImage(hwnd);
  PixelSurface surface(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(surface.row(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  return surface;
}

bool GrabWindowToPng(HWND hwnd, const std::filesystem::path& path) {
  const QImage image = GrabImage(hwnd);
  return !image.isNull() && image.save(QString::fromStdString(path.string()), "PNG");
}
