// The controls' tests need the Qt application and the window layer's hooks;
// without a display they run on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/window_layer.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  WindowLayer layer(argc, argv);
  return RUN_ALL_TESTS();
}
