/*
 * Fills caller-supplied memory with the ISO 9660 structures of a disc, byte by byte at the
 * standard's fixed offsets. The primary volume descriptor embeds the root's directory record, so
 * both go through the same record writer, while path tables grow a vector record by record. The
 * fixed-place writers skip reserved and padding bytes, which keep what the buffer held, so sectors
 * must arrive zeroed.
 */
#include "platform/burnkit/iso9660_descriptors.h"

#include <cstdio>

#include "platform/burnkit/byte_order.h"

namespace burnkit::iso9660 {

namespace {

constexpr char kApplication[] = "VANTOR PLYVEX";

// Sixteen digit characters, the last two being hundredths of a second, then a binary offset from
// UTC. The view of 16 keeps snprintf's terminator out of the field.
void PutVolumeDate(std::uint8_t* at, std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  char digits[40];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d00", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  PutBytes(at, std::string_view(digits, 16));
  at[16] = 0;  // UTC
}

void PutUnsetVolumeDate(std::uint8_t* at) {
  PutPadded(at, 16, "", '0');
  at[16] = 0;
}

// The seven-byte binary form used in directory records. The year counts from 1900, as tm_year
// does, so 2024 is stored as 124; one byte reaches 2155.
void PutRecordDate(std::uint8_t* at, std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  at[0] = static_cast<std::uint8_t>(t.tm_year);
  at[1] = static_cast<std::uint8_t>(t.tm_mon + 1);
  at[2] = static_cast<std::uint8_t>(t.tm_mday);
  at[3] = static_cast<std::uint8_t>(t.tm_hour);
  at[4] = static_cast<std::uint8_t>(t.tm_min);
  at[5] = static_cast<std::uint8_t>(t.tm_sec);
  at[6] = 0;
}

void PutHeader(std::uint8_t* sector, std::uint8_t type) {
  sector[0] = type;
  PutBytes(sector + 1, "CD001");
  sector[6] = 1;
}

}  // namespace

void WritePrimaryVolume(std::uint8_t* d, const VolumeFacts& f) {
  PutHeader(d, 1);
  PutPadded(d + 8, 32, "", ' ');  // system identifier
  PutPadded(d + 40, 32, f.label, ' ');
  PutBoth32(d + 80, f.totalSectors);
  PutBoth16(d + 120, 1);
  PutBoth16(d + 124, 1);
  // With logical blocks of 2048 bytes, a block number equals a sector number, so extents need no
  // conversion.
  PutBoth16(d + 128, 2048);
  PutBoth32(d + 132, f.pathTableSize);
  PutLE32(d + 140, f.littleEndianPathTable);
  PutBE32(d + 148, f.bigEndianPathTable);
  // The identifier is built with an explicit length because a plain "\0" literal would become an
  // empty string. One byte gives a 34-byte record, ending at 190 where the next field starts.
  PutDirectoryRecord(d + 156, {std::string(1, '\0'), f.rootExtent, f.rootSize, true}, f.recorded);
  PutPadded(d + 190, 128, "", ' ');  // volume set
  PutPadded(d + 318, 128, "", ' ');  // publisher
  PutPadded(d + 446, 128, "", ' ');  // data preparer
  PutPadded(d + 574, 128, kApplication, ' ');
  PutPadded(d + 702, 37 * 3, "", ' ');  // copyright, abstract, bibliographic files
  PutVolumeDate(d + 813, f.recorded);
  PutVolumeDate(d + 830, f.recorded);
  PutUnsetVolumeDate(d + 847);
  PutVolumeDate(d + 864, f.recorded);
  d[881] = 1;  // file structure version
}

void WriteSetTerminator(std::uint8_t* sector) { PutHeader(sector, 255); }

std::size_t DirectoryRecordSize(const DirectoryRecord& record) {
  std::size_t size = 33 + record.identifier.size();
  // Records have even length: a 12-character identifier gives 45, rounded up to 46.
  return size + (size & 1);
}

std::size_t PutDirectoryRecord(std::uint8_t* d, const DirectoryRecord& r, std::time_t recorded) {
  std::size_t size = DirectoryRecordSize(r);
  d[0] = static_cast<std::uint8_t>(size);
  d[1] = 0;
  PutBoth32(d + 2, r.extent);
  PutBoth32(d + 10, r.size);
  PutRecordDate(d + 18, recorded);
  d[25] = r.isDirectory ? 0x02 : 0x00;
  PutBoth16(d + 28, 1);  // volume sequence number
  d[32] = static_cast<std::uint8_t>(r.identifier.size());
  PutBytes(d + 33, r.identifier);
  return size;
}

void AppendPathTableRecord(std::vector<std::uint8_t>& table, bool bigEndian,
                           const std::string& identifier, std::uint32_t extent,
                           std::uint16_t parentNumber) {
  std::size_t offset = table.size();
  // An odd identifier gets a pad byte that the length byte does not count: 1 character takes 10
  // bytes, 8 take 16.
  std::size_t size = 8 + identifier.size() + (identifier.size() & 1);
  table.resize(offset + size, 0);
  // Taken after the resize, which may move the table's storage.
  std::uint8_t* d = table.data() + offset;
  d[0] = static_cast<std::uint8_t>(identifier.size());
  if (bigEndian) {
    PutBE32(d + 2, extent);
    PutBE16(d + 6, parentNumber);
  } else {
    PutLE32(d + 2, extent);
    PutLE16(d + 6, parentNumber);
  }
  PutBytes(d + 8, identifier);
}

}  // namespace burnkit::iso9660
