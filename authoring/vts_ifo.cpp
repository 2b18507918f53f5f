/*
 * Builds the information file of a title set in memory, then puts it on disk under two names. Each
 * table is built as a ByteTable of its own and padded to whole sectors, and one running sector
 * count gives it its place, so header pointers and file order come from the same loop. The sector
 * numbers in the header assume the order IFO, menu VOBs, title VOBs, second IFO copy. Writing
 * takes two steps: constructing a StagedIfoPair writes both copies under a staging suffix, and
 * Commit then hands them over under their final names.
 */
#include "authoring/ifo_writer.h"

#include <algorithm>
#include <cstring>

#include "authoring/cells.h"
#include "authoring/dvd_output_file.h"
#include "authoring/vts_ifo_layout.h"

namespace {

// WriteChainTimeMap lengthens its time unit rather than write more entries than this.
constexpr int kMaxTimeMapEntries = 2040;

// The VOBU shown at time ticks into the chain.
const VobuEntry* VobuAtProgramTime(const ProgramChain& chain, int time) {
  // Each cell range that is passed takes its length off time. With ranges of 900000 and 450000
  // ticks, time 1000000 skips the first and ends 100000 ticks into the second.
  for (auto& source : chain.sources) {
    const VideoObject& object = *source->object;
    for (const SourceCell& range : source->cells) {
      int duration = 0;
      for (int c = range.first; c < range.after; ++c) duration += CellDuration(object, c);
      // A time equal to the length belongs to the next range. An empty range has length 0 and is
      // passed here too, so first and last below are not taken from it.
      if (time >= duration) {
        time -= duration;
        continue;
      }
      const int first = FirstVobuOfCell(object, range.first);
      const int last = FirstVobuOfCell(object, range.after) - 1;
      // What is left of time counts from the start of the range, while the VOBUs carry the
      // object's own clock, hence the added start. The clamp keeps the answer inside the range.
      const int v = FindVobuByTime(object, object.vobus[first].start + time, first, last);
      return &object.vobus[std::clamp(v, first, last)];
    }
  }
  // The time lies at or past the end of the chain; the time map then gets sector 0.
  return nullptr;
}

void WriteChainTimeMap(ByteTable& table, size_t at, const ProgramChain& chain, const VideoObjectSet& set) {
  const int seconds = ProgramChainDuration(chain) / TicksPerSecond(set);
  // Rounded up so that the entries fit: 2040 s gives unit 1 and 2040 entries, 2041 s gives unit 2
  // and 1020 entries. A chain shorter than a second gets unit 1 and no entries, which also keeps
  // the next division away from zero.
  const int unit = seconds == 0 ? 1 : (seconds + kMaxTimeMapEntries - 1) / kMaxTimeMapEntries;
  const int entries = seconds / unit;
  table.Put8(at, static_cast<unsigned>(unit));
  table.Put16(at + 2, static_cast<unsigned>(entries));
  const VobuEntry* previous = nullptr;
  for (int k = 1; k <= entries; ++k) {
    // Looks one frame before the k-th mark, so that the last mark of a chain that is exactly
    // entries * unit seconds long still falls inside it.
    const VobuEntry* v = VobuAtProgramTime(chain, k * unit * TicksPerSecond(set) - TicksPerFrame(set));
    const size_t p = at + 4 * static_cast<size_t>(k);
    table.Put32(p, v ? static_cast<uint32_t>(v->sector) : 0);
    // A change of cell is flagged on the entry before it, in the top bit of its first byte. That
    // entry must already be written, as Put32 would overwrite the flag.
    if (previous && v && v->cellId != previous->cellId) table.data()[p - 4] |= 0x80;
    previous = v;
  }
  table.Reserve(at + 4 + 4 * static_cast<size_t>(entries));
}

}  // namespace

// Lists the chapters of each title as pairs of title number and program number. Programs count
// from 1 in each title, and cells that start a program without being a chapter are counted but not
// listed: chapter, other program, chapter gives programs 1 and 3.
ByteTable BuildPttTable(const ProgramChainList& titles) {
  ByteTable table;
  const size_t count = titles.chains.size();
  table.Put16(ptt::kTitleCount, static_cast<unsigned>(count));
  size_t pos = ptt::kTitleOffsets + 4 * count;
  table.Reserve(pos);
  for (size_t i = 0; i < count; ++i) {
    table.Put32(ptt::kTitleOffsets + 4 * i, static_cast<uint32_t>(pos));
    int program = 0;
    for (auto& source : titles.chains[i]->sources)
      for (const SourceCell& range : source->cells) {
        if (range.after <= range.first || range.chapterKind == kPlainCell) continue;
        ++program;
        if (range.chapterKind != kChapterCell) continue;
        table.Put16(pos, static_cast<unsigned>(i + 1));
        table.Put16(pos + 2, static_cast<unsigned>(program));
        pos += ptt::kEntryBytes;
      }
  }
  // The address of the last byte, not one past it; ReadChapters adds the 1 back.
  table.Put32(ptt::kEndAddress, static_cast<uint32_t>(pos - 1));
  return table;
}

