// A file the authoring writes. Every write and close is checked: a failure
// (a full disk) is an "ERR:" that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile {
 public:
  enum Mode { kTruncate, kUpdate };  // kUpdate rewrites in place without truncating

  OutputFile() = default;
  OutputFile(const std::string& path, Mode mode, const char* errorPrefix = "");
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes quietly; call Close to have the close checked

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  void Write(const uint8_t* data, size_t size);
  void WriteAt(int64_t offset, const uint8_t* data, size_t size);
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};
