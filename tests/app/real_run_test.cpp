// Whole runs through "Start now" with the real engines, a virtual recorder
// and the window on the offscreen platform, judged by libdvdread, lsdvd,
// isovfy and udfinfo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <regex>

#include "app/main_dlg.h"
#include "app/progress_dlg.h"
#include "burning/recorders.h"
#include "platform/burnkit/kit.h"
#include "tests/app/run_fixture.h"
#include "tests/platform/burnkit/burn_fixtures.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/test_responder.h"

namespace fs = std::filesystem;
using apptest::Texts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Fills the window's recorder list as the window's start-up does.
struct RecorderCombo : RecorderListView {
  // Emptying the combo first keeps the entries of an earlier enumeration out of the list.
  explicit RecorderCombo(CMainDlg& dlg) : combo(dlg.GetDlgItem(1027)) { combo->SendMessage(CB_RESETCONTENT); }
  void InsertEntry(int, const std::string& text) override {
    // The pointer travels as a number in LPARAM. SendMessage returns after the combo has handled
    // the message, so the caller's string outlives its use.
    combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void SelectEntry(int index) override { combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)); }
  // Nothing to disable here: the tests that fill this list check RecorderCount themselves.
  void DisableBurning() override {}
  Window* combo;
};

// The real engines; the user clicks the progress window's Cancel while the
// chosen transcode runs.
struct CancellingStages : RunStages {
  // Counts the call before running it, so the first transcode is 1 and a cancelIn of 0 matches
  // none. The click is posted, not sent: it waits in the message queue while the real engine
  // starts, and takes effect once messages are handled during the transcode.
  int Transcode(CTranscodeCommand& command, ProgressCallback callback) override {
    if (++calls == cancelIn)
      PostMessage(::GetDlgItem(theProgressDlg->GetSafeHwnd(), IDC_BTN_CANCEL), BM_CLICK);
    return RunStages::Transcode(command, callback);
  }
  int calls = 0;
  int cancelIn = 0;
};

// "Title: 01, Length: 00:00:03.040" of lsdvd's listing, as seconds per title.
std::vector<double> TitleLengths(const std::string& path) {
  // Runs lsdvd on a DVD-Video folder and reads each title line of its output into one entry, in
  // listing order.
  const std::string listing = burntest::RunChecker({"lsdvd", path}).output;
  std::vector<double> lengths;
  const std::regex title(R"(Title: (\d+), Length: (\d+):(\d+):(\d+)\.(\d+))");
  for (std::sregex_iterator it(listing.begin(), listing.end(), title), end; it != end; ++it) {
    // Titles must be numbered 1, 2, 3 without a gap, so that entry i of the result is title i + 1.
    // A mismatch is reported with the whole listing, and reading goes on.
    EXPECT_EQ(std::stoi((*it)[1]), static_cast<int>(lengths.size()) + 1) << listing;
    // The last group holds thousandths, so 00:00:03.040 gives 0 * 3600 + 0 * 60 + 3 + 40 / 1000.0
    // = 3.04.
    lengths.push_back(std::stoi((*it)[2]) * 3600 + std::stoi((*it)[3]) * 60 + std::stoi((*it)[4]) +
                      std::stoi((*it)[5]) / 1000.0);
  }
  return lengths;
}

