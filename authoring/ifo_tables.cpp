/*
 * Builds the IFO tables in memory as big-endian bytes. ByteTable grows with zeros when a Put
 * reaches past its end, so skipped fields read as zero and headers can be filled in after their
 * bodies. The menu table embeds one search-pointer table per language, which embeds its program
 * chains; offsets count from the start of the table that holds them, and end fields name the last
 * byte, not the size. The chain and cell tables need MapCellsToVobus to have run and the VOBU
 * sectors to be known.
 */
#include "authoring/ifo_tables.h"

#include <cstring>

#include "platform/sys/byte_order.h"
#include "authoring/cells.h"

namespace {

// Puts the tens in the high four bits, so 45 becomes 0x45; value must lie in 0 to 99.
uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | (value % 10)); }

// Bits 0 and 1 are ignored: 0x28 gives 3, and -1 means that no entry bit is set.
int LowestEntryBit(int bits) {
  for (int bit = 2; bit <= 7; ++bit)
    if (bits & (1 << bit)) return bit;
  return -1;
}

// Walks the cell numbers of a chain in order: (source, range, cell number).
template <typename Visit>
void ForEachCell(const ProgramChain& chain, Visit visit) {
  // A range that snapped to nothing has first equal to after and is not visited.
  for (auto& source : chain.sources)
    for (const SourceCell& range : source->cells)
      for (int c = range.first; c < range.after; ++c) visit(*source, range, c);
}

void WriteCommandTable(ByteTable& pgc, const ProgramChain& chain) {
  const size_t at = 0xEC;
  const size_t commands = chain.preCommands.size() + chain.postCommands.size();
  pgc.Put16(at, static_cast<unsigned>(chain.preCommands.size()));
  pgc.Put16(at + 2, static_cast<unsigned>(chain.postCommands.size()));
  pgc.Put16(at + 4, 0);
  // Offset of the last byte: eight header bytes and eight per command, less one, so three commands
  // give 31.
  pgc.Put16(at + 6, static_cast<unsigned>(7 + 8 * commands));
  size_t pos = at + 8;
  for (const auto* list : {&chain.preCommands, &chain.postCommands})
    for (const Command& c : *list) {
      pgc.PutBytes(pos, c.data(), c.size());
      pos += c.size();
    }
}

size_t WriteProgramMap(ByteTable& pgc, size_t at, const ProgramChain& chain) {
  size_t pos = at;
  int cellNumber = 1;
  for (auto& source : chain.sources)
    for (const SourceCell& range : source->cells) {
      // An entry is the chain-wide number of a program's first cell. Chapter ranges of 2, 1 and 3
      // cells give 1, 3, 4 and then a zero byte, which keeps the next table on an even offset.
      if (range.after > range.first && range.chapterKind != kPlainCell) pgc.Put8(pos++, static_cast<unsigned>(cellNumber));
      cellNumber += range.after - range.first;
    }
  if ((pos - at) % 2) pgc.Put8(pos++, 0);
  return pos;
}

// One stream with a gap is enough; streams without a channel are passed over.
bool JoinsWithGap(const VideoObjectSet& set, int previousId, int id) {
  for (int stream = 0; stream < static_cast<int>(set.audio.size()); ++stream) {
    const int channel = AudioChannelOfStream(set, stream);
    if (channel >= 0 && AudioGap(set, previousId, id, channel)) return true;
  }
  return false;
}

size_t WriteCellPlayback(ByteTable& pgc, size_t at, const ProgramChain& chain, const VideoObjectSet& set) {
  size_t pos = at;
  int previousId = -1;
  bool previousStill = false;
  ForEachCell(chain, [&](const ChainSource& source, const SourceCell& range, int c) {
    const VideoObject& object = *source.object;
    const int id = c + 256 * object.vobId;
    unsigned flags = 0;
    // 0x02 goes to the chain's first cell and to each cell whose id does not follow the previous
    // one.
    if (previousId < 0 || id != previousId + 1) flags |= 0x02;
    // 0x08 needs a previous cell, no pause after it and no audio gap on the way.
    if (previousId >= 0 && !previousStill && !JoinsWithGap(set, previousId, id)) flags |= 0x08;
    pgc.Put8(pos, flags);
    // A pause belongs to the end of the range, so only its last cell carries it.
    const bool still = c == range.after - 1 && range.pause > 0;
    if (still) pgc.Put8(pos + 2, static_cast<unsigned>(range.pause));
    const int first = FirstVobuOfCell(object, c);
    const int last = FirstVobuOfCell(object, c + 1) - 1;
    pgc.Put32(pos + 4, DurationToBcd(set, CellDuration(object, c)));
    // A cell without VOBUs keeps its record, with the sector fields left at zero, so that cell
    // numbers still match the position table.
    if (first <= last) {
      pgc.Put32(pos + 8, static_cast<uint32_t>(object.vobus[first].sector));
      pgc.Put32(pos + 16, static_cast<uint32_t>(object.vobus[last].sector));
      pgc.Put32(pos + 20, static_cast<uint32_t>(object.vobus[last].lastSector));
    }
    previousId = id;
    previousStill = still;
    pos += 24;
  });
  return pos;
}

