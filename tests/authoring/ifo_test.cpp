/*
 * Checks the bytes of DVD navigation tables built from small synthetic titles, whose VOBU lengths
 * and sector counts are chosen so that the expected values can be worked out by hand. A test adds
 * titles, calls Build() to get the VOB set, hands the title list or that set to a table builder,
 * and reads big-endian fields at fixed offsets or through the table's own pointers. The manager
 * tables need no VOBs, only a summary of each title set.
 */
#include <gtest/gtest.h>

#include "platform/sys/byte_order.h"
#include "authoring/cells.h"
#include "authoring/ifo_tables.h"
#include "authoring/ifo_writer.h"
#include "tests/authoring/synthetic_model.h"

namespace {

TEST(PlaybackTime, BcdWithFrameRateCode) {
  struct Case {
    int64_t ticks;
    int perSecond;
    uint32_t bcd;
  };
  // The bytes are hours, minutes, seconds and frames in BCD, with the rate code in the top two
  // bits of the last. 5508000 / 90000 = 61.2 s gives 00:01:01, and the remaining 0.2 s is 5 frames
  // at 25 per second: 0x40 | 0x05. A second of 90090 ticks selects 0xC0 instead.
  const Case cases[] = {{5508000, 90000, 0x00010145}, {0, 90000, 0x00000040},
                        {27000000, 90000, 0x00050040}, {90090, 90090, 0x000001C0},
                        {int64_t(90000) * 36000, 90000, 0x10000040}};
  for (const Case& c : cases) EXPECT_EQ(ToBcdPlaybackTime(c.ticks, c.perSecond), c.bcd) << c.ticks;
}

TEST(TimeMap, UnitGrowsSoThatAtMost2040EntriesFit) {
  struct Case {
    int seconds, unit, entries;
  };
  // The unit is the smallest whole number of seconds that keeps within 2040 entries: 7200 / 2040
  // rounds up to 4, and 7200 / 4 = 1800. At 2041 s the odd last second gets no entry.
  for (const Case& c : {Case{7200, 4, 1800}, Case{2040, 1, 2040}, Case{2041, 2, 1020}}) {
    SyntheticTitles titles;
    // One VOBU of 4 sectors per second, so with unit 4 the first entry falls in VOBU 3, at sector
    // 12.
    titles.AddTitle(c.seconds, 90000, 4, 0);
    titles.Build();
    const ByteTable map = BuildTimeMap(titles.list);
    const uint8_t* t = map.data() + GetBE32(map.data() + 8);
    EXPECT_EQ(t[0], c.unit) << c.seconds;
    EXPECT_EQ(GetBE16(t + 2), static_cast<unsigned>(c.entries)) << c.seconds;
    // Entry k: the VOBU shown one frame before k units into the title.
    EXPECT_EQ(GetBE32(t + 4), static_cast<uint32_t>((c.unit - 1) * 4));
  }
}

TEST(TitleSetTables, ThreeChaptersInOneVob) {
  SyntheticTitles titles;
  ProgramChain& chain = titles.AddTitle(2000, 45000, 10);  // 1,000 s of 0.5 s VOBUs
  VideoObjectSet& set = titles.Build();
  EXPECT_EQ(chain.cellCount, 3);
  EXPECT_EQ(chain.programCount, 3);
  EXPECT_EQ(chain.chapterCount, 3);
  const VideoObject& object = *set.objects[0];
  EXPECT_EQ(object.cellCount, 3);
  // 600 VOBUs of 0.5 s fill the first 300 s, so index 599 is the last of cell 1. The cell number
  // sits in the low byte of cellId, and 256 is VOB 1 in the byte above.
  EXPECT_EQ(object.vobus[599].cellId, 1 + 256);
  EXPECT_EQ(object.vobus[600].cellId, 2 + 256);
  EXPECT_EQ(object.vobus[1200].cellId, 3 + 256);

  const ByteTable ptt = BuildPttTable(titles.list);
  const uint8_t* e = ptt.data() + GetBE32(ptt.data() + 8);
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_EQ(GetBE16(e + 4 * k), 1u);
    EXPECT_EQ(GetBE16(e + 4 * k + 2), k + 1);
  }
  const ByteTable pgcit = BuildPgcSearchPointers(titles.list, set);
  EXPECT_EQ(pgcit.data()[8], 0x81);
  const uint8_t* pgc = pgcit.data() + GetBE32(pgcit.data() + 12);
  EXPECT_EQ(pgc[2], 3);
  EXPECT_EQ(pgc[3], 3);
  const uint8_t* map = pgc + GetBE16(pgc + 0xE6);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[2], 3);
  const uint8_t* cells = pgc + GetBE16(pgc + 0xE8);
  // Only the first cell starts with a clock discontinuity (0x02); the later ones continue the same
  // VOB seamlessly (0x08). Entries are 24 bytes apart.
  EXPECT_EQ(cells[0], 0x02);
  EXPECT_EQ(cells[24], 0x08);
  EXPECT_EQ(cells[48], 0x08);
  EXPECT_EQ(GetBE32(cells + 24 + 8), 6000u);      // first sector of cell 2
  EXPECT_EQ(GetBE32(cells + 48 + 20), 19999u);    // last sector of cell 3
  EXPECT_EQ(GetBE32(cells + 4), 0x00050040u);     // 300 s
  EXPECT_EQ(GetBE32(pgc + 4), 0x00164040u);       // 1,000 s
  const uint8_t* positions = pgc + GetBE16(pgc + 0xEA);
  EXPECT_EQ(GetBE16(positions + 8), 1u);
  EXPECT_EQ(positions[11], 3);
  // The command table follows the 0xEC-byte PGC header directly. Its last byte is 15: 8 bytes of
  // header plus one 8-byte post command, less one.
  const uint8_t* commands = pgc + 0xEC;
  EXPECT_EQ(GetBE16(commands + 2), 1u);
  EXPECT_EQ(GetBE16(commands + 6), 15u);

  const ByteTable cellTable = BuildCellAddressTable(set);
  EXPECT_EQ(GetBE16(cellTable.data()), 3u);
  EXPECT_EQ(GetBE32(cellTable.data() + 4), 8u + 36 - 1);
}

