// Points the configuration folder at a new, empty folder of the test's own.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_folder.h"

// Within the process's own folder: test programs of two build trees run at once.
inline std::filesystem::path FreshConfigHome(const char* name) {
  std::filesystem::path home = FreshProcessFolder(name);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return home;
}
