/*
 * Builds navigation packs for synthetic titles and checks single fields by their byte offset in
 * the sector. SyntheticTitles lays out evenly spaced VOBUs and maps the cells, BuildNavigationPack
 * turns one VOBU index into a sector, and At reads a word from it. The expected values follow from
 * the spacing: the VOBU number times its sectors or ticks. The last test runs FixNavPacks on a
 * real file and so covers the rewrite in place, the progress calls and the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/byte_order.h"
#include "authoring/nav_packs.h"
#include "tests/authoring/synthetic_model.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads big-endian; the offset counts from the start of the sector and is not checked here.
uint32_t At(const NavigationSector& s, int offset) { return GetBE32(&s[offset]); }

TEST(NavigationPack, GeneralFieldsAndSearchEntries) {
  SyntheticTitles titles;
  titles.AddTitle(1400, 45000, 10);  // two cells: 0-300 s and 300-700 s
  VideoObjectSet& set = titles.Build();
  const VideoObject& object = *set.objects[0];
  // At half a second per VOBU the second cell starts at VOBU 600, so 601 has just one VOBU of its
  // own cell behind it.
  const NavigationSector s = BuildNavigationPack(set, object, 601);
  EXPECT_EQ(At(s, 45), 6010u);
  EXPECT_EQ(At(s, 57), 601u * 45000);
  EXPECT_EQ(At(s, 61), 602u * 45000);
  EXPECT_EQ(At(s, 69), 0x00000053u);  // 0.5 s into the cell, rounded to 13 frames, frame-rate code 1
  EXPECT_EQ(At(s, 1035), 6010u);
  EXPECT_EQ(At(s, 1039), 9u);
  EXPECT_EQ(GetBE16(&s[1055]), 1u);
  EXPECT_EQ(s[1058], 2);
  EXPECT_EQ(At(s, 1075), 0u);
  EXPECT_EQ(At(s, 1079), 1400u * 45000);
  EXPECT_EQ(At(s, 1345), 0x80000000u | 10);   // next VOBU, with video
  EXPECT_EQ(At(s, 1349), 0x80000000u | 10);   // previous VOBU
  EXPECT_EQ(At(s, 1341), 0x80000000u | 10);   // 0.5 s on
  // These entries run towards lower offsets in half-second steps: index 9 is 5 s, which is 10
  // VOBUs of 10 sectors.
  EXPECT_EQ(At(s, 1341 - 4 * 9), 0x80000000u | 100);  // 5 s on
  EXPECT_EQ(At(s, 1357), 0x3FFFFFFFu);        // 1 s back lies in cell 1
  const NavigationSector first = BuildNavigationPack(set, object, 600);
  EXPECT_EQ(At(first, 1349), 0x3FFFFFFFu);    // the previous VOBU lies in cell 1
  // With no time elapsed the rate bits 0x40 stand alone; VOBU 601 added 0x13, its 13 frames in
  // BCD.
  EXPECT_EQ(At(first, 69), 0x00000040u);

  // The last VOBU of a cell points nowhere forward.
  const NavigationSector last = BuildNavigationPack(set, object, 599);
  for (int k = 0; k < 19; ++k) EXPECT_EQ(At(last, 1269 + 4 * k), 0x3FFFFFFFu) << k;
  EXPECT_EQ(At(last, 1345), 0x3FFFFFFFu);
  // The same no-target value, but with the top bit set: 0x80000000 | 0x3FFFFFFF.
  EXPECT_EQ(At(last, 1265), 0xBFFFFFFFu);
}

TEST(NavigationPack, AudioSyncOffsets) {
  SyntheticTitles titles;
  titles.AddTitle(100, 45000, 10);
  VideoObjectSet& set = titles.Build();
  VideoObject& object = *set.objects[0];
  // The values are start, end and sector. VOBU 4 starts at 180000, inside the first packet; VOBU 5
  // starts at 225000, where the second one begins.
  object.channels[0].packets = {{0, 45000 * 5, 37}, {45000 * 5, 45000 * 6, 9100}};
  set.audio.resize(2);
  set.audio[0].attributes.format = kAudioAc3;
  set.audio[0].attributes.streamNumber = 1;
  const NavigationSector s = BuildNavigationPack(set, object, 4);  // sector 40, audio packet at 37
  // The audio lies 40 - 37 = 3 sectors back, and the top bit marks the backward direction.
  EXPECT_EQ(GetBE16(&s[1433]), 0x8003u);
  EXPECT_EQ(GetBE16(&s[1435]), 0x3FFFu);  // a stream matched to no input
  ::testing::internal::CaptureStderr();
  const NavigationSector far = BuildNavigationPack(set, object, 5);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("WARN: audio sector out of range: 9050 (vobu #5"),
            std::string::npos);
  // 9100 - 50 = 9050 sectors ahead cannot be stored, so the field becomes zero and the warning
  // names the distance.
  EXPECT_EQ(GetBE16(&far[1433]), 0u);
}

// Lets the captureless progress lambda reach the vector of the running test.
std::vector<int>* g_percents;

TEST(NavigationPack, FixingRewritesEveryVobuInPlaceAndReportsProgress) {
  TempFolder folder;
  SyntheticTitles titles;
  titles.AddTitle(40, 45000, 2);
  VideoObjectSet& set = titles.Build();
  const std::string base = folder / "VTS_01";
  std::vector<uint8_t> vob(80 * 2048, 0xAB);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // FixNavPacks opens the file.
  std::ofstream(base + "_1.VOB", std::ios::binary).write(reinterpret_cast<const char*>(vob.data()), vob.size());
  std::vector<int> percents;
  g_percents = &percents;
  ::testing::internal::CaptureStderr();
  FixNavPacks(base, set, [](int stage, int percent) { g_percents->push_back(stage * 1000 + percent); });
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(percents.size(), 40u);
  // Stage 1 and 1 * 100 / 40 = 2.5, cut to 2.
  EXPECT_EQ(percents[0], 1002);
  EXPECT_EQ(percents[1], 1005);
  EXPECT_EQ(percents[2], 1007);
  EXPECT_EQ(percents[39], 1100);
  EXPECT_NE(log.find("(16/40, 40%)"), std::string::npos);
  EXPECT_NE(log.find("(32/40, 80%)"), std::string::npos);
  EXPECT_NE(log.find("STAT: fixed 40 VOBUS"), std::string::npos);
  std::ifstream in(base + "_1.VOB", std::ios::binary);
  std::vector<uint8_t> fixed((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(fixed.size(), vob.size());  // rewritten in place, not truncated
  // VOBU 1 starts at sector 2 and carries that number in its own pack.
  EXPECT_EQ(GetBE32(&fixed[2 * 2048 + 1035]), 2u);
  // The second sector of a VOBU is no navigation pack and keeps its fill.
  EXPECT_EQ(fixed[3 * 2048], 0xAB);
}

}  // namespace
