// The name of the file system that holds a folder, for the run's log:
//   if (auto name = GetFileSystemName(folder); name && *name == "FAT32") ...
// FAT volumes are named "FAT32" (Linux reports FAT12, FAT16 and FAT32 alike)
// and NTFS volumes "NTFS", as the program's checks expect; other file systems
// go by their Linux names ("ext4", "tmpfs", ...).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// None when the folder cannot be read.
std::optional<std::string> GetFileSystemName(const std::filesystem::path& folder);
