// Working folders as users' machines have them: ones that cannot be looked
// into give their names at once and are refused at Start with a message;
// odd but good names make a disc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/convert_job.h"
#include "app/main_dlg.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/run_fixture.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/test_responder.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Root passes every permission check; without these two capabilities the
// calling thread meets a folder's mode bits as any user does.
class PermissionChecksOn {
 public:
  // Only the effective set is reduced. The permitted set keeps both capabilities, which is what
  // allows the destructor to raise them again. Both have numbers below 32, so their bits are in
  // the first of the two structs.
  PermissionChecksOn() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &header_, reduced);
  }
  ~PermissionChecksOn() { syscall(SYS_capset, &header_, saved_); }
  // A copy would put the saved capabilities back when it was destroyed, while the original was
  // still meant to hold them off.
  PermissionChecksOn(const PermissionChecksOn&) = delete;
  PermissionChecksOn& operator=(const PermissionChecksOn&) = delete;

 private:
  // Version 3 of the interface passes 64 capability bits as two 32-bit structs, hence the arrays
  // of two; pid 0 means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

// make prepares the surroundings under base and returns the folder text. A usable folder itself
// does not exist yet when make returns.
struct FolderCase {
  const char* name;
  std::string (*make)(const fs::path& base);  // the folder as typed, ending in '/'
  bool usable;
};

// The closing slash lets callers append a file name directly.
std::string Inside(const fs::path& folder) { return folder.string() + "/"; }

// The first three cannot be reached, each for another reason: permissions, a link loop and length.
// The last three must come through unchanged, including the % sequences, which would be altered if
// the text were ever used as a format string.
const FolderCase kFolders[] = {
    {"inside a folder the user cannot enter",
     [](const fs::path& base) {
       // Both levels are made first, because an ordinary user could not create "work" once
       // "locked" has no permissions.
       fs::create_directories(base / "locked" / "work");
       fs::permissions(base / "locked", fs::perms::none);
       return Inside(base / "locked" / "work");
     },
     false},
    {"a loop of symbolic links",
     [](const fs::path& base) {
       // The relative target is resolved beside the link, so the link points to itself and a
       // lookup through it fails.
       fs::create_symlink("loop", base / "loop");
       return Inside(base / "loop" / "work");
     },
     false},
    {"a 4,300-character path",
     [](const fs::path& base) {
       // Each round adds a slash and at most 200 letters, below the 255-byte limit for one name.
       // The last piece is cut so that the text stops at 4,299 characters; the slash added on
       // return makes 4,300, beyond Linux's path limit of 4,096 bytes.
       std::string folder = base.string();
       while (folder.size() + 1 < 4300) folder += "/" + std::string(std::min<size_t>(200, 4300 - folder.size() - 2), 'd');
       return folder + "/";
     },
     false},
    {"with spaces", [](const fs::path& base) { return Inside(base / "my work folder"); }, true},
    {"with %", [](const fs::path& base) { return Inside(base / "100% %d %s %n"); }, true},
    {"non-ASCII", [](const fs::path& base) { return Inside(base / "Vidéos Überspielt 日本"); }, true},
};

// Lets the test's clean-up into the folder it locked.
void Unlock(const fs::path& base) {
  // Most cases have no "locked" folder; the error_code overload keeps that from throwing.
  std::error_code error;
  fs::permissions(base / "locked", fs::perms::owner_all, error);
}

// Both jobs share a base name, so the second must avoid the first one's name although no such file
// exists yet. In a usable folder clip.ac3 takes "clip" for all of a job's files, giving clip_2 and
// clip_3; elsewhere the names are clip and clip_2.
TEST(WorkingFolder, NamingFinishesForEveryFolder) {
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(c.name);
    const fs::path base = apptest::FreshFolder(c.name);
    const std::string folder = c.make(base);
    // A file of the first name is passed over where the folder can be looked into.
    if (c.usable) {
      fs::create_directories(folder);
      std::ofstream(folder + "clip.ac3") << "the user's own";
    }
    std::vector<ConvertJob> jobs(2);
    for (ConvertJob& job : jobs) job.strBaseName = "clip";
    {
      // The guard spans just the call under test, so that the set-up before it and Unlock after it
      // run with full rights.
      PermissionChecksOn checks;
      AssignIntermediateNames(jobs, folder);
    }
    Unlock(base);
    EXPECT_EQ(jobs[0].strM2vFile, folder + (c.usable ? "clip_2.m2v" : "clip.m2v"));
    EXPECT_EQ(jobs[1].strVobFile, folder + (c.usable ? "clip_3.vob" : "clip_2.vob"));
  }
}

TEST(WorkingFolder, FilesAreAddedAndStartGivesTheFolderMessageOrADisc) {
  const fs::path sources = apptest::FreshFolder("sources");
  const std::string clip = (sources / "clip.wmv").string();
  apptest::MakeSource(clip, 1, true);
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(c.name);
    const fs::path base = apptest::FreshFolder(c.name);
    const std::string folder = c.make(base);
    apptest::RunWindow window;
    CMainDlg& dlg = window.dlg();
    // Mode 1 is PAL, as in the settings file.
    dlg.m_nTVMode = 1;
    TestResponder responder;
    {
      PermissionChecksOn checks;
      dlg.m_strTempFolder = folder;
      apptest::AddFiles(dlg, responder, {clip});
      // An unusable folder does not keep a file from being added; the refusal comes at Start.
      EXPECT_EQ(dlg.m_VideoItems.size(), 1u);
      window.SetWorkingFolder(folder);
      dlg.OnBtnStartconvert();
    }
    Unlock(base);
    if (!c.usable) {
      // ElementsAre with one element also demands that no second message follows, and the folder
      // must appear in it exactly as typed.
      EXPECT_THAT(apptest::Texts(responder.Boxes()), ElementsAre(folder + " is not a valid folder!"));
      continue;
    }
    EXPECT_THAT(apptest::Texts(responder.Boxes()), ElementsAre("Mission accomplished!"));
    const dvdcheck::CheckResult disc = dvdcheck::CheckDvdVideo(folder + "DVD Movie");
    EXPECT_THAT(disc.faults, IsEmpty());
    EXPECT_EQ(disc.titles, 1);
  }
}

}  // namespace
