/*
 * Tests reading and writing settings in INI files through the profile calls, using real files in a
 * temporary folder. The fixture gives each test a folder of its own, and the tests put raw bytes
 * into Settings.ini, make the calls and compare the bytes again, so changes to line ends, padding
 * or order show up. The failure cases put an immutable file or something other than a plain file
 * at that path, then check that it survives and that nothing extra is left beside it.
 */
#include "platform/sys/ini_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/odd_files.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, which keeps the tests of one run apart.
    folder_ = fs::temp_directory_path() /
              ("ini-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    file_ = folder_ / "Settings.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // next call reads them.
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string Read() {
    std::stringstream s;
    // A missing or empty file adds nothing to the stream, and Read() then returns an empty string.
    s << std::ifstream(file_, std::ios::binary).rdbuf();
    return s.str();
  }

  fs::path folder_;
  fs::path file_;
};

// What the Windows build left behind: CRLF lines, mixed case, padding.
constexpr const char* kWindowsSettings =
    "[TV Mode]\r\n"
    "TV Mode=PAL\r\n"
    "\r\n"
    "[asp]\r\n"
    "keep aspect = 1 \r\n"
    "[Aspect Ratio]\r\n"
    "Aspect Ratio=0\r\n"
    "[Temp Folder]\r\n"
    "Temp Folder=  C:\\VantorPlyvex\\  \r\n"
    "[Burn disc]\r\n"
    "Burn disc=12abc\r\n"
    "[Empty]\r\n"
    "Empty=\r\n";

TEST_F(IniFileTest, ReadsSettingsWrittenOnWindows) {
  Write(kWindowsSettings);
  EXPECT_EQ(GetPrivateProfileString("TV MODE", "tv mode", "NTSC", file_), "PAL");
  // Section and key match in any case, and the spaces around "keep aspect" and "1" are dropped.
  EXPECT_EQ(GetPrivateProfileInt("ASP", "KEEP ASPECT", 0, file_), 1);
  EXPECT_EQ(GetPrivateProfileInt("Aspect Ratio", "Aspect Ratio", 1, file_), 0);
  EXPECT_EQ(GetPrivateProfileString("Temp Folder", "Temp Folder", "", file_), "C:\\VantorPlyvex\\");
  // A number is read up to the first character that is not a digit, so "12abc" gives 12.
  EXPECT_EQ(GetPrivateProfileInt("Burn disc", "Burn disc", 0, file_), 12);
  // An empty value counts as absent when read as a number, giving the default 7, but as present
  // when read as a string, giving "" and not "x".
  EXPECT_EQ(GetPrivateProfileInt("Empty", "Empty", 7, file_), 7);
  EXPECT_EQ(GetPrivateProfileString("Empty", "Empty", "x", file_), "");
  EXPECT_EQ(GetPrivateProfileString("Missing", "Missing", "dflt", file_), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("TV Mode", "TV Mode", 5, file_), 0);  // no leading digits
}

TEST_F(IniFileTest, AByteOrderMarkIsSkippedAndKept) {
  // If the three mark bytes were taken as text, the first line would not start with a bracket and
  // its section would not be found.
  Write("\xEF\xBB\xBF[TV Mode]\r\nTV Mode=PAL\r\n");
  EXPECT_EQ(GetPrivateProfileString("TV Mode", "TV Mode", "NTSC", file_), "PAL");
  ASSERT_TRUE(WritePrivateProfileString("TV Mode", "TV Mode", "NTSC", file_));
  // The old line is replaced in place: a section missed because of the mark would show up here as
  // a second one at the end.
  EXPECT_EQ(Read(), "\xEF\xBB\xBF[TV Mode]\r\nTV Mode=NTSC\r\n");
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(GetPrivateProfileString("A", "B", "dflt", file_), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("A", "B", -3, file_), -3);
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherLine) {
  Write("; settings\r\n[TV Mode]\r\nTV Mode=PAL\r\n\r\n[ASP]\r\nKEEP ASPECT=1\r\nother=x\r\n");
  ASSERT_TRUE(WritePrivateProfileString("asp", "keep aspect", "0", file_));
  ASSERT_TRUE(WritePrivateProfileString("ASP", "new key", "v", file_));
  ASSERT_TRUE(WritePrivateProfileString("Shutdown Computer", "Shutdown Computer", "1", file_));
  // Three rules show here: a replaced line takes the caller's spelling of the key, a new key goes
  // after the last line of its section, and a new section goes to the end after a blank line.
  // Added lines take the file's CRLF ends.
  EXPECT_EQ(Read(),
            "; settings\r\n[TV Mode]\r\nTV Mode=PAL\r\n\r\n[ASP]\r\nkeep aspect=0\r\nother=x\r\n"
            "new key=v\r\n\r\n[Shutdown Computer]\r\nShutdown Computer=1\r\n");
  EXPECT_EQ(GetPrivateProfileInt("Shutdown Computer", "Shutdown Computer", 0, file_), 1);
}

TEST_F(IniFileTest, WriteCreatesTheFile) {
  ASSERT_TRUE(WritePrivateProfileString("TV Mode", "TV Mode", "NTSC", file_));
  // With no existing line ends to follow, a new file gets plain LF.
  EXPECT_EQ(Read(), "[TV Mode]\nTV Mode=NTSC\n");
  // Missing folders are not created, so the write fails.
  EXPECT_FALSE(WritePrivateProfileString("A", "B", "C", folder_ / "no-such-folder" / "x.ini"));
}

// Sets or clears the file's immutable flag; false where the file system or
// the user cannot.
bool SetImmutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The file's other flags are carried over, since setting replaces the whole set.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  // Flags are written only if they could be read; otherwise the value would be made up from zero.
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(IniFileTest, AFileThatCannotBeReplacedIsAFailedWrite) {
  Write("[TV Mode]\nTV Mode=PAL\n");
  if (!SetImmutable(file_, true)) GTEST_SKIP() << "this file system or user cannot make a file immutable";
  const bool written = WritePrivateProfileString("TV Mode", "TV Mode", "NTSC", file_);
  // Cleared before any check, because an immutable file would also keep TearDown from removing the
  // folder.
  SetImmutable(file_, false);
  EXPECT_FALSE(written);
  EXPECT_EQ(Read(), "[TV Mode]\nTV Mode=PAL\n");
  // Settings.ini being the only name shows that the failed write left no temporary file behind.
  EXPECT_THAT(NamesIn(folder_), ::testing::ElementsAre("Settings.ini"));
}

TEST_F(IniFileTest, SomethingElseInTheFilesPlaceIsNeitherReadNorReplaced) {
  for (const OddFile& kind : OddFiles()) {
    SCOPED_TRACE(kind.name);
    MakeOddFile(kind, file_);
    // Reading gives the caller's defaults, just as for a file that is not there.
    EXPECT_EQ(GetPrivateProfileString("TV Mode", "TV Mode", "NTSC", file_), "NTSC");
    EXPECT_EQ(GetPrivateProfileInt("ASP", "KEEP ASPECT", 7, file_), 7);
    EXPECT_FALSE(WritePrivateProfileString("TV Mode", "TV Mode", "PAL", file_));
    // The object must still be of its own kind, so a refused write has not swapped a regular file
    // into its place.
    EXPECT_EQ(fs::status(file_).type(), kind.type);
    EXPECT_THAT(NamesIn(folder_), ::testing::ElementsAre("Settings.ini"));
  }
}

}  // namespace
