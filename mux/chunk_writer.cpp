/*
 * Writes chunks to files on a thread of its own, so the producer does not wait for the disk unless
 * all chunks are in use. A chunk goes from the spare list through Take to the producer, through
 * Queue to the thread, and back to the spare list. The mutex guards the lists and flags, while the
 * contents belong to whoever holds the chunk. A write error is remembered until Drain reports it.
 */
#include "mux/chunk_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace {

// 0 when every byte was written, else the system's error number.
int WriteAll(int file, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(file, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Treated as an error, because retrying a write that makes no progress could loop forever.
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The same for pieces, as many at once as the system takes.
int WriteAllPieces(int file, std::vector<iovec>& pieces) {
  iovec* next = pieces.data();
  iovec* const end = next + pieces.size();
  while (next != end) {
    const ssize_t n = writev(file, next, static_cast<int>(std::min<ptrdiff_t>(end - next, IOV_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    // Step over what went out; a piece written in part goes on from there.
    for (size_t done = static_cast<size_t>(n); done > 0;) {
      // With pieces of 100 and 50 bytes and 120 written, the first is used up and the second moves
      // 20 on with 30 left. The caller's vector is changed by this.
      const size_t step = std::min(done, next->iov_len);
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + step;
      next->iov_len -= step;
      done -= step;
      if (next->iov_len == 0) ++next;
    }
    while (next != end && next->iov_len == 0) ++next;
  }
  return 0;
}

}  // namespace

CChunkWriter::CChunkWriter() {
  for (int chunk = 0; chunk < kChunkCount; ++chunk) spare_.push_back(chunk);
  // Started last, when the spare list is already filled.
  thread_ = std::thread([this] { Run(); });
}

CChunkWriter::~CChunkWriter() {
  {
    std::lock_guard lock(mutex_);
    // The thread leaves without writing what is still queued, so call Drain first if those chunks
    // matter.
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

int CChunkWriter::Take(size_t count) {
  int chunk = -1;
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !spare_.empty(); });
    chunk = spare_.back();
    spare_.pop_back();
  }
  // Done outside the lock, since the chunk is now in no list. The storage grows but does not
  // shrink, and the empty piece list makes Run write from bytes unless pieces are added.
  if (chunks_[chunk].bytes.size() < count) chunks_[chunk].bytes.resize(count);
  chunks_[chunk].pieces.clear();
  return chunk;
}

void CChunkWriter::Queue(int chunk, size_t size, int file) {
  {
    std::lock_guard lock(mutex_);
    chunks_[chunk].size = size;
    chunks_[chunk].file = file;
    queue_.push_back(chunk);
  }
  ++queuedCount_;
  queued_.notify_one();
}

void CChunkWriter::DropQueued() {
  std::unique_lock lock(mutex_);
  for (const int chunk : queue_) spare_.push_back(chunk);
  // Dropped chunks count as written, so the count still catches up with the number queued.
  writtenCount_.fetch_add(queue_.size(), std::memory_order_release);
  queue_.clear();
  // A write under way cannot be recalled, so this waits for it to finish.
  freed_.wait(lock, [this] { return !writing_; });
}

bool CChunkWriter::Failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

int CChunkWriter::LastWriteError() {
  std::lock_guard lock(mutex_);
  return lastError_;
}

bool CChunkWriter::Drain() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return queue_.empty() && !writing_; });
  // Clearing the flag also lets Run write again, as it skips chunks while the flag is set.
  return std::exchange(failed_, false);
}

void CChunkWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const int chunk = queue_.front();
    queue_.pop_front();
    // Set before the lock is released, so Drain cannot mistake an empty queue for finished work.
    writing_ = true;
    // After a failure, chunks are passed over but still returned, so a producer waiting in Take
    // goes on.
    const bool skip = failed_;
    lock.unlock();
    Chunk& c = chunks_[chunk];
    const int error = skip              ? 0
                      : c.pieces.empty() ? WriteAll(c.file, c.bytes.data(), c.size)
                                         : WriteAllPieces(c.file, c.pieces);
    lock.lock();
    if (error != 0) lastError_ = error;
    failed_ = failed_ || error != 0;
    writing_ = false;
    spare_.push_back(chunk);
    writtenCount_.fetch_add(1, std::memory_order_release);
    // Take, Drain and DropQueued wait on this condition with different tests, so waking one thread
    // might pick the wrong one.
    freed_.notify_all();
  }
}
