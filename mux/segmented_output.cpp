#include "mux/segmented_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "mux/logging.h"

namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;
// Chunks handed to the writer thread: large, so that it wakes seldom, and a
// few, so that the multiplex waits only when the file system falls behind.
constexpr size_t kChunkSize = 1024 * 1024;
constexpr int kChunkCount = 4;
// One write() call takes at most this much: on ext4 a single larger write was
// measured to cost the kernel three to four times as much per byte.
constexpr size_t kWriteLimit = 256 * 1024;

bool WriteAll(int file, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(file, bytes + done, std::min(count - done, kWriteLimit));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Writes the chunks queued to it to their files in order, on a thread of its
// own. It does nothing but write: a failure is recorded for the owner to raise
// on its own thread, and the chunks queued after it until the next drain are
// dropped, as the file is lost anyway.
class CSegmentedFileOutput::Writer {
 public:
  Writer();
  // Stops after the write under way; chunks still queued belong to a run that
  // failed and are dropped.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // A chunk of at least count bytes for the caller to fill, once one is free.
  int Take(size_t count);
  std::span<uint8_t> Bytes(int chunk) { return chunks_[chunk].bytes; }
  // Hands the first size bytes of a taken chunk over for writing to file.
  void Queue(int chunk, size_t size, int file);
  bool Failed();
  // Waits until every queued chunk is written; tells whether a write failed
  // since the last drain.
  bool Drain();

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t size = 0;
    int file = -1;
  };

  void Run();

  std::array<Chunk, kChunkCount> chunks_;
  std::mutex mutex_;
  std::condition_variable queued_;  // a chunk queued, or stopping
  std::condition_variable freed_;   // a chunk written
  std::deque<int> queue_;
  std::vector<int> spare_;
  bool writing_ = false;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

CSegmentedFileOutput::Writer::Writer() {
  for (int chunk = 0; chunk < kChunkCount; ++chunk) spare_.push_back(chunk);
  thread_ = std::thread([this] { Run(); });
}

CSegmentedFileOutput::Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

int CSegmentedFileOutput::Writer::Take(size_t count) {
  int chunk = -1;
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !spare_.empty(); });
    chunk = spare_.back();
    spare_.pop_back();
  }
  if (chunks_[chunk].bytes.size() < count) chunks_[chunk].bytes.resize(count);
  return chunk;
}

void CSegmentedFileOutput::Writer::Queue(int chunk, size_t size, int file) {
  {
    std::lock_guard lock(mutex_);
    chunks_[chunk].size = size;
    chunks_[chunk].file = file;
    queue_.push_back(chunk);
  }
  queued_.notify_one();
}

bool CSegmentedFileOutput::Writer::Failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

bool CSegmentedFileOutput::Writer::Drain() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return queue_.empty() && !writing_; });
  return std::exchange(failed_, false);
}

void CSegmentedFileOutput::Writer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const int chunk = queue_.front();
    queue_.pop_front();
    writing_ = true;
    const bool skip = failed_;
    lock.unlock();
    const Chunk& c = chunks_[chunk];
    const bool written = skip || WriteAll(c.file, c.bytes.data(), c.size);
    lock.lock();
    failed_ = failed_ || !written;
    writing_ = false;
    spare_.push_back(chunk);
    freed_.notify_all();
  }
}

CSegmentedFileOutput::CSegmentedFileOutput(std::string pattern, bool literal)
    : pattern_(std::move(pattern)), literal_(literal), name_(MakeName()), writer_(std::make_unique<Writer>()) {}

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

void CSegmentedFileOutput::RaiseFailedWrite() const { LogErrorAndExit("Failed write: %s", name_.c_str()); }

void CSegmentedFileOutput::QueueChunk() {
  if (chunk_ >= 0) writer_->Queue(chunk_, filled_, file_);
  chunk_ = -1;
  chunkBytes_ = {};
  filled_ = 0;
}

void CSegmentedFileOutput::HandOver(size_t count) {
  QueueChunk();
  chunk_ = writer_->Take(std::max(kChunkSize, count));
  chunkBytes_ = writer_->Bytes(chunk_);
  if (writer_->Failed()) RaiseFailedWrite();
}

void CSegmentedFileOutput::CloseFile() {
  if (file_ < 0) return;
  QueueChunk();
  const bool writeFailed = writer_->Drain();
  const bool closeFailed = close(file_) != 0;
  file_ = -1;
  if (writeFailed || closeFailed) RaiseFailedWrite();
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
  if (filled_ + count > chunkBytes_.size()) HandOver(count);
  return chunkBytes_.data() + filled_;
}

void CSegmentedFileOutput::Commit(size_t count) {
  buffered_ += count;
  filled_ += count;
}

void CSegmentedFileOutput::WriteBytes(const uint8_t* bytes, size_t count) {
  std::memcpy(Space(count), bytes, count);
  Commit(count);
}
