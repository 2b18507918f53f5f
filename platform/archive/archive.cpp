#include "platform/archive/archive.h"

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
  return static_cast<std::size_t>(in_->gcount());
}

void CArchive::Flush() {
  if (out_) out_->flush();
}

CArchive& CArchive::operator<<(DWORD value) {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  Write(bytes, sizeof bytes);
  return *this;
}

CArchive& CArchive::operator>>(DWORD& value) {
  BYTE bytes[4];
  if (Read(bytes, sizeof bytes) != sizeof bytes) throw CArchiveException("end of archive");
  value = DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) |
          (DWORD{bytes[3]} << 24);
  return *this;
}

CArchive& CArchive::operator>>(LONG& value) {
  DWORD raw;
  *this >> raw;
  value = static_cast<LONG>(raw);
  return *this;
}
