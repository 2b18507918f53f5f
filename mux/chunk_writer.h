// A writer thread for a stage's output file: the stage fills large chunks
// while the thread writes the chunks handed over before, in order. It does
// nothing but write: a failure is recorded for the owner to raise on its own
// thread, and the chunks queued after it until the next drain are dropped, as
// the file is lost anyway. A chunk may also be written as a list of pieces,
// its own bytes and bytes it borrows from elsewhere; these must stay until
// the chunk's mark says it is written.
#pragma once

#include <sys/uio.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class CChunkWriter {
 public:
  // Chunks: large, so that the thread wakes seldom and the kernel takes each
  // in one write, and a few, so that the stage waits only when the file system
  // falls behind.
  static constexpr size_t kChunkSize = 1024 * 1024;
  static constexpr int kChunkCount = 4;

  CChunkWriter();
  // Stops after the write under way; chunks still queued belong to a run that
  // failed and are dropped.
  ~CChunkWriter();
  CChunkWriter(const CChunkWriter&) = delete;
  CChunkWriter& operator=(const CChunkWriter&) = delete;

  // A chunk of at least count bytes for the caller to fill, once one is free.
  int Take(size_t count);
  std::span<uint8_t> Bytes(int chunk) { return chunks_[chunk].bytes; }
  // What a taken chunk writes instead of its first bytes, when not empty;
  // emptied when the chunk is taken.
  std::vector<iovec>& Pieces(int chunk) { return chunks_[chunk].pieces; }
  // Hands the first size bytes of a taken chunk, or its pieces, over for
  // writing to file.
  void Queue(int chunk, size_t size, int file);
  // The mark the next chunk queued gets: marks count the chunks queued.
  uint64_t NextMark() const { return queuedCount_ + 1; }
  // Whether the chunk with this mark, and every one before it, is written or
  // dropped.
  bool WrittenTo(uint64_t mark) const { return writtenCount_.load(std::memory_order_acquire) >= mark; }
  // Drops the chunks queued and waits for the write under way: what the
  // chunks borrow may go after it.
  void DropQueued();
  bool Failed();
  // Waits until every queued chunk is written; tells whether a write failed
  // since the last drain.
  bool Drain();
  // The system's error number of the last write that failed, 0 none yet.
  int LastWriteError();

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    std::vector<iovec> pieces;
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
  int lastError_ = 0;
  bool stopping_ = false;
  uint64_t queuedCount_ = 0;
  std::atomic<uint64_t> writtenCount_{0};
  std::thread thread_;
};
