// CArchive: the binary archive that serialisable objects store themselves
// into and load themselves from, over a C++ byte stream (a file or memory).
// Integers go out little-endian, as the stored files have always held them.
// A short read of an integer, or a failed write, raises CArchiveException.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "platform/sys/win_types.h"

class CArchiveException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CRuntimeClass;

class CArchive {
 public:
  explicit CArchive(std::ostream& out) : out_(&out) {}
  explicit CArchive(std::istream& in) : in_(&in) {}

  bool IsStoring() const { return out_ != nullptr; }
  bool IsLoading() const { return in_ != nullptr; }

  void Write(const void* data, std::size_t size);
  // Bytes actually read; fewer than asked at the end of the archive, which
  // HitEnd reports from then on.
  std::size_t Read(void* data, std::size_t size);
  bool HitEnd() const { return hitEnd_; }
  // Reads all of them or raises CArchiveException.
  void ReadExactly(void* data, std::size_t size);
  // Bytes left to load (the stream must be able to seek, as files and
  // memory can); stored counts and sizes are checked against it before
  // anything is allocated for them.
  std::size_t Remaining();
  // Raises CArchiveException when fewer than `size` bytes are left.
  void ExpectBytes(std::size_t size, const char* what);
  void Flush();

  CArchive& operator<<(DWORD value);
  CArchive& operator<<(LONG value) { return *this << static_cast<DWORD>(value); }
  CArchive& operator<<(WORD value);
  CArchive& operator<<(BYTE value);
  CArchive& operator>>(DWORD& value);
  CArchive& operator>>(LONG& value);
  CArchive& operator>>(WORD& value);
  CArchive& operator>>(BYTE& value);

  // The classes written or read so far, in order (object_stream.h).
  std::vector<const CRuntimeClass*> classes;

 private:
  std::ostream* out_ = nullptr;
  std::istream* in_ = nullptr;
  bool hitEnd_ = false;
};

// Stores the field when the archive is storing, else loads it.
template <class Field>
void ExchangeField(CArchive& archive, Field& field) {
  if (archive.IsStoring()) {
    archive << field;
  } else {
    archive >> field;
  }
}
