// The output file of a multiplex, named from a pattern in which "%d" stands
// for the segment number, so that a long or split multiplex goes on in a next
// file. Sectors are assembled straight in its write buffer, which a writer
// thread of its own writes to the file while the multiplex goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CChunkWriter;

class CSegmentedFileOutput {
 public:
  // A literal output takes the pattern as the one file name, "%" and all.
  explicit CSegmentedFileOutput(std::string pattern, bool literal = false);
  virtual ~CSegmentedFileOutput();
  CSegmentedFileOutput(const CSegmentedFileOutput&) = delete;
  CSegmentedFileOutput& operator=(const CSegmentedFileOutput&) = delete;

  virtual void OpenFile();
  // Waits until everything handed over is written, then closes the file.
  virtual void CloseFile();
  // The size of the open file as the file system reports it; data still in
  // the 64 KB write buffer does not count.
  virtual int64_t CurrentSize();
  virtual void StartNextSegment();
  virtual void WriteBytes(const uint8_t* bytes, size_t count);

  // Room for the next count bytes in the write buffer, and handing them over.
  uint8_t* Space(size_t count);
  void Commit(size_t count);
  // Hands bytes over by reference, after those committed so far; they must
  // stay until WrittenTo(the NextMark() of now) says they are written. The
  // count of the Space() before covers them.
  void Lend(std::span<const uint8_t> bytes);
  uint64_t NextMark() const;
  bool WrittenTo(uint64_t mark) const;
  // Drops what is still queued, once the owners of lent bytes let them go.
  void DropQueuedWrites();

  const std::string& CurrentName() const { return name_; }
  int SegmentNumber() const { return segment_; }

 private:
  std::string MakeName() const;
  void AppendOwnPiece();
  void QueueChunk();
  void HandOver(size_t count);
  // Ends the stage with "Failed write: NAME", and the system's reason when
  // the error number is known.
  void RaiseFailedWrite(int error) const;

  int segment_ = 1;
  int file_ = -1;
  std::string pattern_;
  bool literal_;
  std::string name_;
  // The 64 KB write buffer as the file's size sees it: what it holds, how
  // much it can hold, and what has left it for the file.
  size_t buffered_ = 0;
  size_t bufferSize_ = 0;
  int64_t passed_ = 0;
  std::unique_ptr<CChunkWriter> writer_;
  // The writer's chunk being filled (-1: none), how much of it is, where its
  // own bytes not yet in a piece begin, and what it writes with lent bytes.
  int chunk_ = -1;
  std::span<uint8_t> chunkBytes_;
  size_t filled_ = 0;
  size_t pieceStart_ = 0;
  size_t chunkOutput_ = 0;
};
