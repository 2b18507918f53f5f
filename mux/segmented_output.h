// The output file of a multiplex, named from a pattern in which "%d" stands
// for the segment number, so that a long or split multiplex goes on in a next
// file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CSegmentedFileOutput {
 public:
  // A literal output takes the pattern as the one file name, "%" and all.
  explicit CSegmentedFileOutput(std::string pattern, bool literal = false);
  virtual ~CSegmentedFileOutput();
  CSegmentedFileOutput(const CSegmentedFileOutput&) = delete;
  CSegmentedFileOutput& operator=(const CSegmentedFileOutput&) = delete;

  virtual void OpenFile();
  virtual void CloseFile();
  virtual int64_t CurrentSize();
  virtual void StartNextSegment();
  virtual void WriteBytes(const uint8_t* bytes, size_t count);

  const std::string& CurrentName() const { return name_; }
  int SegmentNumber() const { return segment_; }

 private:
  std::string MakeName() const;

  int segment_ = 1;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> writeBuffer_;
  std::string pattern_;
  bool literal_;
  std::string name_;
};
