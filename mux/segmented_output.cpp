#include "mux/segmented_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mux/logging.h"

namespace {
constexpr size_t kWriteBufferSize = 64 * 1024;
}

CSegmentedFileOutput::CSegmentedFileOutput(std::string pattern, bool literal)
    : pattern_(std::move(pattern)), literal_(literal), name_(MakeName()) {}

// An output still open here belongs to a run that failed; its status is
// already known, so the file is closed quietly.
CSegmentedFileOutput::~CSegmentedFileOutput() {
  if (file_ >= 0) close(file_);
}

std::string CSegmentedFileOutput::MakeName() const {
  if (literal_) return pattern_;
  std::string name;
  for (size_t i = 0; i < pattern_.size(); ++i) {
    if (pattern_[i] == '%' && i + 1 < pattern_.size() && pattern_[i + 1] == 'd') {
      name += std::to_string(segment_);
      ++i;
    } else {
      name += pattern_[i];
    }
  }
  return name;
}

void CSegmentedFileOutput::OpenFile() {
  file_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file_ < 0) LogErrorAndExit("Could not open for writing: %s", name_.c_str());
  buffer_.resize(kWriteBufferSize);
  buffered_ = 0;
}

void CSegmentedFileOutput::Flush() {
  size_t done = 0;
  while (done < buffered_) {
    const ssize_t n = write(file_, buffer_.data() + done, buffered_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) LogErrorAndExit("Failed write: %s", name_.c_str());
    done += static_cast<size_t>(n);
  }
  buffered_ = 0;
}

void CSegmentedFileOutput::CloseFile() {
  if (file_ < 0) return;
  Flush();
  const bool failed = close(file_) != 0;
  file_ = -1;
  if (failed) LogErrorAndExit("Failed write: %s", name_.c_str());
}

int64_t CSegmentedFileOutput::CurrentSize() {
  struct stat facts {};
  if (file_ < 0 || fstat(file_, &facts) != 0) return 0;
  return facts.st_size;
}

void CSegmentedFileOutput::StartNextSegment() {
  CloseFile();
  const std::string previous = name_;
  ++segment_;
  name_ = MakeName();
  if (name_ == previous)
    LogErrorAndExit("Need to split output but there appears to be no %%d in the filename pattern %s",
                    pattern_.c_str());
  OpenFile();
}

uint8_t* CSegmentedFileOutput::Space(size_t count) {
  if (buffered_ + count > buffer_.size()) {
    Flush();
    if (count > buffer_.size()) buffer_.resize(count);
  }
  return buffer_.data() + buffered_;
}

void CSegmentedFileOutput::Commit(size_t count) { buffered_ += count; }

void CSegmentedFileOutput::WriteBytes(const uint8_t* bytes, size_t count) {
  std::memcpy(Space(count), bytes, count);
  Commit(count);
}
