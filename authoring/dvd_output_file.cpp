/*
 * Owns one file descriptor and turns short writes into complete ones and failures into the end of
 * the run. A descriptor of -1 means none: moving and closing leave it behind, and the destructor
 * then does nothing.
 */
#include "authoring/dvd_output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "authoring/author_log.h"

namespace {

// At offset, or at the file position when offset is negative.
void WriteAll(int fd, const uint8_t* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
    // The call was interrupted before it wrote anything, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written is a failure too; trying again could loop without end.
    if (n <= 0) AuthorWriteFailed(n < 0 ? errno : 0);
    data += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
}

}  // namespace

DvdOutputFile::DvdOutputFile(const std::string& path, Mode mode, const char* errorPrefix) : path_(path) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == kTruncate ? O_TRUNC : 0);
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) AuthorFatal("%sERR:  Error opening %s: %s\n", errorPrefix, path.c_str(), std::strerror(errno));
}

DvdOutputFile::DvdOutputFile(DvdOutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

DvdOutputFile& DvdOutputFile::operator=(DvdOutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

DvdOutputFile::~DvdOutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DvdOutputFile::Write(const uint8_t* data, size_t size) { WriteAll(fd_, data, size, -1); }

// pwrite leaves the file position alone, so later Write calls go on where the last one stopped.
void DvdOutputFile::WriteAt(int64_t offset, const uint8_t* data, size_t size) { WriteAll(fd_, data, size, offset); }

void DvdOutputFile::Close() {
  if (fd_ < 0) return;
  // The descriptor is given up before the check, because the destructor may run while the
  // exception unwinds and must not close the same number twice.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) AuthorFatal("ERR:  Error closing %s: %s\n", path_.c_str(), std::strerror(errno));
}
