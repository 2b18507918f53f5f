/*
 * Provides a folder that only its user can enter and creates uniquely named temporary files in it.
 * Each file request goes through GetScratchFolder, so the folder is created if needed and checked
 * again every time. Failures are thrown as exceptions.
 */
#include "platform/sys/scratch_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ScratchBase() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return fs::path(runtime) / "vantor-plyvex";
  return fs::temp_directory_path() / ("vantor-plyvex-" + std::to_string(getuid()));
}

void CheckPrivateFolder(const fs::path& folder) {
  struct stat st {};
  // Unlike stat, lstat does not follow a link, so a link in the folder's place fails the S_ISDIR
  // test below.
  if (lstat(folder.c_str(), &st) != 0)
    throw std::system_error(errno, std::generic_category(), "scratch folder " + folder.string());
  // 077 covers all group and other permission bits: mode 0700 passes, 0750 is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    throw std::runtime_error("scratch folder " + folder.string() +
                             " is not a private folder of this user");
}

}  // namespace

fs::path GetScratchFolder() {
  fs::path folder = ScratchBase();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "scratch folder " + folder.string());
  CheckPrivateFolder(folder);
  return folder;
}

fs::path CreateScratchFile(std::string_view stem, std::string_view extension) {
  std::string pattern = (GetScratchFolder() / std::string(stem)).string();
  pattern += "-XXXXXX";
  pattern += extension;
  // mkstemps creates the file with O_CREAT|O_EXCL, so an existing entry or a
  // planted link is never opened.
  int fd = mkstemps(pattern.data(), static_cast<int>(extension.size()));
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "scratch file " + pattern);
  close(fd);
  // mkstemps has replaced the X's in place, so pattern now holds the real path.
  return pattern;
}
