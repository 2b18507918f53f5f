/*
 * Authors DVD folders from made-up program streams and checks them from several sides: raw IFO
 * bytes, the disc checker, and the lsdvd and dvdbackup programs. The fixture keeps one output
 * folder for a whole test, so a second run meets what the first one left there, which the tests of
 * later runs, bad IFOs and leftovers depend on. Failing runs are examined for their message and
 * for files left behind. The full-disk tests repeat this on a small mounted file system.
 */
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <future>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/byte_order.h"
#include "authoring/dvd_author.h"
#include "authoring/title_set_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/authoring/test_files.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/program_stream_fixture.h"

namespace fs = std::filesystem;

namespace {

// "command -v" prints nothing for an unknown program, so the name is then not found in the output.
bool HaveProgram(const std::string& name) { return RunCommand("command -v " + name).find(name) != std::string::npos; }

// Program streams of 25 frames/s PAL with 0.48 s VOBUs and AC-3 audio.
std::string MakeInput(const TempFolder& folder, const std::string& name, int vobus) {
  // A VOBU of 0.48 s is 12 pictures at 25 frames/s, so the tests set a title's length through
  // vobus: 40 of them last 19.2 s.
  testps::StreamSpec spec;
  spec.vobus = vobus;
  spec.audioEvery = 4;
  const std::string path = folder / name;
  testps::WriteSectors(path, testps::MakeProgramStream(spec));
  return path;
}

class DvdFolderTest : public ::testing::Test {
 protected:
  // For runs that must succeed. It is apart from RunAuthor because ASSERT needs a void function,
  // while tests of failing runs need the result. The message shows the end of the log, where the
  // error stands.
  void Author(const std::vector<std::pair<std::string, int>>& titles) {
    const int result = RunAuthor(titles);
    ASSERT_EQ(result, 0) << log_.substr(log_.size() > 3000 ? log_.size() - 3000 : 0);
  }

  // Each call uses a new author object, so nothing but the output folder carries over from one run
  // to the next. log_ holds the latest run alone.
  int RunAuthor(const std::vector<std::pair<std::string, int>>& titles) {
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
    return result;
  }

