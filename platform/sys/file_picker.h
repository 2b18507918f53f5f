// The file and folder pickers. Like message boxes they go through replaceable
// hooks: the window layer installs dialogs, tests install responders. Until
// one is installed, every picker is cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct FilePickerRequest {
  bool open = true;        // an open dialog; false: a save dialog
  std::string title;       // empty: the dialog's own title
  // Pairs of description and patterns, "WMV files (*.wmv)|*.wmv;*.asf||".
  std::string filter;
  std::string defaultExtension;
  std::string initialName;
  bool multipleSelection = false;
};

struct FolderPickerRequest {
  std::string title;
  std::string initialFolder;
};

// Fill the chosen paths (or folder) and return true; false means cancelled.
using FilePickerHook = std::function<bool(const FilePickerRequest&, std::vector<std::string>&)>;
using FolderPickerHook = std::function<bool(const FolderPickerRequest&, std::string&)>;

// Shows the picker; true with at least one path when the user chose.
bool PickFiles(const FilePickerRequest& request, std::vector<std::string>& paths);
bool PickFolder(const FolderPickerRequest& request, std::string& folder);

// Replace the hooks; an empty function restores the cancelling default.
// Each returns the previous hook.
FilePickerHook SetFilePickerHook(FilePickerHook hook);
FolderPickerHook SetFolderPickerHook(FolderPickerHook hook);

// The filter as pairs of description and its patterns (split at ';').
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
