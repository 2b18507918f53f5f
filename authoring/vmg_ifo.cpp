/*
 * Lays out the video manager's IFO image: a header sector followed by the padded tables.
 * BuildVmgIfo adds up the table sizes while it writes their start sectors into the header, then
 * appends the tables in the same order. The first-play chain sits inside the header. The title
 * search table is built twice, because its contents depend on a total that includes its own size.
 */
#include "authoring/ifo_writer.h"

#include <cstring>

#include "authoring/author_log.h"
#include "platform/sys/byte_order.h"

namespace {

constexpr char kProvider[] = "Vantor DVD Author";
constexpr size_t kFirstPlayPgc = 0x400;
constexpr int kAttributeRecord = 776;

// After 8 header bytes come n offsets of 4 bytes and n records of 776, so the last byte is at 780n
// + 7. With two title sets the records start at 16 and 792 and the table ends at 1567.
ByteTable BuildVtsAttributeTable(const std::vector<TitleSetSummary>& summaries) {
  ByteTable table;
  const size_t n = summaries.size();
  table.Put16(0, static_cast<unsigned>(n));
  table.Put32(4, static_cast<uint32_t>(780 * n + 7));
  for (size_t i = 0; i < n; ++i) {
    const size_t record = 8 + 4 * n + kAttributeRecord * i;
    table.Put32(8 + 4 * i, static_cast<uint32_t>(record));
    table.Put32(record, kAttributeRecord - 1);
    table.PutBytes(record + 4, summaries[i].category, sizeof summaries[i].category);
    table.PutBytes(record + 8, summaries[i].attributes, sizeof summaries[i].attributes);
  }
  return table;
}

void CheckFirstPlayChain(const ProgramChain& chain) {
  if (!chain.sources.empty() || chain.buttonCount || !chain.postCommands.empty() || chain.entryBits)
    AuthorFatal("ERR:  FPC can ONLY contain prei commands, nothing else\n");
}

// A chain given by the caller wins; otherwise a single command is chosen by which menus exist, the
// manager's before those of title set 1.
void WriteFirstPlayChain(ByteTable& header, const std::vector<TitleSetSummary>& summaries, bool menus,
                         const ProgramChain* firstPlay) {
  std::vector<Command> commands;
  if (firstPlay) {
    CheckFirstPlayChain(*firstPlay);
    commands = firstPlay->preCommands;
  } else if (menus) {
    commands.push_back({0x30, 0x06, 0, 0, 0, 0x42, 0, 0});
  } else if (!summaries.empty() && summaries[0].menusPresent) {
    commands.push_back({0x30, 0x06, 0, 0x01, 0x01, 0x83, 0, 0});
  } else {
    commands.push_back({0x30, 0x02, 0, 0, 0, 0x01, 0, 0});
  }
  const size_t table = kFirstPlayPgc + 0xEC;
  // The end field counts from the table's start: one command gives 15, and the header's 0x80 then
  // holds 0x4EC + 15 = 0x4FB.
  const unsigned end = static_cast<unsigned>(8 * commands.size() + 7);
  header.Put8(kFirstPlayPgc + 7, 0xC0);
  header.Put16(kFirstPlayPgc + 0xE4, 0xEC);
  header.Put16(table, static_cast<unsigned>(commands.size()));
  header.Put16(table + 6, end);
  for (size_t i = 0; i < commands.size(); ++i) header.PutBytes(table + 8 + 8 * i, commands[i].data(), 8);
  header.Put32(0x80, static_cast<uint32_t>(table + end));
}

}  // namespace

