/*
 * Checks the path twice: by name before opening, so that a FIFO or device is normally refused
 * unopened, and by descriptor afterwards, in case the name has come to mean something else.
 * Non-blocking mode lasts only until the second check has passed.
 */
#include "platform/sys/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenRegularInput(const std::string& path, std::string& problem) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) {
    problem = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(facts.st_mode)) {
    problem = kNotRegularFile;
    return -1;
  }
  // Non-blocking, in case a FIFO took the file's place since the check.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  if (::fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    problem = kNotRegularFile;
    ::close(file);
    return -1;
  }
  ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
  return file;
}