// Visits the cells in the same order as WriteCellPlayback, so record n of both tables describes
// the same cell. The byte between VOB id and cell number stays zero.
size_t WriteCellPositions(ByteTable& pgc, size_t at, const ProgramChain& chain) {
  size_t pos = at;
  ForEachCell(chain, [&](const ChainSource& source, const SourceCell&, int c) {
    pgc.Put16(pos, static_cast<unsigned>(source.object->vobId));
    pgc.Put8(pos + 3, static_cast<unsigned>(c));
    pos += 4;
  });
  return pos;
}

ByteTable BuildProgramChain(const ProgramChain& chain, const VideoObjectSet& set) {
  ByteTable pgc;
  pgc.Reserve(0xEC + 8);
  pgc.Put8(2, static_cast<unsigned>(chain.programCount));
  pgc.Put8(3, static_cast<unsigned>(chain.cellCount));
  pgc.Put32(4, DurationToBcd(set, ProgramChainDuration(chain)));
  for (int i = 0; i < static_cast<int>(set.audio.size()); ++i) {
    // Stream numbers count from 1, so stream 1 gives 0x80; 0 leaves the slot empty.
    const int number = set.audio[i].attributes.streamNumber;
    if (number) pgc.Put8(12 + 2 * i, static_cast<unsigned>(0x80 + number - 1));
  }
  for (int i = 0; i < static_cast<int>(set.subpictures.size()); ++i) {
    const unsigned s = static_cast<unsigned>(set.subpictures[i].attributes.streamNumber - 1);
    // The same zero-based stream fills all four bytes, with 0x80 added to the first: stream 3
    // gives 0x82020202.
    pgc.Put32(28 + 4 * i, (0x80 + s) << 24 | s << 16 | s << 8 | s);
  }
  pgc.Put8(0xA3, static_cast<unsigned>(chain.stillTime));
  for (int c = 0; c < 16; ++c) {
    const uint32_t colour = chain.colourMap ? (*chain.colourMap)[c] : kUnsetColour;
    // Values from kUnsetColour up count as not given, as does a chain without a colour map, and
    // get 0x00108080.
    pgc.Put32(0xA4 + 4 * c, colour >= kUnsetColour ? 0x00108080 : colour);
  }
  pgc.Put16(0xE4, 0xEC);
  WriteCommandTable(pgc, chain);
  // The first byte after the commands: 0xF4 with none, 0xFC with one. From here on, each writer
  // returns where the next part begins.
  size_t pos = 0xEC + 8 + 8 * (chain.preCommands.size() + chain.postCommands.size());
  // Without sources there are no cells, and the three part offsets stay zero.
  if (chain.sources.empty()) return pgc;
  pgc.Put16(0xE6, static_cast<unsigned>(pos));
  pos = WriteProgramMap(pgc, pos, chain);
  pgc.Put16(0xE8, static_cast<unsigned>(pos));
  pos = WriteCellPlayback(pgc, pos, chain, set);
  pgc.Put16(0xEA, static_cast<unsigned>(pos));
  WriteCellPositions(pgc, pos, chain);
  return pgc;
}

}  // namespace

// Only grows, so a Put into an earlier field never cuts off what follows.
void ByteTable::Reserve(size_t size) {
  if (bytes_.size() < size) bytes_.resize(size, 0);
}
void ByteTable::Put8(size_t at, unsigned value) {
  Reserve(at + 1);
  bytes_[at] = static_cast<uint8_t>(value);
}
void ByteTable::Put16(size_t at, unsigned value) {
  // Growing may move the storage, so the address is taken afterwards.
  Reserve(at + 2);
  PutBE16(&bytes_[at], value);
}
void ByteTable::Put32(size_t at, uint32_t value) {
  Reserve(at + 4);
  PutBE32(&bytes_[at], value);
}
void ByteTable::PutBytes(size_t at, const uint8_t* bytes, size_t count) {
  Reserve(at + count);
  if (count) std::memcpy(&bytes_[at], bytes, count);
}
int ByteTable::PadToSectors() {
  // Even an empty table fills one sector; an exact multiple gets no extra one.
  const size_t sectors = bytes_.empty() ? 1 : (bytes_.size() + kIfoSector - 1) / kIfoSector;
  bytes_.resize(sectors * kIfoSector, 0);
  return static_cast<int>(sectors);
}

