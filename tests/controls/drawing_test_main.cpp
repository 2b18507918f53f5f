// The controls' tests draw text and make windows: they need the Qt
// application and the window layer; without a display they run on Qt's
// offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/drawing_object_classes.h"
#include "platform/ui/window_layer.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  WindowLayer layer(argc, argv);
  RegisterDrawingObjectClasses();
  return RUN_ALL_TESTS();
}
