/*
 * Maps cursor and icon handles to Qt objects. A standard handle is the address of an entry in
 * g_standard and becomes a Qt shape; other handles are drawn from their colour and mask bitmaps.
 * SetCursor records the handle in g_cursor and applies it to a widget chosen by CursorTarget.
 */
#include "platform/ui/cursors.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/window_record.h"

namespace {

struct StandardCursor {
  int id;
  Qt::CursorShape shape;
  IconImage image;
};

// LoadStandardCursor hands out the address of each image as the handle, so these entries must stay
// in place. The images are left empty; the shape is what gets shown.
StandardCursor g_standard[] = {{IDC_ARROW, Qt::ArrowCursor, {}},   {IDC_IBEAM, Qt::IBeamCursor, {}},
                               {IDC_WAIT, Qt::WaitCursor, {}},     {IDC_CROSS, Qt::CrossCursor, {}},
                               {IDC_SIZEALL, Qt::SizeAllCursor, {}}, {IDC_HAND, Qt::PointingHandCursor, {}}};

HCURSOR g_cursor = nullptr;

// The picture with its mask's white pixels made transparent.
QImage ImageOf(const IconImage& icon) {
  const PixelSurface* colour = GetBitmapSurface(icon.color);
  if (!colour) return {};
  const PixelSurface* mask = icon.mask ? GetBitmapSurface(icon.mask) : nullptr;
  QImage image(colour->width, colour->height, QImage::Format_ARGB32);
  for (int y = 0; y < colour->height; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < colour->width; ++x) {
      // Pixels outside a smaller mask stay opaque; the comparison ignores the top byte.
      const bool clear = mask && mask->contains(x, y) && (mask->row(y)[x] & 0xFFFFFFu) == 0xFFFFFFu;
      // The colour's own top byte is overwritten with full alpha.
      out[x] = clear ? 0u : (colour->row(y)[x] | 0xFF000000u);
    }
  }
  return image;
}

// The cursor must not be null, since one that is not standard is dereferenced. Without a colour
// bitmap the arrow is used.
QCursor QtCursorOf(HCURSOR cursor) {
  for (const StandardCursor& s : g_standard) {
    if (&s.image == cursor) return QCursor(s.shape);
  }
  const QImage image = ImageOf(*cursor);
  if (image.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(image), cursor->hotspot.x, cursor->hotspot.y);
}

// Prefers the window of the innermost message in progress; with no message, or once that window is
// gone, the widget under the mouse is used.
QWidget* CursorTarget() {
  if (CurrentMessage* m = InnermostMessage()) {
    if (WindowRecord* r = WindowRecord::Find(m->hwnd)) return r->ClientWidget();
  }
  return QApplication::widgetAt(QCursor::pos());
}

}  // namespace

HCURSOR LoadStandardCursor(int id) {
  for (StandardCursor& s : g_standard) {
    if (s.id == id) return &s.image;
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  // Recorded even if no widget is found below.
  g_cursor = cursor;
  if (QWidget* w = CursorTarget()) {
    if (cursor) {
      w->setCursor(QtCursorOf(cursor));
    } else {
      w->unsetCursor();
    }
  }
  return previous;
}

HCURSOR GetCursor() { return g_cursor; }

QIcon QtIconOf(HICON icon) {
  const QImage image = icon ? ImageOf(*icon) : QImage();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
