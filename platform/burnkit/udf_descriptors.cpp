/*
 * Lays out the UDF structures of a disc image byte by byte in buffers the caller supplies. Small
 * helpers fill recurring fields such as timestamps, identifiers and extents, and the public
 * writers combine them at fixed offsets. Many zero fields are not written, so a sector must arrive
 * zeroed. Apart from the volume recognition entries, a descriptor is finished by WriteTag, which
 * checksums the bytes already there, so changing them later makes the tag wrong. No state is kept
 * between calls: the caller has to keep locations and block numbers consistent.
 */
#include "platform/burnkit/udf_descriptors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/burnkit/byte_order.h"

namespace burnkit::udf {

namespace {

enum TagId : std::uint16_t {
  kTagPrimaryVolume = 1,
  kTagAnchor = 2,
  kTagImplementationUse = 4,
  kTagPartition = 5,
  kTagLogicalVolume = 6,
  kTagUnallocatedSpace = 7,
  kTagTerminating = 8,
  kTagIntegrity = 9,
  kTagFileSet = 256,
  kTagFileIdentifier = 257,
  kTagFileEntry = 261,
};

constexpr std::uint16_t kDescriptorVersion = 2;  // NSR02
constexpr std::uint8_t kOsClassUnix = 4;
constexpr std::uint8_t kOsLinux = 5;
constexpr char kImplementation[] = "*Vantor Plyvex";
constexpr std::uint32_t kMaxExtent = 0x40000000 - kSectorSize;  // 30-bit lengths, whole blocks

// The 16-byte tag, written last because its CRC covers the descriptor body.
void WriteTag(std::uint8_t* d, std::uint16_t id, std::uint32_t location, std::size_t size) {
  PutLE16(d, id);
  PutLE16(d + 2, kDescriptorVersion);
  PutLE16(d + 6, 0);  // serial number
  std::size_t crcLength = size - 16;
  PutLE16(d + 8, Crc(d + 16, crcLength));
  PutLE16(d + 10, static_cast<std::uint32_t>(crcLength));
  PutLE32(d + 12, location);
  // The checksum is the sum modulo 256 of the tag's other 15 bytes. It comes after the CRC, its
  // length and the location because it covers them too.
  std::uint8_t sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum = static_cast<std::uint8_t>(sum + d[i]);
  d[4] = sum;
}

void PutTimestamp(std::uint8_t* at, std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  PutLE16(at, 1u << 12);  // local time, offset 0 (UTC)
  PutLE16(at + 2, static_cast<std::uint32_t>(t.tm_year + 1900));
  at[4] = static_cast<std::uint8_t>(t.tm_mon + 1);
  at[5] = static_cast<std::uint8_t>(t.tm_mday);
  at[6] = static_cast<std::uint8_t>(t.tm_hour);
  at[7] = static_cast<std::uint8_t>(t.tm_min);
  at[8] = static_cast<std::uint8_t>(t.tm_sec);
}

void PutCharspec(std::uint8_t* at) {
  at[0] = 0;  // CS0
  PutBytes(at + 1, "OSTA Compressed Unicode");
}

void PutRegid(std::uint8_t* at, std::string_view identifier) { PutBytes(at + 1, identifier); }

// Entity identifiers with the suffixes UDF gives each kind.
void PutDomainRegid(std::uint8_t* at) {
  PutRegid(at, "*OSTA UDF Compliant");
  PutLE16(at + 24, kUdfRevision);
}
void PutUdfRegid(std::uint8_t* at, std::string_view identifier) {
  PutRegid(at, identifier);
  PutLE16(at + 24, kUdfRevision);
  at[26] = kOsClassUnix;
  at[27] = kOsLinux;
}
// No UDF revision is stored here, so the OS bytes sit at 24 and 25 rather than 26 and 27.
void PutImplementationRegid(std::uint8_t* at) {
  PutRegid(at, kImplementation);
  at[24] = kOsClassUnix;
  at[25] = kOsLinux;
}

// A fixed-width dstring: the CS0 bytes cut to fit, and their length last.
void PutDstring(std::uint8_t* at, std::size_t width, std::string_view utf8) {
  std::vector<std::uint8_t> cs0 = EncodeCs0(utf8);
  // An empty text encodes to the lone compression byte; the field then stays zero.
  if (cs0.size() <= 1) return;
  std::size_t unit = cs0[0] == 16 ? 2 : 1;
  // One byte is kept for the compression code and one for the length, and a 16-bit character is
  // not split. With width 32 at most 1 + 30 = 31 bytes are used, and 31 goes into the last byte.
  std::size_t used = std::min(cs0.size(), 1 + (width - 2) / unit * unit);
  std::memcpy(at, cs0.data(), used);
  at[width - 1] = static_cast<std::uint8_t>(used);
}

void PutLongAd(std::uint8_t* at, std::uint32_t length, std::uint32_t block,
               std::uint32_t uniqueId = 0) {
  PutLE32(at, length);
  PutLE32(at + 4, block);
  PutLE16(at + 8, 0);  // partition reference
  PutLE32(at + 12, uniqueId);
}

void PutExtentAd(std::uint8_t* at, std::uint32_t length, std::uint32_t location) {
  PutLE32(at, length);
  PutLE32(at + 4, location);
}

// UTF-8 to code points; a byte that does not start a valid sequence stands
// for itself (Latin-1).
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    unsigned char lead = byte(i);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
    bool valid = extra > 0 && i + extra < utf8.size();
    // The mask keeps the payload of the lead byte: 5, 4 or 3 bits for 1, 2 or 3 extra bytes. E2 82
    // AC gives 2, then 0x82, then 0x20AC.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 1; valid && k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (valid && lead < 0xF5) {
      out.push_back(cp);
      i += 1 + extra;
    } else {
      out.push_back(lead);
      i += 1;
    }
  }
  return out;
}

}  // namespace