  // Fits only a disc made of one title of 40 VOBUs, because of the fixed length of 19.2 s.
  void ExpectOneTitleDisc() {
    const dvdcheck::CheckResult check = dvdcheck::CheckDvdVideo(dvd_);
    for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(check.titles, 1);
    const std::string listing = RunCommand("lsdvd -x '" + dvd_ + "'");
    EXPECT_NE(listing.find("Title: 01, Length: 00:00:19.200"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Title: 02"), std::string::npos) << listing;
  }

  // The names in a folder that are name in any case.
  static std::vector<std::string> EntriesNamed(const fs::path& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) found.push_back(entry.path().filename());
    return found;
  }

  // The declaration order matters: dvd_ is initialised from folder_. The space in its name is the
  // reason the shell commands quote it.
  TempFolder folder_;
  std::string dvd_ = folder_ / "DVD Movie";
  std::string log_;
};

TEST_F(DvdFolderTest, ThreeTitlesMakeAFolderThatDvdReadersAccept) {
  // 2,500 VOBUs of 0.48 s: 1,200 s, so the first title has three chapters.
  const std::string a = MakeInput(folder_, "a.vob", 2500);
  const std::string b = MakeInput(folder_, "b.vob", 30);
  const std::string c = MakeInput(folder_, "c.vob", 1300);
  // The seconds passed are whole numbers, 14 for a title of 14.4 s. The lengths lsdvd lists
  // further down come from the streams: 2,500, 30 and 1,300 VOBUs make 20:00, 14.4 s and 10:24.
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
  // Every VOBU put in must be met again on the disc, none lost or counted twice.
  EXPECT_EQ(check.vobus, 2500 + 30 + 1300);

  // The video manager: TT_SRPT at sector 1, VTS_ATRT at 2, so the IFO ends
  // at sector 2 and the set at 5; all titles start at sector 6.
  const std::vector<uint8_t> vmg = ReadFile(videoTs / "VIDEO_TS.IFO");
  ASSERT_GE(vmg.size(), 3u * 2048);
  // Sector numbers here are those of the last sector, counted from 0: an IFO ending at sector 2
  // has three sectors, and with its BUP the set takes six, 0 to 5.
  EXPECT_EQ(GetBE32(&vmg[0x1C]), 2u);
  EXPECT_EQ(GetBE32(&vmg[0x0C]), 5u);
  EXPECT_EQ(GetBE32(&vmg[0x80]), 0x4FBu);
  const uint8_t jump[] = {0x30, 0x02, 0, 0, 0, 0x01, 0, 0};
  // The eight bytes start at 0x4F4 and end at 0x4FB, the end address checked above.
  EXPECT_EQ(std::vector<uint8_t>(&vmg[0x4F4], &vmg[0x4FC]), std::vector<uint8_t>(jump, jump + 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vmg[0x40])), "Vantor DVD Author");
  const uint8_t* tt = &vmg[2048];
  EXPECT_EQ(GetBE16(tt), 3u);
  // Chapters are 300 s long, but the remainder stays with the last one: 1,200 s make three
  // chapters and not four, 624 s make two and not three.
  const int chapters[] = {3, 1, 2};
  for (int t = 0; t < 3; ++t) {
    // Entries of 12 bytes follow an 8-byte header, so the second title's entry starts at byte 20
    // of the table.
    const uint8_t* e = tt + 8 + 12 * t;
    EXPECT_EQ(e[0], 0x3C);
    EXPECT_EQ(GetBE16(e + 2), static_cast<unsigned>(chapters[t])) << t;
    EXPECT_EQ(e[6], 1);
    // The title's number within its set; with a single set it equals the number on the disc.
    EXPECT_EQ(e[7], t + 1);
    EXPECT_EQ(GetBE32(e + 8), 6u);
  }

  // A missing program fails the test here by name; otherwise its empty output would look like a
  // bad disc.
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
  // This run adds two titles to the one already in the folder. The source used before may be used
  // again: its 40 VOBUs are then on the disc twice, which gives 140 in all.
  Author({{b, 28}, {a, 19}});
  EXPECT_NE(log_.find("STAT: Picking VTS 02"), std::string::npos);
  const dvdcheck::CheckResult check = dvdcheck::CheckDvdVideo(dvd_);
  for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(check.titles, 3);
  EXPECT_EQ(check.vobus, 40 + 60 + 40);
}

// A title-set IFO in the output folder that is not what it claims ends the
// run with an "ERR:" that names it; nothing of the run is left behind and
// the video manager of the earlier run stays as it was.
TEST_F(DvdFolderTest, AnUnusableTitleSetIfoInTheFolderEndsTheRun) {
  const std::string a = MakeInput(folder_, "a.vob", 40);
  Author({{a, 19}});
  const fs::path videoTs = fs::path(dvd_) / "VIDEO_TS";
  const fs::path ifo = videoTs / "VTS_01_0.IFO";
  const std::vector<uint8_t> good = ReadFile(ifo), manager = ReadFile(videoTs / "VIDEO_TS.IFO");
  // Guards the patches below, which overwrite bytes in place up to offset 2,056 and must stay
  // inside the file.
  ASSERT_GE(good.size(), 3u * 2048);
  // Works on a copy of the good IFO, so each case has one defect and the defects do not add up.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> ifoBytes = good;
    std::copy(bytes.begin(), bytes.end(), ifoBytes.begin() + static_cast<long>(at));
    return ifoBytes;
  };
  std::vector<uint8_t> garbage(4096);
  // A fixed pattern instead of random bytes, so that a failure repeats: it begins 7, 138, 13.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Numbers in an IFO are big-endian, so 01 00 at the start of the second sector reads as 256
  // titles. The three pointer cases keep the file's size and make a single value point beyond it;
  // cutting at 3,000 bytes ends the file inside its second sector.
  const Case cases[] = {
      {"garbage", garbage},
      {"a video manager's IFO", patched(0, {'D', 'V', 'D', 'V', 'I', 'D', 'E', 'O', '-', 'V', 'M', 'G'})},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 3000)},
      {"256 titles", patched(2048, {0x01, 0x00})},
      {"no titles", patched(2048, {0x00, 0x00})},
      {"table pointer past the file", patched(0xC8, {0x00, 0x01, 0x00, 0x00})},
      {"end address past the file", patched(2048 + 4, {0x7F, 0xFF, 0xFF, 0xFF})},
      {"last IFO sector past the file", patched(0x1C, {0x00, 0x00, 0x10, 0x00})},
  };
  const std::string b = MakeInput(folder_, "b.vob", 60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(ifo, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    EXPECT_EQ(RunAuthor({{b, 28}}), 1);
    EXPECT_NE(log_.find("ERR:  " + ifo.string()), std::string::npos) << log_.substr(log_.size() - 500);
    // Set 02 is the one this run would have made, so none of its names may exist, nor the partial
    // file.
    for (const char* name : {"VTS_02_0.IFO", "VTS_02_0.BUP", "VTS_02_1.VOB", "VTS_02_0.IFO.partial"})
      EXPECT_FALSE(fs::exists(videoTs / name)) << name;
    EXPECT_EQ(ReadFile(videoTs / "VIDEO_TS.IFO"), manager);
  }
}

