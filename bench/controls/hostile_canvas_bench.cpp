// A stored canvas made to stall or exhaust the program, loaded back and drawn
// onto a small page with the real text engine, against fixed limits of one
// second and 100 MB more than the process held before:
// - a text of one 100,000-character word in a box 10 pixels wide;
// - a picture stretched to 16,384 pixels square;
// - texts whose stored font heights are 0x7FFFFFFF and its negative.
//
//   bench_hostile_canvas
#include <sys/resource.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

#include "controls/drawing_object_classes.h"
#include "controls/image_object.h"
#include "controls/text_object.h"
#include "imaging/image_format.h"
#include "platform/archive/object_list.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/qt_text_engine.h"

namespace {

constexpr double kSecondsAllowed = 1.0;
constexpr double kMegabytesAllowed = 100.0;
constexpr int kPageWidth = 640, kPageHeight = 480;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

std::string StoredHostileCanvas() {
  CObList objects;
  auto* word = new CText(RECT{0, 0, 10, 400}, RGB(0, 0, 0), std::string(100000, 'm'));
  word->m_format = 0;
  auto* tall = new CText(RECT{0, 0, 300, 300}, RGB(0, 0, 0), "tall");
  tall->m_font.lfHeight = std::numeric_limits<LONG>::max();
  auto* deep = new CText(RECT{0, 0, 300, 300}, RGB(0, 0, 0), "deep");
  deep->m_font.lfHeight = std::numeric_limits<LONG>::min();
  auto* picture = new CImage(RECT{0, 0, 16384, 16384});
  picture->Allocate(64, 64, 24, kImageBmp);
  picture->info.paintingEnabled = 1;
  for (CObject* o : std::initializer_list<CObject*>{word, tall, deep, picture}) objects.AddTail(o);
  std::ostringstream out;
  CArchive archive(out);
  objects.Serialize(archive);
  for (CObject* o : objects) delete o;
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (!UseQtTextEngine()) return 2;
  RegisterDrawingObjectClasses();
  const std::string stored = StoredHostileCanvas();

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP page = CreateBitmap(kPageWidth, kPageHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, page);
  const double before = PeakMegabytes();
  const auto start = std::chrono::steady_clock::now();
  std::istringstream in(stored);
  CArchive archive(in);
  CObList objects;
  objects.Serialize(archive);
  for (CObject* object : objects) {
    if (auto* drawing = dynamic_cast<CMyBaseObject*>(object)) drawing->Draw(dc, 0, 0);
    delete object;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double megabytes = PeakMegabytes() - before;
  SelectObject(dc, old);
  DeleteObject(page);
  DeleteDC(dc);

  std::printf("%-44s %9.3f s   limit %9.3f s\n", "hostile canvas loaded and drawn", seconds, kSecondsAllowed);
  std::printf("%-44s %9.1f MB  limit %9.1f MB\n", "peak memory added", megabytes, kMegabytesAllowed);
  return seconds <= kSecondsAllowed && megabytes <= kMegabytesAllowed ? 0 : 1;
}