// Gives each test fresh source and working folders and its own main window. The stages stay the
// real ones unless a test sets others with SetRunStages.
class RealRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_ = apptest::FreshFolder("sources");
    // The closing slash lets the tests append file names directly, and matches the form in which
    // the window reports its folders.
    work_ = apptest::FreshFolder("work").string() + "/";
    window_.SetWorkingFolder(work_);
    // TV mode 1 with aspect 1 makes the transcoder produce 720X576 at 25 frames a second in 16:9.
    dlg().m_nTVMode = 1;
    dlg().m_nAspectRatio = 1;
  }
  CMainDlg& dlg() { return window_.dlg(); }
  // Makes the media file and lists it in the window from 0 to the asked length. The name may hold
  // a subfolder, as in "a/clip.wmv", because MakeSource creates the parents.
  std::string Source(const std::string& name, double seconds, bool audio) {
    const fs::path path = sources_ / name;
    apptest::MakeSource(path, seconds, audio);
    window_.AddSource(path.string(), seconds);
    return path.string();
  }
  // One virtual recorder, "writer", as the only recorder of the window; its
  // folder of drives.
  fs::path UseOneVirtualWriter(const burntest::DriveSpec& spec) {
    // The drive file and the kit settings must both be in place before EnumerateRecorders looks
    // for drives. The settings belong to the whole process, so a test that calls this puts the
    // defaults back after its run.
    const fs::path drives = apptest::FreshFolder("drives");
    burntest::WriteDriveFile(drives, "writer", spec);
    burnkit::SetKitSettings({drives, false, {}});
    RecorderCombo combo(dlg());
    ::testing::internal::CaptureStderr();
    EnumerateRecorders(combo);
    ::testing::internal::GetCapturedStderr();
    return drives;
  }
  // Every ".m2v", ".ac3" or ".vob" in the working folder but the one named.
  std::vector<fs::path> IntermediatesBut(const std::string& kept) {
    // The iterator does not descend into subfolders and the extensions are compared in lower case,
    // so the finished VOBs in "DVD Movie/VIDEO_TS" are not counted as leftovers.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(work_)) {
      const std::string ext = entry.path().extension().string();
      if ((ext == ".m2v" || ext == ".ac3" || ext == ".vob") && entry.path().filename() != kept)
        found.push_back(entry.path());
    }
    return found;
  }

  fs::path sources_;
  std::string work_;
  apptest::RunWindow window_;
};

// Takes three sources through every stage to a burned image, then compares the folder on disk with
// the image: both must hold three titles.
TEST_F(RealRunTest, ThreeFilesBecomeThreeTitlesOnABurnedDisc) {
  if (!burntest::HaveProgram("lsdvd") || !burntest::HaveProgram("isovfy") || !burntest::HaveProgram("udfinfo")) return;
  const fs::path drives = UseOneVirtualWriter({});
  ASSERT_EQ(RecorderCount, 1);

  Source("a/clip.wmv", 3, true);
  Source("b/clip.wmv", 2, false);  // the same base name, and no audio
  Source("c/show.wmv", 4, true);
  // This takes the name that the first clip's video would get. The run has to choose another name
  // and leave the file alone, which the last lines of the test check.
  std::ofstream(work_ + "clip.m2v") << "the user's own";
  dlg().m_nBurnDisc = 1;
  dlg().m_strDiscLabel = "THREE TITLES";

  TestResponder responder;
  dlg().OnBtnStartconvert();
  EXPECT_THAT(Texts(responder.Boxes()), ElementsAre("Mission accomplished!"));
  // Job 1 is the second source in list order, the silent one.
  EXPECT_FALSE(dlg().m_pJobs[1].bHasAudio);

  const std::string movie = work_ + "DVD Movie";
  const dvdcheck::CheckResult folder = dvdcheck::CheckDvdVideo(movie);
  for (const std::string& fault : folder.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(folder.titles, 3);
  const std::vector<double> lengths = TitleLengths(movie);
  ASSERT_EQ(lengths.size(), 3u);
  const double expected[] = {3, 2, 4};
  // The tolerance allows for lengths that whole frames and audio packets cannot meet exactly. A
  // swapped pair of titles would be at least a second off and still fail.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(lengths[i], expected[i], 0.3) << "title " << i + 1;

  // The virtual recorder leaves what it burned in an image named after its drive file.
  const std::string image = (drives / "writer.img").string();
  const burntest::CommandResult isovfy = burntest::RunChecker({"isovfy", image});
  EXPECT_EQ(isovfy.status, 0) << isovfy.output;
  // The output is searched as well as the status, so an error that isovfy merely prints also fails
  // the test.
  EXPECT_EQ(isovfy.output.find("Error"), std::string::npos) << isovfy.output;
  const burntest::CommandResult udf = burntest::RunChecker({"udfinfo", image});
  EXPECT_NE(udf.output.find("label=THREE TITLES\n"), std::string::npos) << udf.output;
  EXPECT_EQ(dvdcheck::CheckDvdVideo(image).titles, 3);

  EXPECT_THAT(IntermediatesBut("clip.m2v"), IsEmpty());
  burnkit::SetKitSettings(burnkit::DefaultKitSettings());
  std::ifstream user(work_ + "clip.m2v");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(user), {}), "the user's own");
}