// Packs hours, minutes, seconds and frames as BCD bytes, with the rate code in the top two bits of
// the last. At 90000 ticks per second, 5533200 ticks are 61 seconds and 12 frames, giving
// 0x00010152.
uint32_t ToBcdPlaybackTime(int64_t ticks, int ticksPerSecond) {
  // 90090 ticks are 30 frames of 3003 ticks, so a second here is counted in whole frames.
  const int fps = ticksPerSecond == 90090 ? 30 : 25;
  const uint32_t code = fps == 30 ? 3 : 1;
  // Half a frame is added so that the division below rounds to the nearest frame instead of down.
  const int64_t t = ticks + ticksPerSecond / (2 * fps) + 1;
  const int64_t seconds = t / ticksPerSecond;
  const int frames = static_cast<int>((t % ticksPerSecond) * fps / ticksPerSecond);
  return uint32_t(Bcd(static_cast<int>(seconds / 3600))) << 24 | uint32_t(Bcd(static_cast<int>(seconds / 60 % 60))) << 16 |
         uint32_t(Bcd(static_cast<int>(seconds % 60))) << 8 | (code << 6 | Bcd(frames));
}

uint32_t DurationToBcd(const VideoObjectSet& set, int64_t ticks) { return ToBcdPlaybackTime(ticks, TicksPerSecond(set)); }

void WriteStreamAttributes(ByteTable& header, size_t at, const VideoObjectSet& set) {
  const VideoAttributes& v = set.video;
  unsigned video = (v.mpegVersion == 2 ? 1u : 0u) << 14 | (v.tvSystem == kTvPal ? 1u : 0u) << 12 |
                   (v.aspect == kAspect16x9 ? 3u : 0u) << 10 | unsigned(v.restriction & 3) << 8;
  if (v.captionBits & 1) video |= 0x80;
  if (v.captionBits & 2) video |= 0x40;
  if (v.resolution > 0) video |= unsigned(v.resolution - 1) << 2;
  header.Put16(at, video);
  header.Put16(at + 2, static_cast<unsigned>(set.audio.size()));
  for (size_t i = 0; i < set.audio.size(); ++i) {
    const AudioAttributes& a = set.audio[i].attributes;
    const size_t p = at + 4 + 8 * i;
    // The model counts formats, quantization, sampling rates and channels from 1 and the fields
    // from 0, hence the subtractions.
    unsigned first = unsigned(a.format - 1) << 6;
    if (a.languageType == 2) {
      first |= 0x04;
      header.Put8(p + 2, static_cast<unsigned char>(a.language[0]));
      header.Put8(p + 3, static_cast<unsigned char>(a.language[1]));
    }
    if (a.surround) {
      first |= 0x02;
      header.Put8(p + 7, 0x08);
    }
    header.Put8(p, first);
    header.Put8(p + 1, unsigned(a.quantization - 1) << 6 | unsigned(a.samplingRate - 1) << 4 | unsigned(a.channels - 1));
  }
  // The fixed offset leaves room for ten audio entries of eight bytes, however many are in use.
  header.Put16(at + 0x54, static_cast<unsigned>(set.subpictures.size()));
  for (size_t i = 0; i < set.subpictures.size(); ++i) {
    const SubpictureAttributes& s = set.subpictures[i].attributes;
    // An entry without a language stays zero but keeps its place, so later streams do not move up.
    if (s.languageType != 2) continue;
    const size_t p = at + 0x56 + 6 * i;
    header.Put8(p, 1);
    header.Put8(p + 2, static_cast<unsigned char>(s.language[0]));
    header.Put8(p + 3, static_cast<unsigned char>(s.language[1]));
  }
}

