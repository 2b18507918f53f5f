// Points the configuration folder at a new, empty folder of the test's own.
#pragma once

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path FreshConfigHome(const char* name) {
  std::filesystem::path home = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return home;
}
