// Tables of the IFO files that the title sets and the video manager share:
// program chains, cell addresses, VOBU address maps, stream attributes and
// BCD playback times. Each table is built in a growable byte block whose
// size is a whole number of sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "authoring/model.h"

// A byte block written field by field, big-endian, growing as needed.
class ByteTable {
 public:
  void Put8(size_t at, unsigned value);
  void Put16(size_t at, unsigned value);
  void Put32(size_t at, uint32_t value);
  void PutBytes(size_t at, const uint8_t* bytes, size_t count);
  void Reserve(size_t size);  // grows the block to at least size bytes
  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  // Pads with zeros to whole sectors (at least one); returns the sectors.
  int PadToSectors();

 private:
  std::vector<uint8_t> bytes_;
};

constexpr int kIfoSector = 2048;

// BCD hours, minutes, seconds and frames with the frame-rate code in the top
// bits of the last byte: 30 frames (code 3) at 90,090 ticks a second, else
// 25 (code 1).
uint32_t ToBcdPlaybackTime(int64_t ticks, int ticksPerSecond);
uint32_t DurationToBcd(const VideoObjectSet& set, int64_t ticks);

// The attribute block at 0x100 or 0x200 of an IFO header.
void WriteStreamAttributes(ByteTable& header, size_t at, const VideoObjectSet& set);

// One PGCI table (search pointers and chains) of a chain list.
ByteTable BuildPgcSearchPointers(const ProgramChainList& list, const VideoObjectSet& set);
// VTSM_PGCI_UT or VMGM_PGCI_UT of a menu set.
ByteTable BuildMenuPgciTable(const MenuSet& menus);
ByteTable BuildCellAddressTable(const VideoObjectSet& set);
ByteTable BuildVobuAddressMap(const VideoObjectSet& set);

// The sectors of a domain's VOBs: the last sector of its last VOBU + 1.
int DomainVobSectors(const VideoObjectSet& set);
// A menu set holds a language unit with at least one chain.
bool MenusPresent(const MenuSet& menus);
