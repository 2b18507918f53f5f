/*
 * Each picker clears the caller's result, asks its installed hook, and reports success only when
 * the hook agreed and left something in the result. ParseFileFilter stands apart and turns a
 * filter string into descriptions with their patterns.
 */
#include "platform/sys/file_picker.h"

#include <utility>

namespace {

// Kept inside a function so that the hook is constructed on first use, even from another file's
// static initialiser.
FilePickerHook& FileHook() {
  static FilePickerHook hook;
  return hook;
}

FolderPickerHook& FolderHook() {
  static FolderPickerHook hook;
  return hook;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool PickFiles(const FilePickerRequest& request, std::vector<std::string>& paths) {
  paths.clear();
  if (!FileHook()) return false;
  return FileHook()(request, paths) && !paths.empty();
}

bool PickFolder(const FolderPickerRequest& request, std::string& folder) {
  folder.clear();
  if (!FolderHook()) return false;
  return FolderHook()(request, folder) && !folder.empty();
}

FilePickerHook SetFilePickerHook(FilePickerHook hook) { return std::exchange(FileHook(), std::move(hook)); }

FolderPickerHook SetFolderPickerHook(FolderPickerHook hook) {
  return std::exchange(FolderHook(), std::move(hook));
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilter> filters;
  const std::vector<std::string> fields = Split(filter, '|');
  // "A|*.a;*.b||" splits into "A", "*.a;*.b", "" and "": i = 0 makes one pair and i = 2 meets the
  // empty description. A last field without a partner is ignored.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].empty()) break;  // the "||" that ends the list
    filters.push_back({fields[i], Split(fields[i + 1], ';')});
  }
  return filters;
}