// Bytes 6 and 7 of an entry give the title set and the title within it, both from 1. Titles of one
// set share its start sector, which advances by the set's size: with a first start of 50 and a
// first set of 1000 sectors, set 2 starts at 1050.
ByteTable BuildTitleSearchTable(const std::vector<TitleSetSummary>& summaries, int firstStart) {
  ByteTable table;
  size_t pos = 8;
  uint32_t start = static_cast<uint32_t>(firstStart);
  for (size_t s = 0; s < summaries.size(); ++s) {
    for (size_t t = 0; t < summaries[s].chapters.size(); ++t) {
      table.Put8(pos, 0x3C);
      table.Put8(pos + 1, 1);
      table.Put16(pos + 2, static_cast<unsigned>(summaries[s].chapters[t]));
      table.Put16(pos + 4, 0);
      table.Put8(pos + 6, static_cast<unsigned>(s + 1));
      table.Put8(pos + 7, static_cast<unsigned>(t + 1));
      table.Put32(pos + 8, start);
      pos += 12;
    }
    start += static_cast<uint32_t>(summaries[s].sectors);
  }
  table.Put16(0, static_cast<unsigned>((pos - 8) / 12));
  table.Put32(4, static_cast<uint32_t>(pos - 1));
  return table;
}

ByteTable BuildVmgIfo(const std::vector<TitleSetSummary>& summaries, const MenuSet& menus,
                      const ProgramChain* firstPlay) {
  const bool withMenus = MenusPresent(menus);
  ByteTable header;
  header.Reserve(kIfoSector);
  header.PutBytes(0, reinterpret_cast<const uint8_t*>("DVDVIDEO-VMG"), 12);
  header.Put16(0x20, 0x0011);
  header.Put16(0x26, 1);
  header.Put16(0x28, 1);
  header.Put8(0x2A, 1);
  header.Put16(0x3E, static_cast<unsigned>(summaries.size()));
  header.PutBytes(0x40, reinterpret_cast<const uint8_t*>(kProvider), sizeof kProvider - 1);
  header.Put32(0x84, kFirstPlayPgc);

  // Sizes first: the title search table needs the video manager's size.
  const int searchSectors = BuildTitleSearchTable(summaries, 0).PadToSectors();
  ByteTable menuPgci, attributes = BuildVtsAttributeTable(summaries), cellTable, vobuMap;
  // Sector 0 is the header, which must therefore pad to exactly one sector.
  int sector = 1 + searchSectors;
  header.Put32(0xC4, 1);
  if (withMenus) {
    menuPgci = BuildMenuPgciTable(menus);
    header.Put32(0xC8, static_cast<uint32_t>(sector));
    sector += menuPgci.PadToSectors();
  }
  header.Put32(0xD0, static_cast<uint32_t>(sector));
  sector += attributes.PadToSectors();
  if (withMenus) {
    cellTable = BuildCellAddressTable(menus.vobs);
    vobuMap = BuildVobuAddressMap(menus.vobs);
    header.Put32(0xD8, static_cast<uint32_t>(sector));
    sector += cellTable.PadToSectors();
    header.Put32(0xDC, static_cast<uint32_t>(sector));
    sector += vobuMap.PadToSectors();
  }
  const int ifoSectors = sector;
  // The IFO counts twice because of its BUP copy; the menu VOBs start right after the first of the
  // two.
  const int setSize = 2 * ifoSectors + (withMenus ? DomainVobSectors(menus.vobs) : 0);
  header.Put32(0x1C, static_cast<uint32_t>(ifoSectors - 1));
  header.Put32(0x0C, static_cast<uint32_t>(setSize - 1));
  if (withMenus) {
    header.Put32(0xC0, static_cast<uint32_t>(ifoSectors));
    WriteStreamAttributes(header, 0x100, menus.vobs);
  }
  WriteFirstPlayChain(header, summaries, withMenus, firstPlay);
  header.PadToSectors();

  ByteTable search = BuildTitleSearchTable(summaries, setSize);
  search.PadToSectors();
  ByteTable image = header;
  // This order has to match the one in which sector was advanced above; without menus the unused
  // tables are empty and add nothing.
  for (const ByteTable* table : {&search, &menuPgci, &attributes, &cellTable, &vobuMap})
    image.PutBytes(image.size(), table->data(), table->size());
  return image;
}
