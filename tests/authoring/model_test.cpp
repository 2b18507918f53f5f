/*
 * Checks the authoring model from single title chains up to whole runs of CDVDVideoAuthor. Chains
 * are made by MakeTitleChain or by hand, gathered in a ProgramChainList, then validated or linked
 * to shared video objects. Errors are observed in two ways: the list and menu functions throw,
 * while the author class turns failure into a non-zero result, and both leave their message on
 * stderr, which the tests capture around the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/dvd_author.h"
#include "authoring/dvd_files.h"
#include "authoring/model.h"
#include "tests/support/temp_folder.h"

namespace {

// One title duration in seconds with the cells expected for it.
struct ChapterCase {
  int duration;
  std::vector<std::pair<int, int>> cells;  // start and end ticks
};

TEST(TitleChain, ChapterCellsEveryIntervalWithALongLastChapter) {
  const int end = -89999;  // -1.0 s: to the end of the file
  // A cut is made at a multiple of 300 s only if more than 300 s follow it, so the last chapter of
  // a divided title is longer than the interval. At 600 s exactly 300 s would follow, so there is
  // no cut; 601 s is cut once; 1000 s is cut at 300 and 600 but not at 900, where 100 s remain.
  const ChapterCase cases[] = {
      {0, {{0, end}}},
      {600, {{0, end}}},
      {601, {{0, 27000000}, {27000000, end}}},
      {900, {{0, 27000000}, {27000000, end}}},
      {1000, {{0, 27000000}, {27000000, 54000000}, {54000000, end}}},
  };
  for (const ChapterCase& c : cases) {
    SCOPED_TRACE(c.duration);
    auto chain = MakeTitleChain("a.vob", 300, c.duration, PostNone, 0);
    ASSERT_EQ(chain->sources.size(), 1u);
    const auto& cells = chain->sources[0]->cells;
    ASSERT_EQ(cells.size(), c.cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].start, c.cells[i].first);
      EXPECT_EQ(cells[i].end, c.cells[i].second);
      EXPECT_EQ(cells[i].chapterKind, kChapterCell);
      EXPECT_EQ(cells[i].pause, 0);
    }
  }
  // An interval of 0 turns chapters off, however long the title is.
  EXPECT_EQ(MakeTitleChain("a.vob", 0, 5000, PostNone, 0)->sources[0]->cells.size(), 1u);
}

TEST(TitleChain, PostCommandOfEachAction) {
  struct Case {
    int action, target;
    Command bytes;
  };
  // Target 0 is raised to title 1 in a jump, since title numbers start at 1. The last two rows
  // show that no action and an unknown action both give an all-zero command, and that the target
  // is then ignored. The chain still holds exactly one post command in these cases.
  const Case cases[] = {
      {PostJumpToTitle, 0, {0x30, 0x03, 0, 0, 0, 0x01, 0, 0}},
      {PostJumpToTitle, 5, {0x30, 0x03, 0, 0, 0, 0x05, 0, 0}},
      {PostCallManagerChain, 0, {0x30, 0x08, 0, 0, 0, 0xC0, 0, 0}},
      {PostCallRootMenu, 0, {0x30, 0x08, 0, 0, 0, 0x83, 0, 0}},
      {PostNone, 7, {}},
      {42, 7, {}},
  };
  for (const Case& c : cases) {
    auto chain = MakeTitleChain("a.vob", 300, 100, c.action, c.target);
    ASSERT_EQ(chain->postCommands.size(), 1u);
    EXPECT_EQ(chain->postCommands[0], c.bytes) << c.action << " " << c.target;
  }
  // The chain number is split over bytes 2 and 3, high byte first: 0x2A5 becomes 0x02, 0xA5.
  EXPECT_EQ(MakeCallCommand(3, 0x2A5, 7), (Command{0x30, 0x08, 0x02, 0xA5, 0, 0xC0, 0, 0}));
}

TEST(ProgramChains, ValidationFixesCellsAndReportsEntryErrors) {
  ProgramChainList list(kDomainTitleSetMenus);
  auto first = std::make_unique<ProgramChain>();
  // Left as a plain cell on purpose, so that validation has to promote it to a chapter.
  AddSourceCell(AddChainSource(*first, "m.vob"), 0, -1, kPlainCell, 0);
  first->entryBits = 1 << kEntryRoot;
  list.chains.push_back(std::move(first));
  ::testing::internal::CaptureStderr();
  ValidateProgramChains(list);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WARN: First cell is not marked as a chapter in PGC 0, setting chapter flag"), std::string::npos);
  const SourceCell& cell = list.chains[0]->sources[0]->cells[0];
  EXPECT_EQ(cell.chapterKind, kChapterCell);
  EXPECT_EQ(cell.pause, 255);  // no post command: the last cell waits forever
  EXPECT_EQ(list.entryCount, 1);

  auto second = std::make_unique<ProgramChain>();
  AddSourceCell(AddChainSource(*second, "m.vob"), 0, -1, kChapterCell, 0);
  second->entryBits = (1 << kEntryRoot) | (1 << kEntryTitle);
  list.chains.push_back(std::move(second));
  // Validation runs over both chains again. With the union emptied, root is first met in PGC 0 and
  // counts as a duplicate only in PGC 1.
  list.entryUnion = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(ValidateProgramChains(list));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // PGC numbers in the messages count from 0. Both errors of the second chain must be in the log,
  // so validation may not stop at the first one.
  EXPECT_NE(errors.find("ERR:  Multiple definitions for entry root, 2nd occurance in PGC #1"), std::string::npos);
  EXPECT_NE(errors.find("ERR:  Entry title is not allowed for menu type VTSM"), std::string::npos);
}

// Three chains name two files. Objects are shared by file name, while the set still lists each
// chain, so a change to one object reaches the first and third chain alike.
TEST(ProgramChains, SourcesOfTheSameFileShareOneVideoObject) {
  ProgramChainList list(kDomainTitles);
  for (const char* name : {"a.vob", "b.vob", "a.vob"}) {
    list.chains.push_back(MakeTitleChain(name, 300, 10, PostNone, 0));
  }
  VideoObjectSet& set = *list.titleVobs;
  CollectChainSources(list, set);
  ASSERT_EQ(set.objects.size(), 2u);
  EXPECT_EQ(set.chains.size(), 3u);
  // Compares the pointers, not the contents: both sources must refer to the very same object.
  EXPECT_EQ(list.chains[0]->sources[0]->object, list.chains[2]->sources[0]->object);
  EXPECT_EQ(*list.chains[1]->colourMap, *list.chains[0]->colourMap);
  EXPECT_EQ((*list.chains[0]->colourMap)[0], kUnsetColour);
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(AddMenuLanguage(*std::make_unique<MenuSet>(), "eng", nullptr));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ERR:  Menu language 'eng' is not two letters."),
            std::string::npos);
}

// Each block uses a fresh author, because titles and the output folder are state that builds up
// over the calls. The three failures happen at different stages, which shows in what is left on
// disk: folders without titles, nothing at all, and folders made before a source fails to open.
TEST(DvdVideoAuthor, ErrorsEndTheRunWithNonZeroResult) {
  TempFolder folder;
  {
    CDVDVideoAuthor author;
    EXPECT_EQ(author.SetOutputFolder(nullptr), -1);
    EXPECT_EQ(author.AddTitle("x.vob", 300, 10, PostNone, 0), -1);  // no title set yet
    ASSERT_EQ(author.SetOutputFolder((folder / "dvd").c_str()), 0);
    author.AddTitleSet();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(author.WriteDVDVideo(), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("ERR:  no titles defined"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dvd/VIDEO_TS"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dvd/AUDIO_TS"));
  }
  {
    CDVDVideoAuthor author;
    author.SetOutputFolder((folder / "many").c_str());
    author.AddTitleSet();
    // One title more than the 99 that a disc can number. The file x.vob is never created, so the
    // count has to be refused before sources are opened.
    for (int i = 0; i < 100; ++i) author.AddTitle("x.vob", 300, 10, PostJumpToTitle, i + 2);
    ::testing::internal::CaptureStderr();
    EXPECT_NE(author.WriteDVDVideo(), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("ERR:  Too many titles (100, 99 allowed)"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "many"));  // refused before anything was written
  }
  {
    CDVDVideoAuthor author;
    // Two names of 150 characters give a path of more than 300, while each stays below the usual
    // limit of 255 for a single name.
    const std::string deep = folder / (std::string(150, 'd') + "/" + std::string(150, 'e'));
    std::filesystem::create_directories(deep);
    author.SetOutputFolder(deep.c_str());
    author.AddTitleSet();
    author.AddTitle((folder / "missing.vob").c_str(), 300, 10, PostNone, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_NE(author.WriteDVDVideo(), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERR:  Error opening " + folder / "missing.vob"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(deep + "/VIDEO_TS"));  // the whole folder name is kept
  }
}

}  // namespace

namespace {

TEST(DvdFiles, TitleSetNumberSkipsExistingIfosWhateverTheirCase) {
  TempFolder folder;
  // Creates VIDEO_TS first, since std::ofstream does not create missing folders.
  MakeDvdFolders(folder.path().string());
  std::ofstream(folder / "VIDEO_TS/vts_01_0.ifo") << "x";
  std::ofstream(folder / "VIDEO_TS/VTS_02_0.IFO") << "x";
  ::testing::internal::CaptureStderr();
  // The lower-case file takes number 1 just as the upper-case one takes 2, so 3 is the first free
  // number. A case-sensitive comparison would pick 1.
  EXPECT_EQ(PickTitleSetNumber(folder.path().string()), 3);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("STAT: Picking VTS 03"), std::string::npos);
  // The result carries the name as it is on disk, not as it was asked for, so it can be opened on
  // a case-sensitive file system. A file that does not exist gives an empty path.
  EXPECT_EQ(FindDvdFile(folder.path() / "VIDEO_TS", "VTS_01_0.IFO").filename(), "vts_01_0.ifo");
  EXPECT_TRUE(FindDvdFile(folder.path() / "VIDEO_TS", "VTS_03_0.IFO").empty());
}

}  // namespace
