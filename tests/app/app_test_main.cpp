// The application's window tests: Qt's offscreen platform, SDL's silent audio
// driver and a private home and configuration folder, so that the settings
// and the working folder of the tests never touch the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/ui/window_layer.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VP_REAL_DRIVES", "0", 1);
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vp-app-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  WindowLayer layer(argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
