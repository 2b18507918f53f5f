/*
 * Multiplies the blocks open to unprivileged users by the fragment size, widened to 64 bits first.
 */
#include "platform/sys/disk_space.h"

#include <sys/statvfs.h>

std::optional<std::uint64_t> GetFreeSpace(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}
