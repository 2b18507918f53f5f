// The canvas and the backdrop dialog in real windows on an X server with a
// window manager (run under xvfb-run with openbox): xdotool selects, shift-
// selects and drags pictures on the canvas, then drags the backdrop dialog
// by its client area. Exits 0 when each step did what a user would see.
#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controls/backdrop_dialog.h"
#include "controls/draw_canvas.h"
#include "controls/drawing_object_classes.h"
#include "controls/image_object.h"
#include "platform/ui/window_grab.h"
#include "platform/ui/window_layer.h"
#include "tests/platform/ui/x_tools.h"

// Handed to the child process so that it finds the same display.
extern char** environ;

namespace {

// Works in steps of 10 ms, so the time is rounded down to tens and anything below 10 does nothing.
void Pump(int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    PumpWindowMessages();
    QThread::msleep(10);
  }
}

// Runs xdotool with the arguments while the windows keep handling events;
// false when it cannot be run or fails.
bool Xdotool(const std::vector<std::string>& words) {
  // The pointers borrow from the words, which must stay unchanged until the process is spawned;
  // the list has to end with a null pointer.
  std::vector<const char*> args{"xdotool"};
  for (const std::string& w : words) args.push_back(w.c_str());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(args.data()), environ) != 0) {
    std::fprintf(stderr, "cannot run xdotool: install the xdotool package\n");
    return false;
  }
  // Polls instead of blocking: the clicks arrive in this very process, which has to keep handling
  // events while xdotool runs.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) Pump(20);
  // Input may still be on its way from the X server after xdotool has ended.
  Pump(200);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// xdotool wants desktop coordinates, so the point is mapped when the words are built; a window
// that moves later does not change them. With --sync the next command waits until the mouse has
// moved.
std::vector<std::string> At(Window& window, int x, int y) {
  const QPoint p = window.Widget()->mapToGlobal(QPoint(x, y));
  return {"mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())};
}

// xdotool runs a chain of commands from one argument list, so press, moves and release happen
// within a single run.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

CImage* Picture(RECT rect, COLORREF colour) {
  auto* image = new CImage(rect);
  image->Allocate(rect.right - rect.left, rect.bottom - rect.top, 24, 0);
  image->info.paintingEnabled = 1;
  for (LONG y = 0; y < image->Height(); ++y)
    for (LONG x = 0; x < image->Width(); ++x) image->SetPixelColorAt(x, y, colour);
  return image;
}

const DialogTemplate kBackdrop{600, "Backdrop", 0, 0, 160, 90, WS_POPUP | WS_CAPTION | WS_SYSMENU, "Tahoma", 8, {}};

}  // namespace

int main(int argc, char** argv) {
  WindowLayer layer(argc, argv);
  RegisterDrawingObjectClasses();

  Window frame;
  frame.Create(WindowKind::Plain, "Canvas", WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{60, 60, 380, 300}, nullptr, 0);
  CDrawCanvas canvas;
  canvas.Create(&frame, RECT{0, 0, 320, 240}, 100, 300, 220);
  CImage* moving = Picture(RECT{20, 20, 80, 70}, RGB(255, 0, 0));
  CImage* locked = Picture(RECT{120, 20, 180, 70}, RGB(0, 0, 255));
  locked->m_locked = 1;
  canvas.AddObject(moving);
  canvas.AddObject(locked);
  canvas.RenderPage(TRUE);
  canvas.Invalidate();
  Pump(800);

  // Used for both axes, which relies on the page having the same margin at the left and at the
  // top.
  const int o = canvas.m_pageOrigin.x;
  if (!Xdotool(Join({At(canvas, 40 + o, 40 + o), {"click", "1"}}))) return Fail("xdotool could not click");
  if (canvas.Selection().GetCount() != 1 || !moving->m_selected) return Fail("a click did not select the picture");
  // The key is released in the same chain; left down, it would turn the later drag into a
  // shift-drag.
  if (!Xdotool(Join({At(canvas, 140 + o, 40 + o), {"keydown", "shift", "click", "1", "keyup", "shift"}})))
    return Fail("xdotool could not shift-click");
  if (canvas.Selection().GetCount() != 2) return Fail("shift-click did not add to the selection");
  GrabWindowToPng(canvas.GetSafeHwnd(), "canvas_xvfb_selected.png");

  if (!Xdotool(Join({At(canvas, 40 + o, 40 + o), {"mousedown", "1"}, At(canvas, 55 + o, 50 + o),
                     At(canvas, 70 + o, 60 + o), {"mouseup", "1"}})))
    return Fail("xdotool could not drag");
  // From (40, 40) to (70, 60) is (30, 20), so the picture goes from (20, 20) to (50, 40).
  if (moving->m_x != 50 || moving->m_y != 40) return Fail("the drag did not move the picture by (30, 20)");
  if (locked->m_x != 120 || locked->m_y != 20) return Fail("the drag moved the locked picture");
  GrabWindowToPng(canvas.GetSafeHwnd(), "canvas_xvfb_dragged.png");

  CBackdropDialog dialog(kBackdrop);
  // Tiles of 16 x 16 pixels with a red top-left quarter on blue.
  HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
  // The top byte is a full alpha; the rest is 0xRRGGBB.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) bitmap->surface.row(y)[x] = x < 8 && y < 8 ? 0xFFFF0000 : 0xFF3070C0;
  dialog.SetBackdrop(bitmap, kBackdropTile);
  dialog.m_dragFlag = 1;
  dialog.Create();
  // Starts at x = 420, to the right of the canvas frame that was asked to end at 380, so neither
  // should cover the other.
  dialog.MoveWindow(420, 80, 240, 160);
  dialog.ShowWindow(SW_SHOW);
  Pump(800);
  RECT before, after;
  dialog.GetWindowRect(&before);
  // The three points are worked out before the drag starts, so they are fixed places on the screen
  // and do not follow the dialog. The pauses give it time to react between press, moves and
  // release.
  if (!Xdotool(Join({At(dialog, 40, 40), {"mousedown", "1", "sleep", "0.3"}, At(dialog, 60, 60),
                     {"sleep", "0.2"}, At(dialog, 100, 90), {"sleep", "0.3", "mouseup", "1"}})))
    return Fail("xdotool could not drag the dialog");
  Pump(500);
  dialog.GetWindowRect(&after);
  GrabWindowToPng(dialog.GetSafeHwnd(), "backdrop_xvfb.png");
  const PixelSurface shown = GrabWindow(dialog.GetSafeHwnd());
  // Tiles repeat after 16 pixels: (20, 20) is (4, 4) in a tile, in the red quarter, and (28, 20)
  // is (12, 4), in the blue.
  if ((shown.row(20)[20] & 0xFFFFFF) != 0xFF0000 || (shown.row(20)[28] & 0xFFFFFF) != 0x3070C0)
    return Fail("the backdrop is not tiled behind the dialog");
  std::printf("dialog moved from (%d, %d) to (%d, %d)\n", before.left, before.top, after.left, after.top);
  // The mouse travels (60, 50); 30 each way is accepted, as the first part of the way may be lost
  // before the move takes hold.
  if (after.left - before.left < 30 || after.top - before.top < 30) return Fail("the backdrop dialog did not follow the mouse");
  // The dialog goes before the bitmap it paints from.
  dialog.DestroyWindow();
  DeleteObject(bitmap);
  return 0;
}
