// Settings.ini read into the main window's members and written back.
#include <gtest/gtest.h>

#include <fstream>

#include "app/main_dlg.h"
#include "app/settings.h"
#include "burning/recorders.h"
#include "platform/sys/ini_file.h"
#include "tests/app/run_fixture.h"

namespace fs = std::filesystem;

namespace {

// Members are filled by position, in Read and in the tables of the tests, so a member added or
// moved has to change there too. The defaulted comparison takes in every member, which lets one
// EXPECT_EQ cover them all.
struct Settings {
  int tvMode, aspect;
  bool letterbox;
  int burn, deleteTemp, shutdown;
  std::string folder;
  bool operator==(const Settings&) const = default;
};

// gtest finds this operator by argument lookup and prints both sides of a failed EXPECT_EQ with
// it.
std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << s.tvMode << " " << s.aspect << " " << s.letterbox << " " << s.burn << " " << s.deleteTemp << " "
             << s.shutdown << " '" << s.folder << "'";
}

Settings Read(const CMainDlg& dlg) {
  return {dlg.m_nTVMode, dlg.m_nAspectRatio, dlg.m_bLetterbox, dlg.m_nBurnDisc, dlg.m_nDeleteTempFiles,
          dlg.m_nShutdown, dlg.m_strTempFolder};
}

// The settings file and RecorderCount outlast a single test, so TearDown puts both back.
// fs::remove returns false for a file that is not there and does not throw.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove(SettingsFile()); }
  void TearDown() override {
    fs::remove(SettingsFile());
    RecorderCount = 0;
  }
};

// An absent or empty key gives the default, while text without a number gives 0: an empty Aspect
// Ratio reads 1, "wide" reads 0. Burning and deleting exclude each other: with both keys at 1, one
// writer gives burn 1 and delete 0, no writer gives burn 0 and delete 1.
TEST_F(SettingsTest, ReadsEachKeyWithItsDefault) {
  const std::string home = DefaultTempFolder();
  const struct {
    const char* name;
    const char* file;  // Settings.ini, nullptr for none
    int writers;
    Settings expected;
  } cases[] = {
      {"no file", nullptr, 1, {2, 1, false, 0, 0, 0, home}},
      {"lower-case pal", "[TV Mode]\nTV Mode=pal\n", 1, {2, 1, false, 0, 0, 0, home}},
      {"PAL, 4:3, letterbox", "[TV Mode]\nTV Mode=PAL\n[Aspect Ratio]\nAspect Ratio=0\n[ASP]\nKEEP ASPECT=1\n", 1,
       {1, 0, true, 0, 0, 0, home}},
      {"empty values", "[Aspect Ratio]\nAspect Ratio=\n[Temp Folder]\nTemp Folder=\n", 1, {2, 1, false, 0, 0, 0, home}},
      {"no number", "[Aspect Ratio]\nAspect Ratio=wide\n[Shutdown Computer]\nShutdown Computer=1\n", 1,
       {2, 0, false, 0, 0, 1, home}},
      {"folder of another system", "[Temp Folder]\nTemp Folder=C:\\VantorPlyvex\\\n", 1, {2, 1, false, 0, 0, 0, home}},
      {"backslashes", "[Temp Folder]\nTemp Folder=videos\\dvd\\\n", 1, {2, 1, false, 0, 0, 0, home}},
      {"own folder", "[Temp Folder]\nTemp Folder=/srv/videos/\n", 1, {2, 1, false, 0, 0, 0, "/srv/videos/"}},
      {"relative folder", "[Temp Folder]\nTemp Folder=videos/\n", 1, {2, 1, false, 0, 0, 0, "videos/"}},
      {"burn with a writer", "[Burn disc]\nBurn disc=1\n[Delete Temp Files]\nDelete Temp Files=1\n", 1,
       {2, 1, false, 1, 0, 0, home}},
      {"burn without a writer", "[Burn disc]\nBurn disc=1\n[Delete Temp Files]\nDelete Temp Files=1\n", 0,
       {2, 1, false, 0, 1, 0, home}},
  };
  for (const auto& c : cases) {
    fs::remove(SettingsFile());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // LoadSettings reads it.
    if (c.file) std::ofstream(SettingsFile()) << c.file;
    RecorderCount = c.writers;
    CMainDlg dlg;
    dlg.LoadSettings();
    EXPECT_EQ(Read(dlg), c.expected) << c.name;
  }
}

TEST_F(SettingsTest, WrittenSettingsReadBackAlike) {
  RecorderCount = 1;
  // Apart from deleteTemp, each value differs from what a missing file gives, so a key that was
  // not written shows up. deleteTemp stays 0 because burn 1 with a writer reads back with it
  // cleared.
  const Settings stored{1, 0, true, 1, 0, 1, "/srv/videos/"};
  {
    CMainDlg dlg;
    dlg.m_nTVMode = stored.tvMode;
    dlg.m_nAspectRatio = stored.aspect;
    dlg.m_bLetterbox = stored.letterbox;
    dlg.m_nBurnDisc = stored.burn;
    dlg.m_nDeleteTempFiles = stored.deleteTemp;
    dlg.m_nShutdown = stored.shutdown;
    dlg.m_strTempFolder = stored.folder;
    dlg.SaveSettings();
  }
  // The raw text is checked as well, since a writer and a reader with the same mistake would still
  // agree with each other.
  EXPECT_EQ(GetPrivateProfileString("TV Mode", "TV Mode", "", SettingsFile()), "PAL");
  EXPECT_EQ(GetPrivateProfileString("ASP", "KEEP ASPECT", "", SettingsFile()), "1");
  CMainDlg dlg;
  dlg.LoadSettings();
  EXPECT_EQ(Read(dlg), stored);
}

TEST_F(SettingsTest, TheFolderTypedIsKeptWhenTheWindowCloses) {
  {
    // The window has to be gone before the file is read. The typed folder wins over the one set in
    // the member, and it gains the closing slash.
    apptest::RunWindow window;
    window.dlg().m_strTempFolder = "/srv/picked/";
    window.SetWorkingFolder("/srv/typed videos");
  }
  EXPECT_EQ(GetPrivateProfileString("Temp Folder", "Temp Folder", "", SettingsFile()), "/srv/typed videos/");
  CMainDlg dlg;
  dlg.LoadSettings();
  EXPECT_EQ(dlg.m_strTempFolder, "/srv/typed videos/");
}

}  // namespace
