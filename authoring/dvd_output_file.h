// A file the authoring writes. Every write and close is checked: a failure
// (a full disk) is an "ERR:" that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DvdOutputFile {
 public:
  enum Mode { kTruncate, kUpdate };  // kUpdate rewrites in place without truncating

  DvdOutputFile() = default;
  DvdOutputFile(const std::string& path, Mode mode, const char* errorPrefix = "");
  DvdOutputFile(DvdOutputFile&& other) noexcept;
  DvdOutputFile& operator=(DvdOutputFile&& other) noexcept;
  DvdOutputFile(const DvdOutputFile&) = delete;
  DvdOutputFile& operator=(const DvdOutputFile&) = delete;
  ~DvdOutputFile();  // closes quietly; call Close to have the close checked

  bool IsOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }
  void Write(const uint8_t* data, size_t size);
  void WriteAt(int64_t offset, const uint8_t* data, size_t size);
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};
