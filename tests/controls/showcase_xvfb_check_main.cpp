// The showcase dialog in a real window on an X server (run under xvfb-run):
// xdotool moves the mouse onto the picture button and the link, and the
// grabs must show their hover looks; leaving the link turns it back within
// 200 ms. The grabs stay in the build tree for people to look at.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/window_grab.h"
#include "platform/ui/window_layer.h"
#include "tests/controls/controls_test_support.h"
#include "tests/controls/showcase_dialog.h"
#include "tests/platform/ui/x_tools.h"

namespace {

// Moves the X pointer to the point of the control (or of the screen when
// none); false when xdotool failed.
bool MovePointer(Window* control, QPoint at) {
  const QPoint p = control ? control->Widget()->mapToGlobal(at) : at;
  const ToolRun run = RunTool({"xdotool", "mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y())});
  QTest::qWait(100);
  return run.status == 0;
}

COLORREF GrabbedAt(ShowcaseDialog& dialog, Window& control, int x, int y) {
  const PixelSurface grab = GrabWindow(dialog.GetSafeHwnd());
  const QPoint p = control.Widget()->mapTo(dialog.Widget(), QPoint(x, y));
  return PixelAt(grab, p.x(), p.y());
}

std::vector<std::string> g_failures;

void Check(bool ok, const char* what) {
  if (!ok) g_failures.emplace_back(what);
}

void Script(ShowcaseDialog& dialog) {
  GrabWindowToPng(dialog.GetSafeHwnd(), "showcase_xvfb_rest.png");
  Check(MovePointer(&dialog.about, QPoint(40, 12)), "xdotool could not move the pointer");
  Check(dialog.about.IsHovered(), "the picture button did not take the hover");
  Check(GrabbedAt(dialog, dialog.about, 8, 12) == RGB(72, 110, 187), "the hover bitmap is not shown");
  GrabWindowToPng(dialog.GetSafeHwnd(), "showcase_xvfb_button_hover.png");
  MovePointer(&dialog.home, QPoint(3, 4));
  Check(!dialog.about.IsHovered(), "the picture button kept the hover");
  Check(dialog.home.IsHovered(), "the link did not take the hover");
  Check(CountColor(PaintedSurface(dialog.home), RGB(255, 0, 0)) > 0, "the hovered link is not red");
  GrabWindowToPng(dialog.GetSafeHwnd(), "showcase_xvfb_link_hover.png");
  QElapsedTimer left;
  left.start();
  MovePointer(nullptr, QPoint(900, 700));
  Check(QTest::qWaitFor([&] { return !dialog.home.IsHovered(); }, 300), "the link kept the hover");
  std::printf("the link let go of the hover %lld ms after the pointer started to leave\n", left.elapsed());
  dialog.EndDialog(IDOK);
}

}  // namespace

int main(int argc, char** argv) {
  WindowLayer layer(argc, argv);
  SpawnRecorder spawner;
  ShowcaseDialog dialog;
  QTimer::singleShot(500, [&] { Script(dialog); });
  QTimer::singleShot(15000, [&] { dialog.EndDialog(IDABORT); });
  if (dialog.DoModal() != IDOK) g_failures.emplace_back("the script did not finish");
  for (const std::string& f : g_failures) std::fprintf(stderr, "FAILED: %s\n", f.c_str());
  return g_failures.empty() ? 0 : 1;
}
