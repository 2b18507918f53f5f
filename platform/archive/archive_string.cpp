/*
 * Stores a text as its length, in the shortest form that fits, followed by its bytes, and loads it
 * back after checking the length against what is left.
 */
#include "platform/archive/archive_string.h"

namespace {

constexpr BYTE kByteLengthTag = 0xFF;
constexpr WORD kWordLengthTag = 0xFFFF;
constexpr WORD kWideTextTag = 0xFFFE;

}  // namespace

CArchive& operator<<(CArchive& archive, const std::string& text) {
  const std::size_t length = text.size();
  // 300 goes out as FF 2C 01. 65534 already needs the DWORD, since as a WORD it would read as
  // kWideTextTag.
  if (length < kByteLengthTag) {
    archive << static_cast<BYTE>(length);
  } else if (length < kWideTextTag) {
    archive << kByteLengthTag << static_cast<WORD>(length);
  } else {
    archive << kByteLengthTag << kWordLengthTag << static_cast<DWORD>(length);
  }
  archive.Write(text.data(), length);
  return archive;
}

CArchive& operator>>(CArchive& archive, std::string& text) {
  BYTE small;
  archive >> small;
  DWORD length = small;
  if (small == kByteLengthTag) {
    WORD middle;
    archive >> middle;
    if (middle == kWideTextTag) throw CArchiveException("wide-character text in the archive");
    length = middle;
    if (middle == kWordLengthTag) archive >> length;
  }
  archive.ExpectBytes(length, "a text");
  // Loaded aside, so text keeps its old value if the read throws.
  std::string loaded(length, '\0');
  archive.ReadExactly(loaded.data(), length);
  text.swap(loaded);
  return archive;
}