// Entries an older tool left in another case are replaced: afterwards each
// DVD name is there once, in upper case, whichever folders existed.
TEST_F(DvdFolderTest, LeftoversInAnotherCaseAreReplaced) {
  const std::string a = MakeInput(folder_, "a.vob", 40);
  // No title-set IFO is among the stale files, and the run is expected to make set 01.
  const std::vector<std::string> staleFiles = {"video_ts.ifo", "Video_TS.bup", "vts_01_0.bup", "vts_01_1.vob"};
  // The second round has both spellings side by side, which needs a file system that tells upper
  // from lower case.
  for (const bool upperToo : {false, true}) {
    SCOPED_TRACE(upperToo ? "beside an upper-case VIDEO_TS" : "alone");
    // Without this the second round would find the disc of the first and add a title set to it.
    fs::remove_all(dvd_);
    fs::create_directories(fs::path(dvd_) / "video_ts");
    fs::create_directories(fs::path(dvd_) / "audio_ts");
    if (upperToo) fs::create_directories(fs::path(dvd_) / "VIDEO_TS");
    for (const std::string& name : staleFiles) std::ofstream(fs::path(dvd_) / "video_ts" / name) << "stale";
    Author({{a, 19}});
    for (const char* name : {"VIDEO_TS", "AUDIO_TS"})
      EXPECT_EQ(EntriesNamed(dvd_, name), std::vector<std::string>{name});
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
      EXPECT_EQ(EntriesNamed(fs::path(dvd_) / "VIDEO_TS", name), std::vector<std::string>{name});
    ExpectOneTitleDisc();
  }
}

// A FIFO would block the run until some writer came; it is refused at once.
TEST_F(DvdFolderTest, AFifoInputIsRefusedAtOnce) {
  const std::string fifo = folder_ / "pipe.vob";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Run on another thread so that a blocked run can be noticed after 20 s instead of hanging the
  // whole test program.
  auto run = std::async(std::launch::async, [&] { return RunAuthor({{fifo, 19}}); });
  if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the run waits on the FIFO";
    // Opening the write end releases a reader waiting in open, and closing it gives end of file.
    // Otherwise get() below would wait forever.
    std::ofstream unblock(fifo);
  }
  // get() must come before log_ is read, since the other thread writes it.
  EXPECT_EQ(run.get(), 1);
  EXPECT_NE(log_.find("ERR:  Error opening " + fifo + ": not a regular file"), std::string::npos) << log_;
}