// A burn that fails says the recorder's reason; the DVD-Video folder is whole
// and kept, and the intermediates go.
TEST_F(RealRunTest, AFailedBurnSaysWhyKeepsTheFolderAndDeletesTheIntermediates) {
  burntest::DriveSpec spec;
  // Makes the named operation fail on the virtual recorder. The words at the end of the entry must
  // come back in the message box.
  spec.failures["WriteTrackAtOnce"] = "13,5,03/0C/00,Write error on the virtual disc";
  UseOneVirtualWriter(spec);
  ASSERT_EQ(RecorderCount, 1);
  Source("clip.wmv", 2, true);
  dlg().m_nBurnDisc = 1;
  TestResponder responder;
  dlg().OnBtnStartconvert();
  // Put back before the assertion below, which would leave the test at once and let the virtual
  // drive stay set for later tests.
  burnkit::SetKitSettings(burnkit::DefaultKitSettings());
  ASSERT_FALSE(responder.Boxes().empty());
  const std::string& last = responder.Boxes().back().text;
  // Finding the text from position 0 and getting 0 means that the message begins with it. The
  // reason follows after the line break.
  EXPECT_EQ(last.rfind("Burning " + dlg().m_strDVDFolder + " to disc failed.\n", 0), 0u) << last;
  EXPECT_THAT(last, HasSubstr("Write error on the virtual disc")) << last;
  EXPECT_THAT(dvdcheck::CheckDvdVideo(work_ + "DVD Movie").faults, IsEmpty());
  EXPECT_THAT(IntermediatesBut(""), IsEmpty());
}