// Works bit by bit, highest bit first, without a lookup table. A single byte 0x01 has moved up to
// 0x8000 after seven shifts, and the eighth yields 0x1021.
std::uint16_t Crc(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// One character above 0xFF makes the whole text 16-bit, high byte first. The leading byte, 8 or
// 16, tells the reader which form follows: U+00E9 becomes 08 E9 in hex, and U+20AC becomes 10 20
// AC.
std::vector<std::uint8_t> EncodeCs0(std::string_view utf8) {
  std::vector<char32_t> points = CodePoints(utf8);
  bool wide = std::any_of(points.begin(), points.end(), [](char32_t c) { return c > 0xFF; });
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(wide ? 16 : 8)};
  for (char32_t c : points) {
    if (c > 0xFFFF) c = '_';  // CS0 holds the basic plane only
    if (wide) out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// These entries carry no descriptor tag. The identifier has to be five characters, filling bytes 1
// to 5, because byte 6 holds the version.
void WriteVolumeStructure(std::uint8_t* sector, std::string_view identifier) {
  sector[0] = 0;
  PutBytes(sector + 1, identifier);
  sector[6] = 1;
}

void WritePrimaryVolume(std::uint8_t* d, std::uint32_t location, const VolumeFacts& f) {
  // The volume sequence writers number their descriptors 0 to 4, from this one to
  // WriteUnallocatedSpace.
  PutLE32(d + 16, 0);  // sequence number
  PutDstring(d + 24, 32, f.label);
  PutLE16(d + 56, 1);
  PutLE16(d + 58, 1);
  PutLE16(d + 60, 2);
  PutLE16(d + 62, 2);
  PutLE32(d + 64, 1);
  PutLE32(d + 68, 1);
  char setId[17];
  // Sixteen hex digits and the terminating zero fill the array. They lead the name, so cutting a
  // long label to fit cannot remove them.
  std::snprintf(setId, sizeof setId, "%08X%08X", f.volumeSetId, f.partitionLength);
  PutDstring(d + 72, 128, std::string(setId) + f.label);
  PutCharspec(d + 200);
  PutCharspec(d + 264);
  PutImplementationRegid(d + 344);  // application
  PutTimestamp(d + 376, f.recorded);
  PutImplementationRegid(d + 388);
  WriteTag(d, kTagPrimaryVolume, location, 512);
}

void WriteImplementationUseVolume(std::uint8_t* d, std::uint32_t location,
                                  const VolumeFacts& f) {
  PutLE32(d + 16, 1);
  PutUdfRegid(d + 20, "*UDF LV Info");
  PutCharspec(d + 52);
  PutDstring(d + 116, 128, f.label);
  PutImplementationRegid(d + 352);
  WriteTag(d, kTagImplementationUse, location, 512);
}

void WritePartition(std::uint8_t* d, std::uint32_t location, const VolumeFacts& f) {
  PutLE32(d + 16, 2);
  PutLE16(d + 20, 1);  // allocated
  PutLE16(d + 22, 0);  // partition number
  PutRegid(d + 24, "+NSR02");
  PutLE32(d + 184, 1);  // read-only access
  PutLE32(d + 188, f.partitionStart);
  PutLE32(d + 192, f.partitionLength);
  PutImplementationRegid(d + 196);
  WriteTag(d, kTagPartition, location, 512);
}

void WriteLogicalVolume(std::uint8_t* d, std::uint32_t location, const VolumeFacts& f) {
  PutLE32(d + 16, 3);
  PutCharspec(d + 20);
  PutDstring(d + 84, 128, f.label);
  PutLE32(d + 212, kSectorSize);
  PutDomainRegid(d + 216);
  // Points at block 0 of the partition, so the caller has to place WriteFileSet's output there.
  PutLongAd(d + 248, kSectorSize, 0);  // the file set descriptor
  PutLE32(d + 264, 6);                 // map table length
  PutLE32(d + 268, 1);                 // one partition map
  PutImplementationRegid(d + 272);
  PutExtentAd(d + 432, 2 * kSectorSize, f.integritySector);
  d[440] = 1;  // type-1 map
  d[441] = 6;
  PutLE16(d + 442, 1);  // volume sequence number
  PutLE16(d + 444, 0);  // partition number
  WriteTag(d, kTagLogicalVolume, location, 446);
}

void WriteUnallocatedSpace(std::uint8_t* d, std::uint32_t location) {
  PutLE32(d + 16, 4);
  // No free extents are listed, so the descriptor ends after the count at byte 20, which stays
  // zero.
  WriteTag(d, kTagUnallocatedSpace, location, 24);
}

void WriteTerminating(std::uint8_t* d, std::uint32_t location) {
  WriteTag(d, kTagTerminating, location, 512);
}

void WriteLogicalVolumeIntegrity(std::uint8_t* d, std::uint32_t location, const VolumeFacts& f) {
  PutTimestamp(d + 16, f.recorded);
  PutLE32(d + 28, 1);  // closed
  PutLE64(d + 40, f.nextUniqueId);
  PutLE32(d + 72, 1);   // partitions
  // 32 bytes of identifier, two 4-byte counts and three 2-byte revisions make 46, and 88 + 46
  // gives the 134 bytes tagged below.
  PutLE32(d + 76, 46);  // implementation use length
  PutLE32(d + 80, 0);   // free space: none, the disc is written once
  PutLE32(d + 84, f.partitionLength);
  PutImplementationRegid(d + 88);
  PutLE32(d + 120, f.fileCount);
  PutLE32(d + 124, f.directoryCount);
  PutLE16(d + 128, kUdfRevision);
  PutLE16(d + 130, kUdfRevision);
  PutLE16(d + 132, kUdfRevision);
  WriteTag(d, kTagIntegrity, location, 134);
}

void WriteAnchor(std::uint8_t* d, std::uint32_t location, std::uint32_t mainSequence,
                 std::uint32_t reserveSequence, std::uint32_t sequenceSectors) {
  PutExtentAd(d + 16, sequenceSectors * kSectorSize, mainSequence);
  PutExtentAd(d + 24, sequenceSectors * kSectorSize, reserveSequence);
  WriteTag(d, kTagAnchor, location, 512);
}

void WriteFileSet(std::uint8_t* d, std::uint32_t block, std::uint32_t rootBlock,
                  const VolumeFacts& f) {
  PutTimestamp(d + 16, f.recorded);
  PutLE16(d + 28, 3);
  PutLE16(d + 30, 3);
  PutLE32(d + 32, 1);
  PutLE32(d + 36, 1);
  PutCharspec(d + 48);
  PutDstring(d + 112, 128, f.label);
  PutCharspec(d + 240);
  PutDstring(d + 304, 32, f.label);
  PutLongAd(d + 400, kSectorSize, rootBlock);
  PutDomainRegid(d + 416);
  WriteTag(d, kTagFileSet, block, 512);
}

bool WriteFileEntry(std::uint8_t* d, std::uint32_t block, const FileEntryFacts& f) {
  constexpr std::size_t kFixed = 176;
  // Rounded up, so an empty file has no extents and its firstBlock goes unused. At most (2048 -
  // 176) / 8 = 234 extents fit, and the check precedes the first write, so a refused sector is
  // left untouched.
  std::size_t extents = (f.size + kMaxExtent - 1) / kMaxExtent;
  if (kFixed + extents * 8 > kSectorSize) return false;
  // ICB tag: strategy 4, one entry, short allocation descriptors.
  PutLE16(d + 20, 4);
  PutLE16(d + 24, 1);
  d[27] = f.isDirectory ? 4 : 5;
  PutLE16(d + 34, 0);
  PutLE32(d + 36, 0xFFFFFFFF);  // no owner
  PutLE32(d + 40, 0xFFFFFFFF);
  // Others, group and owner have five bits each, where 4 is read and 1 is execute or search.
  // 0x14A5 repeats 5 three times and 0x1084 repeats 4.
  PutLE32(d + 44, f.isDirectory ? 0x14A5 : 0x1084);  // read (and search) for everyone
  PutLE16(d + 48, f.linkCount);
  PutLE64(d + 56, f.size);
  PutLE64(d + 64, (f.size + kSectorSize - 1) / kSectorSize);
  PutTimestamp(d + 72, f.recorded);
  PutTimestamp(d + 84, f.recorded);
  PutTimestamp(d + 96, f.recorded);
  PutLE32(d + 108, 1);  // checkpoint
  PutImplementationRegid(d + 128);
  PutLE64(d + 160, f.uniqueId);
  PutLE32(d + 168, 0);
  PutLE32(d + 172, static_cast<std::uint32_t>(extents * 8));
  std::uint64_t left = f.size;
  std::uint32_t at = f.firstBlock;
  // The data must lie in consecutive blocks from firstBlock. 2,000,000,000 bytes become extents of
  // 1,073,739,776 and 926,260,224, the second starting 524,287 blocks later. Only the last extent
  // can end inside a block, so the division is exact wherever another extent follows.
  for (std::size_t i = 0; i < extents; ++i) {
    auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kMaxExtent));
    PutLE32(d + kFixed + i * 8, length);
    PutLE32(d + kFixed + i * 8 + 4, at);
    left -= length;
    at += length / kSectorSize;
  }
  WriteTag(d, kTagFileEntry, block, kFixed + extents * 8);
  return true;
}

