// CArchive: the binary archive that serialisable objects store themselves
// into and load themselves from, over a C++ byte stream (a file or memory).
// Integers go out little-endian, as the stored files have always held them.
// A short read of an integer, or a failed write, raises CArchiveException.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "platform/sys/win_types.h"

class CArchiveException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CArchive {
 public:
  explicit CArchive(std::ostream& out) : out_(&out) {}
  explicit CArchive(std::istream& in) : in_(&in) {}

  bool IsStoring() const { return out_ != nullptr; }
  bool IsLoading() const { return in_ != nullptr; }

  void Write(const void* data, std::size_t size);
  // Bytes actually read; fewer than asked at the end of the archive.
  std::size_t Read(void* data, std::size_t size);
  void Flush();

  CArchive& operator<<(DWORD value);
  CArchive& operator<<(LONG value) { return *this << static_cast<DWORD>(value); }
  CArchive& operator>>(DWORD& value);
  CArchive& operator>>(LONG& value);

 private:
  std::ostream* out_ = nullptr;
  std::istream* in_ = nullptr;
};
