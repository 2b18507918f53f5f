/*
 * Asks statfs for the type number of the folder's file system and looks it up in a fixed table. A
 * type the table lacks is given as its hexadecimal number, so only a failed statfs leaves the
 * caller without a name.
 */
#include "platform/sys/file_system_name.h"

#include <sys/vfs.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

struct FileSystemKind {
  std::uint32_t magic;  // statfs f_type
  std::string_view name;
};

constexpr std::array<FileSystemKind, 14> kFileSystemKinds{{
    {0x4D44, "FAT32"},        // msdos and vfat
    {0x5346544E, "NTFS"},     // the ntfs driver
    {0x7366746E, "NTFS"},     // the ntfs3 driver
    {0x2011BAB0, "exFAT"},
    {0xEF53, "ext4"},         // ext2, ext3 and ext4 share it
    {0x9123683E, "btrfs"},
    {0x58465342, "xfs"},
    {0x01021994, "tmpfs"},
    {0x794C7630, "overlay"},
    {0x65735546, "fuseblk"},  // FUSE, e.g. ntfs-3g
    {0x6969, "nfs"},
    {0xFF534D42, "cifs"},
    {0x15013346, "udf"},
    {0x9660, "iso9660"},
}};

}  // namespace

std::optional<std::string> GetFileSystemName(const std::filesystem::path& folder) {
  struct statfs st {};
  if (statfs(folder.c_str(), &st) != 0) return std::nullopt;
  // The width and sign of f_type vary by platform; cutting it to 32 bits lets numbers with the top
  // bit set, such as 0x9123683E, compare equal.
  auto magic = static_cast<std::uint32_t>(st.f_type);
  for (const FileSystemKind& kind : kFileSystemKinds)
    if (kind.magic == magic) return std::string(kind.name);
  char unknown[16];
  std::snprintf(unknown, sizeof unknown, "0x%X", magic);
  return std::string(unknown);
}