// A cancel ends the run quietly: the finished first pair stays, the cut second pair goes, and the
// third source is not started.
TEST_F(RealRunTest, CancelInTheSecondTranscodeKeepsTheFirstFilesOutputs) {
  Source("one.wmv", 2, true);
  Source("two.wmv", 3, true);
  Source("three.wmv", 2, true);
  CancellingStages stages;
  stages.cancelIn = 2;
  dlg().SetRunStages(stages);
  TestResponder responder;
  dlg().OnBtnStartconvert();
  EXPECT_THAT(Texts(responder.Boxes()), IsEmpty());
  EXPECT_EQ(stages.calls, 2);
  // file_size throws when the file is missing, so this covers existence as well as content.
  EXPECT_GT(fs::file_size(dlg().m_pJobs[0].strM2vFile), 0u);
  EXPECT_GT(fs::file_size(dlg().m_pJobs[0].strAc3File), 0u);
  EXPECT_FALSE(fs::exists(dlg().m_pJobs[1].strM2vFile));
  EXPECT_FALSE(fs::exists(dlg().m_pJobs[1].strAc3File));
  // Multiplexing starts after all the transcodes, so a stop in the second leaves no VOB for any
  // job.
  for (const ConvertJob& job : dlg().m_pJobs) EXPECT_FALSE(fs::exists(job.strVobFile)) << job.strVobFile;
  EXPECT_FALSE(fs::exists(work_ + "DVD Movie/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_TRUE(dlg().IsWindowEnabled());
}

// Working folders typed relative to the current folder, with blanks, '%'
// and letters beyond ASCII: the engines get the names whole.
TEST_F(RealRunTest, OddWorkingFoldersGiveAGoodDisc) {
  Source("clip.wmv", 1.5, true);
  const fs::path current = fs::current_path();
  // The current folder belongs to the whole process. The checks in the loop are EXPECTs, which do
  // not leave the test, so the line that restores it is reached.
  fs::current_path(work_);
  for (const char* folder : {"-w", "with blanks", "100%d %s", "Fächer/ünïcode"}) {
    window_.SetWorkingFolder(folder);
    TestResponder responder;
    dlg().OnBtnStartconvert();
    EXPECT_THAT(Texts(responder.Boxes()), ElementsAre("Mission accomplished!")) << folder;
    // For "-w" the window must report the absolute folder with a closing slash, work_ + "-w/".
    EXPECT_EQ(dlg().m_strTempFolder, work_ + folder + "/");
    EXPECT_THAT(dvdcheck::CheckDvdVideo(work_ + folder + "/DVD Movie").faults, IsEmpty()) << folder;
  }
  fs::current_path(current);
}

// A damaged source may end in success or in failure. What counts is one clear message, a window
// that can be used again, and a faultless DVD folder if success was claimed.
TEST_F(RealRunTest, TruncatedSourceEndsWithAMessageAndTheWindowAlive) {
  const struct {
    const char* name;
    double keep;  // fraction of the file kept
  } cases[] = {{"header cut", 0.01}, {"body cut", 0.5}};
  for (const auto& c : cases) {
    dlg().m_VideoItems.clear();
    // Clears the output of the case before, so that a DVD folder found below comes from this run.
    fs::remove_all(work_);
    const std::string path = Source(std::string(c.name) + ".wmv", 3, true);
    // Cuts the finished file in place: of 100,000 bytes about 1,000 remain in the first case and
    // 50,000 in the second.
    fs::resize_file(path, static_cast<std::uintmax_t>(fs::file_size(path) * c.keep));
    TestResponder responder;
    dlg().OnBtnStartconvert();
    ASSERT_EQ(responder.Boxes().size(), 1u) << c.name;
    // The headline; the stage's reason follows it on the next line.
    const std::string text = responder.Boxes()[0].text.substr(0, responder.Boxes()[0].text.find('\n'));
    const bool success = text == "Mission accomplished!";
    EXPECT_TRUE(success || text.ends_with(" failed.") || text.ends_with(" is not a video media file.")) << text;
    if (success) EXPECT_THAT(dvdcheck::CheckDvdVideo(work_ + "DVD Movie").faults, IsEmpty()) << c.name;
    EXPECT_TRUE(IsWindow(dlg().GetSafeHwnd()) && dlg().IsWindowEnabled()) << c.name;
    EXPECT_FALSE(dlg().IsRunBusy()) << c.name;
  }
}

}  // namespace

// A working folder on a small file system of its own (root may mount one).
class FullDiskTest : public RealRunTest {
 protected:
  // The base goes first, since it sets up the folders and the window. A failed mount skips the
  // test body, but TearDown still runs, and mounted_ tells it whether there is something to
  // unmount.
  void SetUp() override {
    RealRunTest::SetUp();
    disk_ = apptest::FreshFolder("disk");
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=600k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = true;
  }
  void TearDown() override {
    // A lazy unmount detaches the folder even while a file on it is still open.
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }
  fs::path disk_;
  bool mounted_ = false;
};

// The user accepts the warning about free space, and the real engine then runs into the end of the
// 600k file system.
TEST_F(FullDiskTest, RunOnAFullDiskEndsWithAFailureAndKeepsWhatWasWritten) {
  Source("long.wmv", 4, true);
  // Replaces the working folder that the base set.
  window_.SetWorkingFolder(disk_.string());
  TestResponder responder;
  responder.Answer(IDYES);  // go on despite the free space
  dlg().OnBtnStartconvert();
  ASSERT_GE(responder.Boxes().size(), 2u);
  EXPECT_EQ(responder.Boxes()[0].text.rfind("The output folder does not have enough free space 2Mb", 0), 0u);
  const std::string& last = responder.Boxes().back().text;
  EXPECT_THAT(last, HasSubstr(" failed.\n")) << last;
  EXPECT_THAT(last, HasSubstr("No space left on device")) << last;
  // Unlike a cancelled transcode, a failed one keeps its partial output.
  EXPECT_TRUE(fs::exists(dlg().m_pJobs[0].strM2vFile));
  EXPECT_TRUE(IsWindow(dlg().GetSafeHwnd()) && dlg().IsWindowEnabled());
}
