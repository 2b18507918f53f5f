// The folder and file items the disc image is built from. Items are plain
// records owned by the caller (tables of them); the kit links them into a tree.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/burnkit/kit_failure.h"

namespace burnkit {

struct TreeItem {
  int number = 0;
  std::string name;
  std::filesystem::path path;  // files only
  bool isFolder = false;
  std::uint64_t size = 0;  // files only, taken when the item is made
  std::int64_t modified = 0;  // files only, nanoseconds since the epoch, taken with the size
  TreeItem* parent = nullptr;
  std::vector<TreeItem*> children;  // in the order they were made
};

// The modification time of a file's status, in nanoseconds since the epoch.
std::int64_t ModificationTime(const struct stat& status);

// The root has no parent and an empty name.
long MakeFolderItem(TreeItem& item, int number, const std::string& name, TreeItem* parent,
                    Failure& failure);

// Fails when the path is not a regular file that can be read.
long MakeFileItem(TreeItem& item, int number, const std::string& name,
                  const std::filesystem::path& fullPath, TreeItem* parent, Failure& failure);

// Releases the first count items of a table and unlinks them from their parents.
void FreeTreeItems(TreeItem* items, int count);

}  // namespace burnkit