// 38 fixed bytes plus the name, rounded up to a multiple of 4: a parent entry takes 40 bytes and a
// 9-byte name 48.
std::size_t FileIdentifierSize(const FileIdentifier& id) {
  return (38 + id.name.size() + 3) / 4 * 4;
}

void AppendFileIdentifier(std::vector<std::uint8_t>& data, std::uint32_t firstBlock,
                          const FileIdentifier& id) {
  std::size_t offset = data.size();
  std::size_t size = FileIdentifierSize(id);
  // Growing may move the buffer, so the pointer is taken afterwards. The zero fill also supplies
  // the padding after the name.
  data.resize(offset + size, 0);
  std::uint8_t* d = data.data() + offset;
  PutLE16(d + 16, 1);  // file version
  d[18] = static_cast<std::uint8_t>((id.isDirectory ? 0x02 : 0) | (id.isParent ? 0x08 : 0));
  // The length has one byte, so a name may hold at most 255 CS0 bytes, its leading code included.
  d[19] = static_cast<std::uint8_t>(id.name.size());
  PutLongAd(d + 20, kSectorSize, id.entryBlock, id.uniqueId);
  PutLE16(d + 36, 0);
  std::copy(id.name.begin(), id.name.end(), d + 38);
  // The tag names the block where the descriptor begins, even if it runs into the next one: offset
  // 2,040 gives firstBlock and 2,048 gives firstBlock + 1.
  WriteTag(d, kTagFileIdentifier, firstBlock + static_cast<std::uint32_t>(offset / kSectorSize),
           size);
}

}  // namespace burnkit::udf
