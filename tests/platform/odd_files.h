// Things that stand where the program expects one of its own small files: a
// FIFO (an open for reading waits for a writer), a device (reads never end)
// and a folder.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

struct OddFile {
  const char* name;
  std::filesystem::file_type type;
};

inline const std::vector<OddFile>& OddFiles() {
  static const std::vector<OddFile> kinds = {
      {"FIFO", std::filesystem::file_type::fifo},
      {"device", std::filesystem::file_type::character},
      {"folder", std::filesystem::file_type::directory},
  };
  return kinds;
}

// Puts the thing at path (a device through a link to /dev/zero, which needs
// no privilege).
inline void MakeOddFile(const OddFile& kind, const std::filesystem::path& path) {
  std::filesystem::remove_all(path);
  if (kind.type == std::filesystem::file_type::fifo) ::mkfifo(path.c_str(), 0600);
  if (kind.type == std::filesystem::file_type::character) std::filesystem::create_symlink("/dev/zero", path);
  if (kind.type == std::filesystem::file_type::directory) std::filesystem::create_directory(path);
}

// The names in the folder, for finding what a write left beside its file.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
