// A regular input file mapped whole. A helper thread keeps the pages a little
// ahead of the reader mapped in and gives back those behind it, so that the
// multiplexing thread neither waits on page faults nor holds a long input.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CMappedInput {
 public:
  // Null when the file is not a regular, non-empty file or cannot be mapped.
  static std::unique_ptr<CMappedInput> Map(int file);
  ~CMappedInput();
  CMappedInput(const CMappedInput&) = delete;
  CMappedInput& operator=(const CMappedInput&) = delete;

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // The bytes before position are no longer read.
  void ReleaseBefore(int64_t position);

 private:
  CMappedInput(uint8_t* data, size_t size);
  void KeepAhead();
  bool NextStep(std::unique_lock<std::mutex>& lock);

  uint8_t* const data_;
  const size_t size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t released_ = 0;   // wanted back, whole pages
  size_t unmapped_ = 0;   // given back
  size_t populated_ = 0;  // mapped in ahead
  bool populating_ = true;
  bool stopping_ = false;
  std::thread helper_;
};
