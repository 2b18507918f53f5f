// Byte offsets of the title-set information header (VTSI_MAT) and of its
// part-of-title table (VTS_PTT_SRPT), shared by the IFO writer and reader.
#pragma once

#include <cstddef>

namespace vtsi {
constexpr char kIdentifier[] = "DVDVIDEO-VTS";
constexpr size_t kIdentifierLength = 12;
constexpr size_t kLastSectorOfSet = 0x0C;
constexpr size_t kLastSectorOfIfo = 0x1C;
constexpr size_t kVersion = 0x20;
constexpr size_t kCategory = 0x22;
constexpr size_t kEndOfHeader = 0x80;
constexpr size_t kMenuVobStart = 0xC0;
constexpr size_t kTitleVobStart = 0xC4;
constexpr size_t kPttTable = 0xC8;
constexpr size_t kMenuAttributes = 0x100;
constexpr size_t kTitleAttributes = 0x200;
// What the video manager copies: both attribute blocks from 0x100 on.
constexpr size_t kAttributeBytes = 768;
}  // namespace vtsi

namespace ptt {
constexpr size_t kTitleCount = 0;
constexpr size_t kEndAddress = 4;
constexpr size_t kTitleOffsets = 8;  // 32 bits per title
constexpr size_t kEntryBytes = 4;
}  // namespace ptt