// Lays the maps of the chains end to end behind a list of offsets, which count from the start of
// this table. Each map starts at the size the table had reached after the one before.
ByteTable BuildTimeMap(const ProgramChainList& titles) {
  ByteTable table;
  const size_t count = titles.chains.size();
  const VideoObjectSet& set = *titles.titleVobs;
  table.Put16(0, static_cast<unsigned>(count));
  size_t pos = 8 + 4 * count;
  table.Reserve(pos);
  for (size_t i = 0; i < count; ++i) {
    table.Put32(8 + 4 * i, static_cast<uint32_t>(pos));
    WriteChainTimeMap(table, pos, *titles.chains[i], set);
    pos = table.size();
  }
  table.Put32(4, static_cast<uint32_t>(pos - 1));
  return table;
}

// The title VOB set must be there even when there are no chains, since it is dereferenced at once
// and its attributes are written in either case.
ByteTable BuildVtsIfo(const MenuSet& menus, const ProgramChainList& titles) {
  const bool withMenus = MenusPresent(menus);
  const VideoObjectSet& titleVobs = *titles.titleVobs;
  struct Slot {
    size_t offset;
    bool menusOnly;
    ByteTable (*build)(const MenuSet&, const ProgramChainList&);
  };
  // The order here is the order of the tables in the file. The lambdas capture nothing, so they
  // convert to the plain function pointer in Slot.
  const Slot slots[] = {
      {vtsi::kPttTable, false, [](const MenuSet&, const ProgramChainList& t) { return BuildPttTable(t); }},
      {0xCC, false, [](const MenuSet&, const ProgramChainList& t) { return BuildPgcSearchPointers(t, *t.titleVobs); }},
      {0xD0, true, [](const MenuSet& m, const ProgramChainList&) { return BuildMenuPgciTable(m); }},
      {0xD4, false, [](const MenuSet&, const ProgramChainList& t) { return BuildTimeMap(t); }},
      {0xD8, true, [](const MenuSet& m, const ProgramChainList&) { return BuildCellAddressTable(m.vobs); }},
      {0xDC, true, [](const MenuSet& m, const ProgramChainList&) { return BuildVobuAddressMap(m.vobs); }},
      {0xE0, false, [](const MenuSet&, const ProgramChainList& t) { return BuildCellAddressTable(*t.titleVobs); }},
      {0xE4, false, [](const MenuSet&, const ProgramChainList& t) { return BuildVobuAddressMap(*t.titleVobs); }},
  };
  ByteTable header;
  header.Reserve(kIfoSector);
  header.PutBytes(0, reinterpret_cast<const uint8_t*>(vtsi::kIdentifier), vtsi::kIdentifierLength);
  header.Put16(vtsi::kVersion, 0x0011);
  header.Put32(vtsi::kEndOfHeader, kIfoSector - 1);
  std::vector<ByteTable> tables;
  // Sector 0 is the header itself.
  int sector = 1;
  for (const Slot& slot : slots) {
    if (slot.menusOnly && !withMenus) continue;
    tables.push_back(slot.build(menus, titles));
    header.Put32(slot.offset, static_cast<uint32_t>(sector));
    sector += tables.back().PadToSectors();
  }
  const int ifoSectors = sector;
  const int menuSectors = withMenus ? DomainVobSectors(menus.vobs) : 0;
  const int titleSectors = titles.chains.empty() ? 0 : DomainVobSectors(titleVobs);
  // Counts the IFO twice, for the copy behind the VOBs. With 10 IFO, 100 menu and 1000 title
  // sectors, the title VOBs start at sector 110 and the last sector is 1119.
  header.Put32(vtsi::kLastSectorOfSet, static_cast<uint32_t>(2 * ifoSectors + menuSectors + titleSectors - 1));
  header.Put32(vtsi::kLastSectorOfIfo, static_cast<uint32_t>(ifoSectors - 1));
  if (withMenus) {
    header.Put32(vtsi::kMenuVobStart, static_cast<uint32_t>(ifoSectors));
    WriteStreamAttributes(header, vtsi::kMenuAttributes, menus.vobs);
  }
  header.Put32(vtsi::kTitleVobStart, static_cast<uint32_t>(ifoSectors + menuSectors));
  WriteStreamAttributes(header, vtsi::kTitleAttributes, titleVobs);
  ByteTable image = header;
  // Appending puts each table at the sector noted above only because all of them are padded to
  // whole sectors and follow in the same order.
  for (const ByteTable& table : tables) image.PutBytes(image.size(), table.data(), table.size());
  return image;
}

namespace {

constexpr char kStagedSuffix[] = ".partial";

void WriteStaged(const std::string& path, const ByteTable& image, DvdRunFiles* files) {
  const std::string staged = path + kStagedSuffix;
  DvdOutputFile file(staged, DvdOutputFile::kTruncate);
  // Noted before the write, so the run already knows of the file if writing fails halfway.
  NoteCreated(files, staged);
  file.Write(image.data(), image.size());
  file.Close();
}

}  // namespace

// Both copies are written and closed before Commit can touch either final name.
StagedIfoPair::StagedIfoPair(const std::string& base, const ByteTable& image, DvdRunFiles* files)
    : base_(base), files_(files) {
  for (const char* extension : {".IFO", ".BUP"}) WriteStaged(base + extension, image, files);
}

// Builds the staged names from the same base, extensions and suffix as the constructor; the two
// must stay in step.
void StagedIfoPair::Commit() {
  for (const char* extension : {".IFO", ".BUP"})
    CommitDvdFile(base_ + extension + kStagedSuffix, base_ + extension, files_);
}