TEST(TitleSetTables, VobuAddressMapOfAThousandVobus) {
  SyntheticTitles titles;
  titles.AddTitle(1000, 45000, 3);
  VideoObjectSet& set = titles.Build();
  ByteTable map = BuildVobuAddressMap(set);
  // The end address is the offset of the last byte: 4 + 4 * 1000 - 1. The 4004 bytes then pad to
  // two sectors of 2048.
  EXPECT_EQ(GetBE32(map.data()), 4003u);
  EXPECT_EQ(GetBE32(map.data() + 4 + 4 * 999), 2997u);
  EXPECT_EQ(map.PadToSectors(), 2);
}

TEST(CellMapping, CellStartsSnapToTheNearestVobu) {
  SyntheticTitles titles;
  titles.AddTitle(1400, 45000, 2);
  VideoObjectSet& set = titles.Build();
  const VideoObject& object = *set.objects[0];
  EXPECT_EQ(NearestVobu(object, 27018000), 600);  // 300.2 s
  EXPECT_EQ(NearestVobu(object, 27027000), 601);  // 300.3 s
  EXPECT_EQ(NearestVobu(object, 27022500), 600);  // exactly between
  EXPECT_EQ(FirstVobuOfCell(object, 2), 600);
  EXPECT_EQ(CellDuration(object, 2), 36000000);  // 300 s to the end at 700 s
  // Sector 1201 is the second sector of VOBU 600, which starts at 600 * 2 = 1200.
  EXPECT_EQ(VobuBySector(object, 1201), 600);
  EXPECT_EQ(FindVobuByTime(object, -5, 0, 10), -1);
  EXPECT_EQ(FindVobuByTime(object, 45000 * 11, 0, 10), 11);
}

TEST(CellMapping, AVobWith256CellsIsRefused) {
  SyntheticTitles titles;
  titles.AddTitle(256 * 2, 45000, 1, 0);
  ProgramChain& chain = *titles.list.chains[0];
  chain.sources[0]->cells.clear();
  // Replaces the title's cells with 256 of one second, two VOBUs each. Numbered from 1, the last
  // would no longer fit the low byte of cellId.
  for (int c = 0; c < 256; ++c) AddSourceCell(*chain.sources[0], c, c + 1, kChapterCell, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(titles.Build());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("has too many cells (256, 256 allowed)"), std::string::npos);
}

TEST(VideoManager, TitleSearchAcrossTitleSets) {
  std::vector<TitleSetSummary> summaries(2);
  summaries[0].chapters = {4, 1, 2};
  summaries[0].sectors = 1000;
  summaries[1].chapters = {3};
  summaries[1].sectors = 2000;
  // The first title set starts at sector 6, and its 1000 sectors put the second at 1006. Titles of
  // one set share its start sector.
  const ByteTable table = BuildTitleSearchTable(summaries, 6);
  EXPECT_EQ(GetBE16(table.data()), 4u);
  EXPECT_EQ(GetBE32(table.data() + 4), 8u + 48 - 1);
  const int chapters[] = {4, 1, 2, 3};
  const uint32_t starts[] = {6, 6, 6, 1006};
  for (int t = 0; t < 4; ++t) {
    const uint8_t* e = table.data() + 8 + 12 * t;
    EXPECT_EQ(GetBE16(e + 2), static_cast<unsigned>(chapters[t]));
    EXPECT_EQ(GetBE32(e + 8), starts[t]);
  }
  const MenuSet menus;
  const ByteTable vmg = BuildVmgIfo(summaries, menus, nullptr);
  EXPECT_EQ(GetBE16(vmg.data() + 0x3E), 2u);
  const uint8_t* atrt = vmg.data() + 2048 * GetBE32(vmg.data() + 0xD0);
  EXPECT_EQ(GetBE16(atrt), 2u);
  // Two 4-byte offsets and two 776-byte attribute blocks follow the 8-byte header, so the second
  // block starts at 792 and the last byte is 1567.
  EXPECT_EQ(GetBE32(atrt + 4), 780u * 2 + 7);
  EXPECT_EQ(GetBE32(atrt + 12), 8u + 8 + 776);
}

}  // namespace
