// Writers of the UDF 1.02 (ECMA-167 NSR02) descriptors the disc image needs.
// Each writer fills one zeroed 2,048-byte sector; locations are sectors for
// the volume structures and partition blocks inside the partition.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace burnkit::udf {

constexpr std::uint32_t kSectorSize = 2048;
constexpr std::uint16_t kUdfRevision = 0x0102;

// CRC-ITU (polynomial 0x1021, initial 0) as descriptor tags carry it.
std::uint16_t Crc(const std::uint8_t* data, std::size_t size);

// A CS0 text: 8-bit when every character fits Latin-1, else 16-bit.
std::vector<std::uint8_t> EncodeCs0(std::string_view utf8);

struct VolumeFacts {
  std::string label;  // UTF-8
  std::time_t recorded = 0;
  std::uint32_t volumeSetId = 0;  // unique per image
  std::uint32_t partitionStart = 0;
  std::uint32_t partitionLength = 0;
  std::uint32_t integritySector = 0;
  std::uint64_t nextUniqueId = 0;
  std::uint32_t fileCount = 0;
  std::uint32_t directoryCount = 0;
};

// Volume recognition sequence entries ("BEA01", "NSR02", "TEA01").
void WriteVolumeStructure(std::uint8_t* sector, std::string_view identifier);

void WritePrimaryVolume(std::uint8_t* sector, std::uint32_t location, const VolumeFacts& facts);
void WriteImplementationUseVolume(std::uint8_t* sector, std::uint32_t location,
                                  const VolumeFacts& facts);
void WritePartition(std::uint8_t* sector, std::uint32_t location, const VolumeFacts& facts);
void WriteLogicalVolume(std::uint8_t* sector, std::uint32_t location, const VolumeFacts& facts);
void WriteUnallocatedSpace(std::uint8_t* sector, std::uint32_t location);
void WriteTerminating(std::uint8_t* sector, std::uint32_t location);
void WriteLogicalVolumeIntegrity(std::uint8_t* sector, std::uint32_t location,
                                 const VolumeFacts& facts);
void WriteAnchor(std::uint8_t* sector, std::uint32_t location, std::uint32_t mainSequence,
                 std::uint32_t reserveSequence, std::uint32_t sequenceSectors);
void WriteFileSet(std::uint8_t* sector, std::uint32_t block, std::uint32_t rootBlock,
                  const VolumeFacts& facts);

struct FileEntryFacts {
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::uint32_t firstBlock = 0;  // of the data, when size > 0
  std::uint16_t linkCount = 1;
  std::uint64_t uniqueId = 0;
  std::time_t recorded = 0;
};

// False when the data needs more allocation descriptors than a sector holds.
bool WriteFileEntry(std::uint8_t* sector, std::uint32_t block, const FileEntryFacts& facts);

struct FileIdentifier {
  std::vector<std::uint8_t> name;  // CS0, empty for the parent entry
  bool isDirectory = false;
  bool isParent = false;
  std::uint32_t entryBlock = 0;  // the file entry it points at
  std::uint32_t uniqueId = 0;
};

std::size_t FileIdentifierSize(const FileIdentifier& id);

// Appends the descriptor to a directory's data, whose first byte lies in
// partition block firstBlock.
void AppendFileIdentifier(std::vector<std::uint8_t>& data, std::uint32_t firstBlock,
                          const FileIdentifier& id);

}  // namespace burnkit::udf
