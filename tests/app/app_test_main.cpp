// The application's tests run their windows on Qt's offscreen platform, with
// the configuration and home folders in a fresh folder of their own, so no
// test reads or writes the user's settings, registry or working folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/ui/window_layer.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string home = (std::filesystem::temp_directory_path() / "vp-app-test-XXXXXX").string();
  if (!mkdtemp(home.data())) return 1;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int status;
  {
    WindowLayer layer(argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
