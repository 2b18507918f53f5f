#include "authoring/dvd_files.h"

#include <cctype>
#include <cstdio>
#include <regex>
#include <system_error>

#include "authoring/author_log.h"

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void MakeFolder(const std::string& path) {
  std::error_code error;
  fs::create_directory(path, error);
  if (error || !fs::is_directory(path)) AuthorFatal("ERR:  Cannot create folder %s: %s\n", path.c_str(),
                                                     (error ? error : std::make_error_code(std::errc::not_a_directory))
                                                         .message().c_str());
}

}  // namespace

void MakeDvdFolders(const std::string& folder) {
  MakeFolder(folder);
  MakeFolder(folder + "/VIDEO_TS");
  MakeFolder(folder + "/AUDIO_TS");
}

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
  const std::regex part(Upper(base.filename().string()) + "_([1-9][0-9]*)\\.VOB");
  std::error_code error;
  for (fs::directory_iterator it(base.parent_path(), error), end; !error && it != end; it.increment(error)) {
    if (!std::regex_match(Upper(it->path().filename().string()), part)) continue;
    std::error_code removeError;
    if (!fs::remove(it->path(), removeError) && removeError)
      AuthorFatal("ERR:  Cannot remove %s: %s\n", it->path().c_str(), removeError.message().c_str());
  }
}
