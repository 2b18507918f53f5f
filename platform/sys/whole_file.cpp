/*
 * Reads small files whole and replaces them in one step. Reading sorts the outcome into missing,
 * refused or read, and leaves the opening to OpenRegularInput. Replacing writes a new file beside
 * the target and renames it over the old one, so a reader finds either the old content or the new.
 */
#include "platform/sys/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/sys/input_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTemporaryNameTries = 100;

// Every write of every thread gets a name of its own; one left by a dead
// process of the same id is passed over.
int CreateTemporary(const fs::path& file, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    // Same directory as the target, because rename cannot cross file systems. The process id
    // separates processes and the atomic counter separates threads.
    name = file.string() + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that is already there, so another writer's file is not overwritten.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Another name helps just with EEXIST; other errors would repeat.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool ReadAll(int fd, std::string& content) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

WholeFile ReadWholeFile(const fs::path& file) {
  WholeFile whole;
  struct stat facts {};
  // ENOTDIR means that a part of the path is a plain file, so the target cannot exist. Other
  // errors fall through to Refused.
  if (::stat(file.c_str(), &facts) != 0 && (errno == ENOENT || errno == ENOTDIR)) return whole;
  whole.state = WholeFile::State::Refused;
  std::string problem;
  const int fd = OpenRegularInput(file.string(), problem);
  if (fd < 0) return whole;
  // After a failed read the state stays Refused, though content may hold the bytes read so far.
  if (ReadAll(fd, whole.content)) whole.state = WholeFile::State::Read;
  ::close(fd);
  return whole;
}

bool ReplaceWholeFile(const fs::path& file, std::string_view content) {
  std::string temporary;
  const int fd = CreateTemporary(file, temporary);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, content);
  // Some file systems report a write error at close, so its result decides too.
  const bool closed = ::close(fd) == 0;
  if (written && closed && std::rename(temporary.c_str(), file.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}
