#include "mux/mapped_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr size_t kStep = 4u << 20;
constexpr size_t kAhead = 64u << 20;  // beyond what the reader gave back
}  // namespace

std::unique_ptr<CMappedInput> CMappedInput::Map(int file) {
  struct stat facts {};
  if (fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size <= 0) return nullptr;
  const size_t size = static_cast<size_t>(facts.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  if (data == MAP_FAILED) return nullptr;
  madvise(data, size, MADV_SEQUENTIAL);
  return std::unique_ptr<CMappedInput>(new CMappedInput(static_cast<uint8_t*>(data), size));
}

CMappedInput::CMappedInput(uint8_t* data, size_t size) : data_(data), size_(size) {
  helper_ = std::thread([this] { KeepAhead(); });
}

CMappedInput::~CMappedInput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  helper_.join();
  munmap(data_ + unmapped_, size_ - unmapped_);
}

void CMappedInput::ReleaseBefore(int64_t position) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = std::max(released_, std::min(static_cast<size_t>(position), size_) / page * page);
  }
  wake_.notify_one();
}

void CMappedInput::KeepAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_)
    if (!NextStep(lock)) wake_.wait(lock);
}

// One piece of work done with the lock let go: give back what the reader
// left behind, else map in the next step ahead. False when there is none.
// A failed population only means that the reader faults the pages in itself.
bool CMappedInput::NextStep(std::unique_lock<std::mutex>& lock) {
  if (unmapped_ < released_) {
    const size_t from = unmapped_, to = released_;
    lock.unlock();
    munmap(data_ + from, to - from);
    lock.lock();
    unmapped_ = to;
    populated_ = std::max(populated_, to);
    return true;
  }
  if (!populating_ || populated_ >= size_ || populated_ >= released_ + kAhead) return false;
  const size_t from = populated_, length = std::min(kStep, size_ - from);
  lock.unlock();
  const bool mapped = madvise(data_ + from, length, MADV_POPULATE_READ) == 0;
  lock.lock();
  populated_ = std::max(populated_, from + length);
  populating_ = mapped;
  return true;
}
