/*
 * Loads a picture by building its file name from the id, finding the file and handing it to the
 * reader; a file that is not found gives null. The folder set by SetResourceFolder is shared by
 * all lookups, so it must be set before the loads it is meant for.
 */
#include "platform/gdi/resources.h"

#include <string>

#include "platform/gdi/picture_files.h"
#include "platform/sys/program_folder.h"

#ifndef VP_BUILD_RESOURCE_DIR
#define VP_BUILD_RESOURCE_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

fs::path& ResourceFolderOverride() {
  static fs::path folder;
  return folder;
}

std::optional<fs::path> Existing(const fs::path& candidate) {
  // With the error code, a path that cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  if (fs::is_regular_file(candidate, ec)) return candidate;
  return std::nullopt;
}

std::string NameOf(int id, const char* extension) { return std::to_string(id) + extension; }

}  // namespace

std::optional<fs::path> FindResourceFile(std::string_view name) {
  // Returns even when the file is absent, so a set folder never falls through to the others.
  if (!ResourceFolderOverride().empty()) return Existing(ResourceFolderOverride() / name);
  if (auto found = FindDataFile("resources/" + std::string(name))) return found;
  if (*VP_BUILD_RESOURCE_DIR) return Existing(fs::path(VP_BUILD_RESOURCE_DIR) / name);
  return std::nullopt;
}

void SetResourceFolder(const fs::path& folder) { ResourceFolderOverride() = folder; }

HBITMAP LoadBitmapResource(int id) {
  std::optional<fs::path> file = FindResourceFile(NameOf(id, ".bmp"));
  return file ? ReadBitmapFile(*file) : nullptr;
}

HICON LoadIconResource(int id, int width, int height) {
  std::optional<fs::path> file = FindResourceFile(NameOf(id, ".ico"));
  return file ? ReadIconFile(*file, width, height) : nullptr;
}

HCURSOR LoadCursorResource(int id) {
  std::optional<fs::path> file = FindResourceFile(NameOf(id, ".cur"));
  return file ? ReadIconFile(*file, 0, 0) : nullptr;
}
