/*
 * Moves raw bytes and little-endian integers between an archive and the C++ stream it was built
 * on. An archive has either out_ or in_, and reading or writing in the wrong direction throws. The
 * integer operators pass through Write and ReadExactly, which raise the errors for them, while
 * plain Read reports a short read by its count and hitEnd_.
 */
#include "platform/archive/archive.h"

#include <string>

#include "platform/sys/byte_order.h"

void CArchive::Write(const void* data, std::size_t size) {
  if (!out_) throw CArchiveException("archive is not storing");
  if (size == 0) return;
  out_->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!*out_) throw CArchiveException("archive write failed");
}

std::size_t CArchive::Read(void* data, std::size_t size) {
  if (!in_) throw CArchiveException("archive is not loading");
  if (size == 0) return 0;
  in_->read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  const auto got = static_cast<std::size_t>(in_->gcount());
  if (got < size) {
    hitEnd_ = true;
    // The short read leaves the stream failed, and Remaining could not seek on it; hitEnd_
    // remembers the end instead.
    in_->clear();
  }
  return got;
}

void CArchive::ReadExactly(void* data, std::size_t size) {
  if (Read(data, size) != size) throw CArchiveException("end of archive");
}

std::size_t CArchive::Remaining() {
  if (!in_) throw CArchiveException("archive is not loading");
  const std::istream::pos_type here = in_->tellg();
  in_->seekg(0, std::ios::end);
  const std::istream::pos_type end = in_->tellg();
  // Puts the read position back before anything can throw. A stream that cannot seek shows as a
  // negative position or a failed state.
  in_->seekg(here);
  if (here < 0 || end < 0 || !*in_) throw CArchiveException("archive cannot tell its length");
  return static_cast<std::size_t>(end - here);
}

void CArchive::ExpectBytes(std::size_t size, const char* what) {
  if (size > Remaining()) throw CArchiveException(std::string(what) + " runs past the end of the archive");
}

void CArchive::Flush() {
  if (out_) out_->flush();
}

CArchive& CArchive::operator<<(DWORD value) {
  BYTE bytes[4];
  PutLE32(bytes, value);
  Write(bytes, sizeof bytes);
  return *this;
}

CArchive& CArchive::operator>>(DWORD& value) {
  BYTE bytes[4];
  ReadExactly(bytes, sizeof bytes);
  // Set only after all bytes have arrived, so a throw leaves value as it was.
  value = GetLE32(bytes);
  return *this;
}

CArchive& CArchive::operator<<(WORD value) {
  BYTE bytes[2];
  PutLE16(bytes, value);
  Write(bytes, sizeof bytes);
  return *this;
}

CArchive& CArchive::operator<<(BYTE value) {
  Write(&value, 1);
  return *this;
}

CArchive& CArchive::operator>>(WORD& value) {
  BYTE bytes[2];
  ReadExactly(bytes, sizeof bytes);
  value = GetLE16(bytes);
  return *this;
}

CArchive& CArchive::operator>>(BYTE& value) {
  ReadExactly(&value, 1);
  return *this;
}

CArchive& CArchive::operator>>(LONG& value) {
  DWORD raw;
  *this >> raw;
  value = static_cast<LONG>(raw);
  return *this;
}
