/*
 * Works out the program, data, home and configuration folders from the running executable, the
 * environment and the password database, with a fallback where a source gives nothing.
 */
#include "platform/sys/program_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

#ifndef VP_DATA_DIR
#define VP_DATA_DIR "/usr/local/share/vantor-plyvex"
#endif
#ifndef VP_DATA_DIR_FROM_BIN
#define VP_DATA_DIR_FROM_BIN "../share/vantor-plyvex"
#endif

fs::path GetProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec) / "";
  // Appending an empty component gives the path its trailing '/'.
  return exe.parent_path() / "";
}

std::optional<fs::path> FindDataFile(std::string_view name) {
  const fs::path program = GetProgramFolder();
  // With the default macro, /opt/bin/ leads to /opt/share/vantor-plyvex.
  const fs::path installed = (program / VP_DATA_DIR_FROM_BIN).lexically_normal();
  for (const fs::path& folder : {program, installed, fs::path(VP_DATA_DIR)}) {
    fs::path candidate = folder / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

fs::path GetHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path GetConfigFolder() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else
    base = GetHomeFolder() / ".config";
  fs::path folder = base / "vantor-plyvex";
  std::error_code ec;
  // The error code keeps a failed creation from throwing; the path is returned either way, so a
  // caller learns of the failure when it uses the folder.
  fs::create_directories(folder, ec);
  return folder;
}
