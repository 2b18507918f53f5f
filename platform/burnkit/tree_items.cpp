/*
 * Builds and takes apart the tree of folders and files that a disc image is made from, over
 * records the caller owns. Making an item checks the input first, then resets, fills and links the
 * record, so a failed call leaves record and tree as they were. Links are raw addresses in both
 * directions, so an item has to stay at its place in memory until it is freed.
 */
#include "platform/burnkit/tree_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace burnkit {

namespace {

void Link(TreeItem& item, TreeItem* parent) {
  item.parent = parent;
  if (parent) parent->children.push_back(&item);
}

void Unlink(TreeItem& item) {
  if (!item.parent) return;
  auto& siblings = item.parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), &item), siblings.end());
  item.parent = nullptr;
}

}  // namespace

std::int64_t ModificationTime(const struct stat& status) {
  return std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
}

long MakeFolderItem(TreeItem& item, int number, const std::string& name, TreeItem* parent,
                    Failure& failure) {
  if (parent && !parent->isFolder)
    return Fail(failure, kExceptionInvalidParameter, "The parent of " + name + " is not a folder");
  // An item still in a tree must be freed first: the reset clears its parent pointer but not the
  // entry in that parent's list.
  item = TreeItem{};
  item.number = number;
  item.name = name;
  item.isFolder = true;
  Link(item, parent);
  return kExceptionNone;
}

long MakeFileItem(TreeItem& item, int number, const std::string& name,
                  const std::filesystem::path& fullPath, TreeItem* parent, Failure& failure) {
  if (!parent || !parent->isFolder)
    return Fail(failure, kExceptionInvalidParameter, "The file " + name + " has no parent folder");
  // Not blocking on a FIFO: whatever is not a regular file is refused below.
  int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return Fail(failure, kExceptionFileNotFound,
                "Cannot open " + fullPath.string() + ": " + std::strerror(errno), errno);
  struct stat st {};
  int statResult = ::fstat(fd, &st);
  // Kept now because close() may overwrite errno before the failure is reported.
  int statErrno = errno;
  ::close(fd);
  if (statResult != 0 || !S_ISREG(st.st_mode))
    return Fail(failure, kExceptionFileNotFound, fullPath.string() + " is not a regular file",
                statResult != 0 ? statErrno : EINVAL);
  item = TreeItem{};
  item.number = number;
  item.name = name;
  item.path = fullPath;
  item.size = static_cast<std::uint64_t>(st.st_size);
  item.modified = ModificationTime(st);
  Link(item, parent);
  return kExceptionNone;
}

void FreeTreeItems(TreeItem* items, int count) {
  // Unlinking comes before the reset, which would lose the parent pointer that Unlink needs.
  for (int i = 0; i < count; ++i) {
    Unlink(items[i]);
    items[i] = TreeItem{};
  }
}

}  // namespace burnkit
