/*
 * Creates, renames and removes entries of a DVD folder so that a name stands there in one case
 * only. MakeFolder and CommitDvdFile both clear the other spellings through OtherCaseEntries.
 * DvdRunFiles lists the paths that a failed run takes back: a commit drops the staged name and
 * records the final one only if no file held that name before.
 */
#include "authoring/dvd_files.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <system_error>

#include "authoring/author_log.h"

namespace fs = std::filesystem;

namespace {

void RemoveEntry(const fs::path& path) {
  std::error_code error;
  // Takes folders with their contents; an entry that is already gone is no error.
  fs::remove_all(path, error);
  if (error) AuthorFatal("ERR:  Cannot remove %s: %s\n", path.c_str(), error.message().c_str());
}

// The entries of path's folder that carry path's name in another case.
std::vector<fs::path> OtherCaseEntries(const fs::path& path) {
  std::vector<fs::path> found;
  const std::string name = path.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    // The comparison has its own error code, because a failure when path does not exist must not
    // end the loop through error.
    std::error_code same;
    // On a file system that ignores case the other name is the entry itself.
    if (entry != name && SameDvdName(entry, name) && !fs::equivalent(it->path(), path, same))
      found.push_back(it->path());
  }
  return found;
}

[[noreturn]] void FolderFailure(const fs::path& path, std::error_code error) {
  // A plain file in the folder's place may give no system error, so a reason is supplied for the
  // message.
  if (!error) error = std::make_error_code(std::errc::not_a_directory);
  AuthorFatal("ERR:  Cannot create folder %s: %s\n", path.c_str(), error.message().c_str());
}

// A folder of another case becomes the folder, contents and all.
void MakeFolder(const fs::path& path) {
  std::error_code error;
  const std::vector<fs::path> others = OtherCaseEntries(path);
  // Renaming happens only while the wanted name is free, and keeps the contents of the first
  // match; any further matches are deleted at the end.
  if (!others.empty() && !fs::exists(path, error) && fs::is_directory(others.front(), error)) {
    fs::rename(others.front(), path, error);
    if (error) FolderFailure(path, error);
  }
  fs::create_directory(path, error);
  if (error || !fs::is_directory(path, error)) FolderFailure(path, error);
  // Comes last, so that other spellings are deleted only once the wanted folder is known to exist.
  RemoveOtherCaseEntries(path);
}

}  // namespace

void DvdRunFiles::Forget(const fs::path& path) {
  paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

void DvdRunFiles::RemoveAll() {
  for (const fs::path& path : paths_) {
    // The run has already failed here, so a file that cannot be removed must not stop the removal
    // of the others.
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  paths_.clear();
}

void NoteCreated(DvdRunFiles* files, const fs::path& path) {
  if (files) files->Add(path);
}

void MakeDvdFolders(const std::string& folder) {
  std::error_code error;
  fs::create_directory(folder, error);
  if (error || !fs::is_directory(folder, error)) FolderFailure(folder, error);
  MakeFolder(fs::path(folder) / "VIDEO_TS");
  MakeFolder(fs::path(folder) / "AUDIO_TS");
}

void RemoveOtherCaseEntries(const fs::path& path) {
  for (const fs::path& other : OtherCaseEntries(path)) RemoveEntry(other);
}

void CommitDvdFile(const std::string& staged, const std::string& path, DvdRunFiles* files) {
  // Must be asked before the other spellings are removed, or a file replaced under another case
  // would count as new.
  const bool existed = !FindDvdFile(fs::path(path).parent_path(), fs::path(path).filename().string()).empty();
  RemoveOtherCaseEntries(path);
  std::error_code error;
  // The rename replaces a file of exactly this name, so the finished data takes its place in one
  // step.
  fs::rename(staged, path, error);
  if (error) AuthorFatal("ERR:  Cannot rename %s to %s: %s\n", staged.c_str(), path.c_str(), error.message().c_str());
  if (!files) return;
  files->Forget(staged);
  if (!existed) files->Add(path);
}

// Gaps are filled: with title sets 1 and 3 present the result is 2. Only the IFO decides, so VOB
// files without one do not reserve a number.
int PickTitleSetNumber(const std::string& folder) {
  for (int n = 1; n <= 99; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", n);
    if (FindDvdFile(folder + "/VIDEO_TS", name).empty()) {
      AuthorLog("STAT: Picking VTS %02d\n", n);
      return n;
    }
  }
  AuthorFatal("ERR:  All 99 title sets are in use in %s/VIDEO_TS\n", folder.c_str());
}

std::string TitleSetBaseName(const std::string& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d", number);
  return folder + name;
}

void RemoveTitleVobParts(const std::string& baseName) {
  const fs::path base(baseName);
  // The part number may not start with 0: VTS_01_1.VOB and vts_01_12.vob match, while VTS_01_0.VOB
  // is kept.
  const std::regex part(base.filename().string() + "_([1-9][0-9]*)\\.VOB", std::regex::icase);
  std::error_code error;
  // Paths are gathered first, because removing entries during the walk could affect what the
  // iterator still returns.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(base.parent_path(), error), end; !error && it != end; it.increment(error))
    if (std::regex_match(it->path().filename().string(), part)) stale.push_back(it->path());
  for (const fs::path& path : stale) RemoveEntry(path);
}
