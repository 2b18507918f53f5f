/*
 * Builds a byte ring by mapping one block of anonymous memory at two adjacent address ranges, so a
 * write through either shows in both. The object owns the whole double range, and a move leaves
 * its source empty.
 */
#include "mux/mirrored_ring.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

#include "platform/sys/logging.h"

namespace {

size_t WholePages(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

CMirroredRing::CMirroredRing(size_t size) : size_(WholePages(size)) {
  const int memory = memfd_create("mux-input", MFD_CLOEXEC);
  if (memory < 0 || ftruncate(memory, static_cast<off_t>(size_)) != 0) {
    if (memory >= 0) close(memory);
    LogErrorAndExit("Unable to allocate an input buffer of %zu bytes.", size_);
  }
  // Reserves both halves first, so that MAP_FIXED below replaces only addresses this ring owns.
  void* area = mmap(nullptr, 2 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool mapped = area != MAP_FAILED;
  for (size_t half = 0; mapped && half < 2; ++half)
    mapped = mmap(static_cast<uint8_t*>(area) + half * size_, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
                  memory, 0) != MAP_FAILED;
  // The mappings keep the memory alive without the descriptor.
  close(memory);
  if (!mapped) {
    // One call clears the whole range, whichever half failed. The destructor won't run after a
    // throw from here.
    if (area != MAP_FAILED) munmap(area, 2 * size_);
    LogErrorAndExit("Unable to allocate an input buffer of %zu bytes.", size_);
  }
  base_ = static_cast<uint8_t*>(area);
}

CMirroredRing::~CMirroredRing() { Unmap(); }

CMirroredRing::CMirroredRing(CMirroredRing&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

CMirroredRing& CMirroredRing::operator=(CMirroredRing&& other) noexcept {
  if (this != &other) {
    Unmap();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void CMirroredRing::Unmap() {
  if (base_) munmap(base_, 2 * size_);
}
