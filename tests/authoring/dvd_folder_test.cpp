#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/byte_order.h"
#include "authoring/dvd_author.h"
#include "authoring/title_set_writer.h"
#include "tests/authoring/temp_folder.h"
#include "tests/authoring/test_files.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/program_stream_fixture.h"

namespace fs = std::filesystem;

namespace {

bool HaveProgram(const std::string& name) { return RunCommand("command -v " + name).find(name) != std::string::npos; }

// Program streams of 25 frames/s PAL with 0.48 s VOBUs and AC-3 audio.
std::string MakeInput(const TempFolder& folder, const std::string& name, int vobus) {
  testps::StreamSpec spec;
  spec.vobus = vobus;
  spec.audioEvery = 4;
  const std::string path = folder / name;
  testps::WriteSectors(path, testps::MakeProgramStream(spec));
  return path;
}

class DvdFolderTest : public ::testing::Test {
 protected:
  void Author(const std::vector<std::pair<std::string, int>>& titles) {
    CDVDVideoAuthor author;
    author.SetOutputFolder(dvd_.c_str());
    author.AddTitleSet();
    for (size_t i = 0; i < titles.size(); ++i) {
      const bool last = i + 1 == titles.size();
      author.AddTitle(titles[i].first.c_str(), 300, titles[i].second, last ? PostNone : PostJumpToTitle,
                      last ? 0 : static_cast<int>(i + 2));
    }
    ::testing::internal::CaptureStderr();
    const int result = author.WriteDVDVideo();
    log_ = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << log_.substr(log_.size() > 3000 ? log_.size() - 3000 : 0);
  }

  TempFolder folder_;
  std::string dvd_ = folder_ / "DVD Movie";
  std::string log_;
};

TEST_F(DvdFolderTest, ThreeTitlesMakeAFolderThatDvdReadersAccept) {
  // 2,500 VOBUs of 0.48 s: 1,200 s, so the first title has three chapters.
  const std::string a = MakeInput(folder_, "a.vob", 2500);
  const std::string b = MakeInput(folder_, "b.vob", 30);
  const std::string c = MakeInput(folder_, "c.vob", 1300);
  Author({{a, 1200}, {b, 14}, {c, 624}});
  const fs::path videoTs = fs::path(dvd_) / "VIDEO_TS";
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
    EXPECT_TRUE(fs::exists(videoTs / name)) << name;
  EXPECT_TRUE(fs::is_directory(fs::path(dvd_) / "AUDIO_TS"));
  EXPECT_EQ(ReadFile(videoTs / "VIDEO_TS.IFO"), ReadFile(videoTs / "VIDEO_TS.BUP"));
  EXPECT_EQ(ReadFile(videoTs / "VTS_01_0.IFO"), ReadFile(videoTs / "VTS_01_0.BUP"));

  const dvdcheck::CheckResult check = dvdcheck::CheckDvdVideo(dvd_);
  for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(check.titles, 3);
  EXPECT_EQ(check.vobus, 2500 + 30 + 1300);

  // The video manager: TT_SRPT at sector 1, VTS_ATRT at 2, so the IFO ends
  // at sector 2 and the set at 5; all titles start at sector 6.
  const std::vector<uint8_t> vmg = ReadFile(videoTs / "VIDEO_TS.IFO");
  ASSERT_GE(vmg.size(), 3u * 2048);
  EXPECT_EQ(GetBE32(&vmg[0x1C]), 2u);
  EXPECT_EQ(GetBE32(&vmg[0x0C]), 5u);
  EXPECT_EQ(GetBE32(&vmg[0x80]), 0x4FBu);
  const uint8_t jump[] = {0x30, 0x02, 0, 0, 0, 0x01, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(&vmg[0x4F4], &vmg[0x4FC]), std::vector<uint8_t>(jump, jump + 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vmg[0x40])), "Vantor DVD Author");
  const uint8_t* tt = &vmg[2048];
  EXPECT_EQ(GetBE16(tt), 3u);
  const int chapters[] = {3, 1, 2};
  for (int t = 0; t < 3; ++t) {
    const uint8_t* e = tt + 8 + 12 * t;
    EXPECT_EQ(e[0], 0x3C);
    EXPECT_EQ(GetBE16(e + 2), static_cast<unsigned>(chapters[t])) << t;
    EXPECT_EQ(e[6], 1);
    EXPECT_EQ(e[7], t + 1);
    EXPECT_EQ(GetBE32(e + 8), 6u);
  }

  for (const char* program : {"lsdvd", "dvdbackup"})
    ASSERT_TRUE(HaveProgram(program)) << program << " is missing (deps/test-authoring.txt)";
  const std::string listing = RunCommand("lsdvd -x '" + dvd_ + "'");
  for (const char* line : {"Title: 01, Length: 00:20:00.000 Chapters: 03, Cells: 03, Audio streams: 01",
                           "Title: 02, Length: 00:00:14.400 Chapters: 01", "Title: 03, Length: 00:10:24.000 Chapters: 02",
                           "Format: PAL, Aspect ratio: 16/9, Width: 720, Height: 576",
                           "Format: ac3, Frequency: 48000, Quantization: drc, Channels: 2",
                           "Chapter: 02, Length: 00:05:00.000, Start Cell: 02"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;

  // dvdbackup copies every file through libdvdread; each copy is identical.
  const std::string copy = folder_ / "copy";
  RunCommand("dvdbackup -M -n COPY -i '" + dvd_ + "' -o '" + copy + "'");
  for (const auto& entry : fs::directory_iterator(videoTs)) {
    const fs::path copied = fs::path(copy) / "COPY/VIDEO_TS" / entry.path().filename();
    ASSERT_TRUE(fs::exists(copied)) << copied;
    EXPECT_TRUE(SameContents(copied, entry.path())) << entry.path().filename();
  }
}

TEST_F(DvdFolderTest, ALaterRunAddsATitleSetAndTheManagerListsThemAll) {
  const std::string a = MakeInput(folder_, "a.vob", 40);
  Author({{a, 19}});
  const std::string b = MakeInput(folder_, "b.vob", 60);
  Author({{b, 28}, {a, 19}});
  EXPECT_NE(log_.find("STAT: Picking VTS 02"), std::string::npos);
  const dvdcheck::CheckResult check = dvdcheck::CheckDvdVideo(dvd_);
  for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(check.titles, 3);
  EXPECT_EQ(check.vobus, 40 + 60 + 40);
}

TEST(VideoManager, NeedsTheIfoOfEveryTitleSet) {
  TempFolder folder;
  MenuSet menus;
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(WriteVideoManager(nullptr, menus, folder.path().string(), 0, {}));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ERR:  No .IFO files to process"), std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_ANY_THROW(WriteVideoManager(nullptr, menus, folder.path().string(), 1, {}));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ERR:  cannot open " + folder / "VIDEO_TS/VTS_01_0.IFO"),
            std::string::npos);
}

}  // namespace
