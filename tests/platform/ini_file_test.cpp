#include "platform/sys/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("ini-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    file_ = folder_ / "Settings.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string Read() {
    std::stringstream s;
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
  EXPECT_EQ(GetPrivateProfileInt("ASP", "KEEP ASPECT", 0, file_), 1);
  EXPECT_EQ(GetPrivateProfileInt("Aspect Ratio", "Aspect Ratio", 1, file_), 0);
  EXPECT_EQ(GetPrivateProfileString("Temp Folder", "Temp Folder", "", file_), "C:\\VantorPlyvex\\");
  EXPECT_EQ(GetPrivateProfileInt("Burn disc", "Burn disc", 0, file_), 12);
  EXPECT_EQ(GetPrivateProfileInt("Empty", "Empty", 7, file_), 7);
  EXPECT_EQ(GetPrivateProfileString("Empty", "Empty", "x", file_), "");
  EXPECT_EQ(GetPrivateProfileString("Missing", "Missing", "dflt", file_), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("TV Mode", "TV Mode", 5, file_), 0);  // no leading digits
}

TEST_F(IniFileTest, AByteOrderMarkIsSkippedAndKept) {
  Write("\xEF\xBB\xBF[TV Mode]\r\nTV Mode=PAL\r\n");
  EXPECT_EQ(GetPrivateProfileString("TV Mode", "TV Mode", "NTSC", file_), "PAL");
  ASSERT_TRUE(WritePrivateProfileString("TV Mode", "TV Mode", "NTSC", file_));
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
  EXPECT_EQ(Read(),
            "; settings\r\n[TV Mode]\r\nTV Mode=PAL\r\n\r\n[ASP]\r\nkeep aspect=0\r\nother=x\r\n"
            "new key=v\r\n\r\n[Shutdown Computer]\r\nShutdown Computer=1\r\n");
  EXPECT_EQ(GetPrivateProfileInt("Shutdown Computer", "Shutdown Computer", 0, file_), 1);
}

TEST_F(IniFileTest, WriteCreatesTheFile) {
  ASSERT_TRUE(WritePrivateProfileString("TV Mode", "TV Mode", "NTSC", file_));
  EXPECT_EQ(Read(), "[TV Mode]\nTV Mode=NTSC\n");
  EXPECT_FALSE(WritePrivateProfileString("A", "B", "C", folder_ / "no-such-folder" / "x.ini"));
}

}  // namespace
