// The output file of a multiplex, named from a pattern in which "%d" stands
// for the segment number, so that a long or split multiplex goes on in a next
// file. Sectors are assembled straight in its write buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSegmentedFileOutput {
 public:
  // A literal output takes the pattern as the one file name, "%" and all.
  explicit CSegmentedFileOutput(std::string pattern, bool literal = false);
  virtual ~CSegmentedFileOutput();
  CSegmentedFileOutput(const CSegmentedFileOutput&) = delete;
  CSegmentedFileOutput& operator=(const CSegmentedFileOutput&) = delete;

  virtual void OpenFile();
  virtual void CloseFile();
  // The size the file system reports; bytes still in the buffer do not count.
  virtual int64_t CurrentSize();
  virtual void StartNextSegment();
  virtual void WriteBytes(const uint8_t* bytes, size_t count);

  // Room for the next count bytes in the write buffer, and handing them over.
  uint8_t* Space(size_t count);
  void Commit(size_t count);

  const std::string& CurrentName() const { return name_; }
  int SegmentNumber() const { return segment_; }

 private:
  std::string MakeName() const;
  void Flush();

  int segment_ = 1;
  int file_ = -1;
  std::string pattern_;
  bool literal_;
  std::string name_;
  std::vector<uint8_t> buffer_;
  size_t buffered_ = 0;
};