// A disk that fills up during a run: the run fails and removes what it made,
// so that a rerun once there is room gives a disc readers accept. The run is
// made to fail in the title VOB, in the title-set IFO, in its BUP and in the
// video manager's IFO.
class FullDiskTest : public DvdFolderTest {
 protected:
  // Mounting needs root. When it is not possible the test is skipped and mounted_ stays false, so
  // TearDown leaves the folder alone.
  void SetUp() override {
    fs::create_directories(mount_);
    if (geteuid() != 0 || std::system(("mount -t tmpfs -o size=8m tmpfs '" + mount_ + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here";
    mounted_ = true;
  }
  // TearDown runs before the members are destroyed, so the mount is gone by the time folder_
  // removes its tree.
  void TearDown() override {
    if (mounted_) std::system(("umount '" + mount_ + "'").c_str());
  }
  // Fills the file system until only free bytes are left.
  void LeaveFree(uint64_t free) {
    struct statvfs facts {};
    ASSERT_EQ(statvfs(mount_.c_str(), &facts), 0);
    const uint64_t available = uint64_t(facts.f_bavail) * facts.f_frsize;
    // Also keeps the unsigned subtraction below from wrapping around.
    ASSERT_GT(available, free);
    std::ofstream filler(filler_, std::ios::binary | std::ios::trunc);
    const std::vector<char> zeros(available - free);
    filler.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    // Buffered data may not have reached the file system yet; a failed write would show at the
    // flush.
    ASSERT_TRUE(filler.flush());
  }

  // filler_ is built from mount_, and mount_ from the base class's folder_, so this order has to
  // stay.
  std::string mount_ = folder_ / "small";
  std::string filler_ = mount_ + "/filler";
  bool mounted_ = false;
};

// Rounds up to whole 4,096-byte pages, the unit in which tmpfs hands out space: 4,097 bytes take
// 8,192, and 4,096 stay 4,096.
uint64_t Pages(uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST_F(FullDiskTest, ARerunAfterAFailedRunGivesAGoodDisc) {
  const std::string a = MakeInput(folder_, "a.vob", 40);
  Author({{a, 19}});  // outside the small disk: the sizes each file takes
  // Taken before dvd_ is changed to the small disk, so the sizes are those of the reference run.
  const fs::path made = fs::path(dvd_) / "VIDEO_TS";
  const uint64_t vob = Pages(fs::file_size(made / "VTS_01_1.VOB")), ifo = Pages(fs::file_size(made / "VTS_01_0.IFO"));
  struct Case {
    const char* failsIn;
    uint64_t free;
  };
  // Each amount holds the files written before the chosen one, plus a single page. An IFO has at
  // least three sectors, 6,144 bytes, so it takes two pages or more and cannot fit into the one
  // that is left.
  const Case cases[] = {{"the title VOB", vob / 2}, {"the title-set IFO", vob + 4096},
                        {"its BUP", vob + ifo + 4096}, {"the video manager's IFO", vob + 2 * ifo + 4096}};
  dvd_ = mount_ + "/DVD Movie";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failsIn);
    // The last round's disc must go before the free space is measured and filled.
    fs::remove_all(dvd_);
    LeaveFree(c.free);
    EXPECT_EQ(RunAuthor({{a, 19}}), 1);
    EXPECT_NE(log_.find("ERR:  Error writing data: No space left on device"), std::string::npos) << log_.substr(log_.size() - 500);
    // Empty folders may stay after a failed run, but no file may.
    for (const auto& entry : fs::recursive_directory_iterator(dvd_))
      EXPECT_TRUE(entry.is_directory()) << entry.path() << " is left";
    // Makes room for the rerun, which must give one title: anything left of the failed run could
    // show up as a further title set.
    fs::remove(filler_);
    Author({{a, 19}});
    ExpectOneTitleDisc();
  }
}

// With a count of 0 there is nothing to list; with a count of 1 and an empty folder, the message
// names the first IFO it could not open. Each capture is read after the throw has been caught, so
// it is closed in either case.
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
