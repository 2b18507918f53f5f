// Writers of the ISO 9660 structures of the bridge: the primary volume
// descriptor, the set terminator, directory records and path tables.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace burnkit::iso9660 {

struct VolumeFacts {
  std::string label;  // d-characters
  std::uint32_t totalSectors = 0;
  std::uint32_t pathTableSize = 0;
  std::uint32_t littleEndianPathTable = 0;
  std::uint32_t bigEndianPathTable = 0;
  std::uint32_t rootExtent = 0;
  std::uint32_t rootSize = 0;
  std::time_t recorded = 0;
};

void WritePrimaryVolume(std::uint8_t* sector, const VolumeFacts& facts);
void WriteSetTerminator(std::uint8_t* sector);

struct DirectoryRecord {
  std::string identifier;  // "\0" for ".", "\1" for ".."
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  bool isDirectory = false;
};

std::size_t DirectoryRecordSize(const DirectoryRecord& record);

// Writes the record at the given place and returns its size.
std::size_t PutDirectoryRecord(std::uint8_t* at, const DirectoryRecord& record,
                               std::time_t recorded);

// Appends one path table record in the chosen byte order.
void AppendPathTableRecord(std::vector<std::uint8_t>& table, bool bigEndian,
                           const std::string& identifier, std::uint32_t extent,
                           std::uint16_t parentNumber);

}  // namespace burnkit::iso9660
