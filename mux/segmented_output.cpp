#include "mux/segmented_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mux/chunk_writer.h"
#include "platform/sys/logging.h"

namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;

}  // namespace

CSegmentedFileOutput::CSegmentedFileOutput(std::string pattern, bool literal)
    : pattern_(std::move(pattern)), literal_(literal), name_(MakeName()), writer_(std::make_unique<CChunkWriter>()) {}

// An output still open here belongs to a run that failed; its status is
// already known, so what is still queued is dropped and the file closed quietly.
CSegmentedFileOutput::~CSegmentedFileOutput() {
  writer_.reset();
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
  buffered_ = 0;
  bufferSize_ = kWriteBufferSize;
  passed_ = 0;
  filled_ = 0;
}

void CSegmentedFileOutput::RaiseFailedWrite(int error) const {
  if (error == 0) LogErrorAndExit("Failed write: %s", name_.c_str());
  LogErrorAndExit("Failed write: %s: %s", name_.c_str(), std::strerror(error));
}

// The own bytes committed since the last piece become one.
void CSegmentedFileOutput::AppendOwnPiece() {
  if (filled_ > pieceStart_)
    writer_->Pieces(chunk_).push_back({chunkBytes_.data() + pieceStart_, filled_ - pieceStart_});
  pieceStart_ = filled_;
}

void CSegmentedFileOutput::QueueChunk() {
  if (chunk_ >= 0) {
    // A chunk without lent bytes goes out as its bytes, not as pieces.
    if (!writer_->Pieces(chunk_).empty()) AppendOwnPiece();
    writer_->Queue(chunk_, filled_, file_);
  }
  chunk_ = -1;
  chunkBytes_ = {};
  filled_ = pieceStart_ = chunkOutput_ = 0;
}

void CSegmentedFileOutput::HandOver(size_t count) {
  QueueChunk();
  chunk_ = writer_->Take(std::max(CChunkWriter::kChunkSize, count));
  chunkBytes_ = writer_->Bytes(chunk_);
  if (writer_->Failed()) RaiseFailedWrite(writer_->LastWriteError());
}

void CSegmentedFileOutput::CloseFile() {
  if (file_ < 0) return;
  QueueChunk();
  const bool writeFailed = writer_->Drain();
  const bool closeFailed = close(file_) != 0;
  const int closeError = errno;
  file_ = -1;
  if (writeFailed) RaiseFailedWrite(writer_->LastWriteError());
  if (closeFailed) RaiseFailedWrite(closeError);
}

// The size moves as a 64 KB write buffer written straight to the file would
// move it: by the whole buffer, when the next bytes do not fit. It is counted
// rather than asked of the file system, which lags behind the writer thread by
// however much that still holds, so that segments split at the same bytes on
// every run.
int64_t CSegmentedFileOutput::CurrentSize() { return file_ < 0 ? 0 : passed_; }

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
  if (buffered_ + count > bufferSize_) {
    passed_ += static_cast<int64_t>(buffered_);
    buffered_ = 0;
    bufferSize_ = std::max(bufferSize_, count);
  }
  if (chunkOutput_ + count > chunkBytes_.size()) HandOver(count);
  return chunkBytes_.data() + filled_;
}

void CSegmentedFileOutput::Commit(size_t count) {
  buffered_ += count;
  filled_ += count;
  chunkOutput_ += count;
}

// The first lent bytes of a chunk turn it into pieces.
void CSegmentedFileOutput::Lend(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  AppendOwnPiece();
  writer_->Pieces(chunk_).push_back({const_cast<uint8_t*>(bytes.data()), bytes.size()});
  buffered_ += bytes.size();
  chunkOutput_ += bytes.size();
}

uint64_t CSegmentedFileOutput::NextMark() const { return writer_->NextMark(); }

bool CSegmentedFileOutput::WrittenTo(uint64_t mark) const { return writer_->WrittenTo(mark); }

void CSegmentedFileOutput::DropQueuedWrites() { writer_->DropQueued(); }

void CSegmentedFileOutput::WriteBytes(const uint8_t* bytes, size_t count) {
  std::memcpy(Space(count), bytes, count);
  Commit(count);
}
