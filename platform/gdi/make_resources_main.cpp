// Draws the program's own pictures into its resources folder:
//   make_resources <folder>
#include <QGuiApplication>

#include <cstdio>
#include <fstream>

#include "platform/gdi/qt_text_engine.h"
#include "platform/gdi/resource_pictures.h"

// Returns 2 for a wrong argument count, 1 when the text engine or the pictures fail, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_resources <folder>\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  // Created before the text engine, since Qt's fonts need the application object.
  QGuiApplication app(argc, argv);
  if (!UseQtTextEngine() || !WriteResourcePictures(folder)) {
    std::fprintf(stderr, "make_resources: cannot write the pictures to %s\n", argv[1]);
    return 1;
  }
  // Written last, after the pictures have succeeded.
  std::ofstream(folder / "pictures.stamp") << "drawn\n";
  return 0;
}
