// The working folder and its drive: creating and testing folders, the file
// system and the free-space rule. The DVD-file walk, the deletion of a run's
// files and the shutdown request are CMainDlg methods (housekeeping.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Creates every missing folder of the path, without changing the process's
// current folder. 0 when it created the last folder, -1 otherwise (it existed
// or could not be made).
int CreateFolderPath(const std::string& path);

// 1 FAT, 2 FAT32, 3 NTFS, 0 anything else or an unreadable folder; logs the
// file system.
int GetFileSystemType(const std::string& folder);

// The free-space rule: a run needs more than twice the estimated DVD size.
// Asks whether to go on when it has no more; 1 go on, 0 the user said No, -1
// the free space is not known (go on).
int CheckFreeSpace(std::optional<std::uint64_t> freeBytes, int estimatedMB);
