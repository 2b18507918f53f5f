/*
 * Helpers that replace outside effects with recorders, feed mouse events to windows and read back
 * pixels. The recorders install a hook when built and put the former one back when destroyed, so
 * they must be nested like scopes. The bitmap helpers select a bitmap into a context to fill it
 * and take it out again before deleting anything.
 */
#include "tests/controls/controls_test_support.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

SpawnRecorder::SpawnRecorder(int error) {
  // The hook holds a pointer to this recorder, which is why the recorder cannot be copied and must
  // remove the hook before it goes away.
  previous_ = SetUrlSpawner([this, error](const std::vector<std::string>& argv) {
    calls.push_back(argv);
    return error;
  });
}

SpawnRecorder::~SpawnRecorder() { SetUrlSpawner(previous_); }

SoundRecorder::SoundRecorder() {
  previous_ = SetPlaySoundHook([this](const PlaySoundRequest& request) {
    // A null sound is recorded as an empty string; building a string from null would be undefined.
    played.emplace_back(request.sound ? request.sound : "");
    return TRUE;
  });
}

SoundRecorder::~SoundRecorder() { SetPlaySoundHook(previous_); }

void MoveMouseTo(Window& window, POINT client) {
  QWidget* w = window.Widget();
  const QPoint local(client.x, client.y);
  QCursor::setPos(w->mapToGlobal(local));
  QTest::mouseMove(w, local);
}

void MoveMouseAway(Window& window) {
  QWidget* top = window.Widget()->window();
  // Moves just the cursor, 200 pixels past the bottom right corner of the top-level window; no
  // event is sent here, unlike in LeaveWindow.
  QCursor::setPos(top->mapToGlobal(QPoint(top->width() + 200, top->height() + 200)));
}

void DragMouseOver(Window& window, POINT client) {
  QWidget* w = window.Widget();
  const QPoint local(client.x, client.y);
  // A move has no button of its own; the held one is given among the buttons that are down.
  QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
}

void LeaveWindow(Window& window) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(window.Widget(), &leave);
}

const PixelSurface& PaintedSurface(Window& window) {
  // UpdateWindow paints only what is marked invalid, so the window is invalidated first.
  window.Invalidate();
  window.UpdateWindow();
  return window.Surface();
}

COLORREF PixelAt(const PixelSurface& surface, int x, int y) { return ColorRefOf(surface.row(y)[x]); }

int CountColor(const PixelSurface& surface, COLORREF color) {
  int count = 0;
  // Sets the alpha byte before comparing, so pixels count whatever alpha they carry.
  for (std::uint32_t p : surface.pixels) count += (p | 0xFF000000u) == PixelOf(color);
  return count;
}

MemorySurface::MemorySurface(int w, int h, COLORREF fill) {
  HDC screen = CreateScreenDC();
  dc = CreateCompatibleDC(screen);
  // Made from the screen context: a new memory context holds a monochrome bitmap, and a bitmap
  // compatible with that would have no colours.
  bitmap = CreateCompatibleBitmap(screen, w, h);
  DeleteDC(screen);
  previous = SelectObject(dc, bitmap);
  FillSolidRect(dc, 0, 0, w, h, fill);
}

MemorySurface::~MemorySurface() {
  // A bitmap cannot be deleted while it is selected into a context, so the former one goes back
  // first.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

HBITMAP SplitBitmap(int w, int h, int split, COLORREF left, COLORREF right) {
  HDC screen = CreateScreenDC();
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  FillSolidRect(dc, 0, 0, w, h, right);
  FillSolidRect(dc, 0, 0, split, h, left);
  // Taken out of the context so that the caller gets a bitmap free to be selected elsewhere; the
  // caller deletes it.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteDC(screen);
  return bitmap;
}
