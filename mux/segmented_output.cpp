#include "mux/segmented_output.h"

#include <sys/stat.h>

#include "mux/logging.h"

namespace {
constexpr size_t kWriteBufferSize = 1 << 20;
}

CSegmentedFileOutput::CSegmentedFileOutput(std::string pattern, bool literal)
    : pattern_(std::move(pattern)), literal_(literal), name_(MakeName()) {}

// An output still open here belongs to a run that failed; its status is
// already known, so the file is closed quietly.
CSegmentedFileOutput::~CSegmentedFileOutput() {
  if (file_) std::fclose(file_);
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
  file_ = std::fopen(name_.c_str(), "wb");
  if (!file_) LogErrorAndExit("Could not open for writing: %s", name_.c_str());
  // The C library keeps its own small buffer when given none.
  if (!writeBuffer_) writeBuffer_ = std::make_unique<char[]>(kWriteBufferSize);
  std::setvbuf(file_, writeBuffer_.get(), _IOFBF, kWriteBufferSize);
}

void CSegmentedFileOutput::CloseFile() {
  if (!file_) return;
  const bool failed = std::fclose(file_) != 0;
  file_ = nullptr;
  if (failed) LogErrorAndExit("Failed write: %s", name_.c_str());
}

int64_t CSegmentedFileOutput::CurrentSize() {
  struct stat facts {};
  if (!file_ || fstat(fileno(file_), &facts) != 0) return 0;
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

void CSegmentedFileOutput::WriteBytes(const uint8_t* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, file_) != count) LogErrorAndExit("Failed write: %s", name_.c_str());
}