ByteTable BuildPgcSearchPointers(const ProgramChainList& list, const VideoObjectSet& set) {
  ByteTable table;
  const size_t count = list.chains.size();
  table.Put16(0, static_cast<unsigned>(count));
  size_t pos = 8 + 8 * count;
  table.Reserve(pos);
  for (size_t i = 0; i < count; ++i) {
    const ProgramChain& chain = *list.chains[i];
    // Titles are marked with their place in the list, so the second gets 0x82; menus use their
    // lowest entry bit, and a menu without one gets 0.
    const int entry = list.kind == kDomainTitles ? static_cast<int>(i + 1) : LowestEntryBit(chain.entryBits);
    const unsigned category = entry < 0 ? 0 : 0x80 + static_cast<unsigned>(entry);
    table.Put8(8 + 8 * i, category);
    table.Put32(8 + 8 * i + 4, static_cast<uint32_t>(pos));
    const ByteTable pgc = BuildProgramChain(chain, set);
    table.PutBytes(pos, pgc.data(), pgc.size());
    pos += pgc.size();
  }
  table.Put32(4, static_cast<uint32_t>(pos - 1));
  return table;
}

ByteTable BuildMenuPgciTable(const MenuSet& menus) {
  ByteTable table;
  const size_t units = menus.languages.size();
  table.Put8(1, static_cast<unsigned>(units & 0xFF));
  size_t pos = 8 + 8 * units;
  table.Reserve(pos);
  for (size_t u = 0; u < units; ++u) {
    const MenuLanguageUnit& unit = menus.languages[u];
    table.Put8(8 + 8 * u, static_cast<unsigned char>(unit.language[0]));
    table.Put8(9 + 8 * u, static_cast<unsigned char>(unit.language[1]));
    table.Put8(11 + 8 * u, 0x80);
    table.Put32(12 + 8 * u, static_cast<uint32_t>(pos));
    // The embedded table's own offsets stay relative to its start, so it can be copied in
    // unchanged.
    const ByteTable chains = BuildPgcSearchPointers(*unit.chains, menus.vobs);
    table.PutBytes(pos, chains.data(), chains.size());
    pos += chains.size();
  }
  table.Put32(4, static_cast<uint32_t>(pos - 1));
  return table;
}

// Each run of VOBUs with one id becomes an entry from its first sector to its last: ids 257, 257,
// 258 give two entries and an end field of 31.
ByteTable BuildCellAddressTable(const VideoObjectSet& set) {
  ByteTable table;
  table.Reserve(8);
  int entries = 0;
  for (auto& object : set.objects) {
    const auto& vobus = object->vobus;
    for (size_t i = 0; i < vobus.size(); ++i) {
      if (i > 0 && vobus[i].cellId == vobus[i - 1].cellId) continue;
      size_t last = i;
      while (last + 1 < vobus.size() && vobus[last + 1].cellId == vobus[i].cellId) ++last;
      const size_t p = 8 + 12 * static_cast<size_t>(entries++);
      table.Put16(p, static_cast<unsigned>(object->vobId));
      table.Put8(p + 2, static_cast<unsigned>(vobus[i].cellId & 255));
      table.Put32(p + 4, static_cast<uint32_t>(vobus[i].sector));
      table.Put32(p + 8, static_cast<uint32_t>(vobus[last].lastSector));
    }
  }
  // The header is written last, because the number of entries is known only after the walk.
  table.Put16(0, static_cast<unsigned>(entries));
  table.Put32(4, static_cast<uint32_t>(8 + 12 * entries - 1));
  return table;
}

// Holds no count; a reader derives it from the end field, which is 15 for three VOBUs.
ByteTable BuildVobuAddressMap(const VideoObjectSet& set) {
  ByteTable table;
  size_t pos = 4;
  for (auto& object : set.objects)
    for (const VobuEntry& v : object->vobus) {
      table.Put32(pos, static_cast<uint32_t>(v.sector));
      pos += 4;
    }
  table.Put32(0, static_cast<uint32_t>(pos - 1));
  return table;
}

// Searches backwards because the last objects may hold no VOBUs. The last sector plus one is the
// total only while objects lie in ascending sector order from 0.
int DomainVobSectors(const VideoObjectSet& set) {
  for (auto it = set.objects.rbegin(); it != set.objects.rend(); ++it)
    if (!(*it)->vobus.empty()) return (*it)->vobus.back().lastSector + 1;
  return 0;
}

// A language whose chain list is null or empty does not count as a menu.
bool MenusPresent(const MenuSet& menus) {
  for (const MenuLanguageUnit& unit : menus.languages)
    if (unit.chains && !unit.chains->chains.empty()) return true;
  return false;
}
