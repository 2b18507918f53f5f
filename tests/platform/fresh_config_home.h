// Points the configuration folder at a new, empty folder of the test's own.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_folder.h"

inline std::filesystem::path FreshConfigHome(const char* name) {
  // One folder per process: test programs of two build trees run at once.
  static const TempFolder base;
  std::filesystem::path home = base.path() / name;
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return home;
}
