// Runs through "Start now" with engines on cue and a message-box responder:
// the transcoder's options, the estimate's question, stops and failures in
// every stage, and what a run keeps, deletes and requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/main_dlg.h"
#include "platform/sys/program_folder.h"
#include "tests/app/run_fixture.h"
#include "tests/support/test_responder.h"

namespace fs = std::filesystem;
using apptest::Texts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Formats a time with two decimals as the transcoder's options carry it: 1.5 becomes "1.50".
std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Runs the window with fake stages on real source files. stages_ is built from window_, so window_
// has to be declared before it.
class RunTest : public ::testing::Test {
 protected:
  // The sources are made once for the suite, as tests only read them: clip1 lasts 1.5 seconds,
  // clip2 2 and clip3 2.5. sources_ must be set first, because Source() reads it.
  static void SetUpTestSuite() {
    sources_ = new fs::path(GetHomeFolder() / "sources");
    for (int i = 1; i <= 3; ++i) apptest::MakeSource(Source(i), 1.0 + i * 0.5, true);
    apptest::MakeSource(*sources_ / "silent.wmv", 1.5, false);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*sources_);
    delete sources_;
  }
  static std::string Source(int i) { return (*sources_ / ("clip" + std::to_string(i) + ".wmv")).string(); }
  static std::string Silent() { return (*sources_ / "silent.wmv").string(); }

  void SetUp() override {
    work_ = apptest::FreshFolder("work").string() + "/";
    window_.SetWorkingFolder(work_);
    // The window goes on using this very object. Tests therefore reset it by assigning a new
    // FakeStages to it, and need not register it again.
    dlg().SetRunStages(stages_);
    dlg().m_nTVMode = 1;
    dlg().m_nAspectRatio = 1;
  }

  CMainDlg& dlg() { return window_.dlg(); }
  // Lists the first clips with the lengths they were made with. The list is not cleared first.
  void AddSources(int count) {
    for (int i = 1; i <= count; ++i) window_.AddSource(Source(i), 1.0 + i * 0.5);
  }
  // Every intermediate the fake engines wrote.
  std::vector<std::string> Intermediates() {
    // Looks up the names in the job table, so a user's file with a similar name is not counted.
    std::vector<std::string> files;
    for (const ConvertJob& job : dlg().m_pJobs)
      for (const std::string* f : {&job.strM2vFile, &job.strAc3File, &job.strVobFile})
        if (fs::exists(*f)) files.push_back(*f);
    return files;
  }
  // Follows the folder that the run settled on, so it is meaningful once a run has started.
  fs::path VideoTs() { return fs::path(dlg().m_strDVDFolder) / "VIDEO_TS"; }

  static fs::path* sources_;
  std::string work_;
  apptest::RunWindow window_;
  apptest::FakeStages stages_{window_.dlg()};
  apptest::ShutdownRecorder shutdown_;
};

fs::path* RunTest::sources_ = nullptr;

// Compares the complete argument list, order included, for both TV modes and both aspects with and
// without letterbox. Letterbox adds one option and leaves the picture size as it is.
TEST_F(RunTest, TranscoderGetsTheOptionsInOrder) {
  const struct {
    int tvMode, aspect;
    bool letterbox;
    bool audio;
    std::vector<std::string> picture;  // from "-s" to the aspect
  } cases[] = {
      {1, 0, false, true, {"-s", "720X576", "-r", "25.000000", "-g", "15", "-b", "3000", "-aspect", "4:3"}},
      {1, 1, false, true, {"-s", "720X576", "-r", "25.000000", "-g", "15", "-b", "3000", "-aspect", "16:9"}},
      {2, 0, false, true, {"-s", "720X480", "-r", "29.970000", "-g", "18", "-b", "3000", "-aspect", "4:3"}},
      {2, 1, false, true, {"-s", "720X480", "-r", "29.970000", "-g", "18", "-b", "3000", "-aspect", "16:9"}},
      {1, 0, true, true, {"-s", "720X576", "-r", "25.000000", "-g", "15", "-b", "3000", "-aspect", "4:3"}},
      {1, 1, true, true, {"-s", "720X576", "-r", "25.000000", "-g", "15", "-b", "3000", "-aspect", "16:9"}},
      {2, 0, true, true, {"-s", "720X480", "-r", "29.970000", "-g", "18", "-b", "3000", "-aspect", "4:3"}},
      {2, 1, true, false, {"-s", "720X480", "-r", "29.970000", "-g", "18", "-b", "3000", "-aspect", "16:9"}},
  };
  for (const auto& c : cases) {
    const std::string what = "tv " + std::to_string(c.tvMode) + " aspect " + std::to_string(c.aspect) +
                             (c.letterbox ? " letterbox" : "") + (c.audio ? "" : " no audio");
    // Clears the records of the case before, so that exactly one transcode is expected each time.
    stages_ = apptest::FakeStages(dlg());
    fs::remove_all(work_);
    dlg().m_VideoItems.clear();
    window_.AddSource(c.audio ? Source(1) : Silent(), 1.5);
    dlg().m_nTVMode = c.tvMode;
    dlg().m_nAspectRatio = c.aspect;
    dlg().m_bLetterbox = c.letterbox;
    TestResponder responder;
    dlg().OnBtnStartconvert();
    EXPECT_THAT(Texts(responder.Boxes()), ElementsAre("Mission accomplished!")) << what;
    ASSERT_EQ(stages_.transcodes.size(), 1u) << what;
    const ConvertJob& job = dlg().m_pJobs[0];
    // Guards the comparison below: a duration of zero in the job would otherwise match itself
    // unnoticed.
    ASSERT_GT(job.dDuration, 1.0) << what;
    // The range is given twice, once before the source and once before the video output. With a
    // duration of 1.5 from 0 the list has "-t 1.50 -ss 0.00 -i", the source, the picture options,
    // the same range again and then the ".m2v" name.
    const std::vector<std::string> range = {"-t", Fixed(job.dDuration), "-ss", Fixed(job.dStartTime)};
    std::vector<std::string> expected = {""};
    expected.insert(expected.end(), range.begin(), range.end());
    expected.insert(expected.end(), {"-i", job.strSourceFile});
    // The letterbox option stands between the source and the picture size.
    if (c.letterbox) expected.push_back("-fixaspect");
    expected.insert(expected.end(), c.picture.begin(), c.picture.end());
    expected.insert(expected.end(), range.begin(), range.end());
    expected.push_back(job.strM2vFile);
    // A silent source gets neither the audio options nor an ".ac3" name, so its list ends with the
    // video file.
    if (c.audio) expected.insert(expected.end(), {"-ar", "48000", "-ab", "224", job.strAc3File});
    EXPECT_EQ(stages_.transcodes[0], expected) << what;
    EXPECT_THAT(stages_.multiplexedWithAudio, ElementsAre(c.audio)) << what;
  }
}

// Seconds of source whose estimate is the given whole MB.
double SecondsFor(int megabytes) { return (megabytes + 0.5) * 1024 / 450; }

// The two warnings have different limits: the run asks from 4483 MB, while the list warns from
// 4527. Each limit is tried on both sides.
TEST_F(RunTest, EstimateOverADiscAsksAndTheListWarnsFromAHundredPercent) {
  const struct {
    int megabytes;
    bool listWarns;
    bool runAsks;
  } cases[] = {{4482, false, false}, {4483, false, true}, {4526, false, true}, {4527, true, true}};
  for (const auto& c : cases) {
    dlg().m_VideoItems.clear();
    // For 4482 MB the length is 4482.5 * 1024 / 450, about 10200.18 seconds, and the half MB is
    // cut off again in the estimate. Starting at 10 shows that the estimate uses the length: the
    // end time alone would give 4486.
    window_.AddSource(Source(1), 10, 10 + SecondsFor(c.megabytes));
    {
      TestResponder responder;
      dlg().UpdateUsedSpace();
      EXPECT_EQ(dlg().m_nEstimatedSize, c.megabytes);
      // Compares two truth values: the box must appear exactly when the case says so, and be the
      // sole one.
      EXPECT_EQ(Texts(responder.Boxes()) == std::vector<std::string>{"The target DVD movie is over DVD-D5 size."},
                c.listWarns)
          << c.megabytes;
    }
    // Emptied so that the check for no transcodes speaks of this run alone.
    stages_.transcodes.clear();
    TestResponder responder;
    responder.Answer(IDNO);  // to the first question, whichever it is
    dlg().OnBtnStartconvert();
    const std::string question = "The target DVD movie is over DVD-D5 size. Do you want to continue?";
    ASSERT_FALSE(responder.Boxes().empty());
    // Below the limit some other box comes first, so the first text is compared with the question
    // in both directions.
    EXPECT_EQ(responder.Boxes()[0].text == question, c.runAsks) << c.megabytes;
    if (c.runAsks) {
      EXPECT_EQ(responder.Boxes()[0].caption, "Warning");
      // The answer No must end the run before any engine starts.
      EXPECT_TRUE(stages_.transcodes.empty());
    }
  }
}

// The cancel arrives inside the second transcode, so the third does not start and no later stage
// is reached.
TEST_F(RunTest, StopInTheSecondOfThreeEndsAfterIt) {
  AddSources(3);
  stages_.cancelTranscode = 2;
  TestResponder responder;
  dlg().OnBtnStartconvert();
  EXPECT_EQ(stages_.transcodes.size(), 2u);
  EXPECT_TRUE(stages_.multiplexed.empty());
  EXPECT_EQ(stages_.authored, 0);
  // The user asked for the stop, so no box reports it.
  EXPECT_THAT(Texts(responder.Boxes()), IsEmpty());
  EXPECT_TRUE(fs::exists(dlg().m_pJobs[0].strM2vFile));
  EXPECT_TRUE(fs::exists(dlg().m_pJobs[0].strAc3File));
  // The stopped transcode's outputs are cut short: they go with it.
  EXPECT_FALSE(fs::exists(dlg().m_pJobs[1].strM2vFile));
  EXPECT_FALSE(fs::exists(dlg().m_pJobs[1].strAc3File));
  // All three must be back to idle, or the user could not start another run.
  EXPECT_FALSE(dlg().m_bConverting);
  EXPECT_FALSE(dlg().IsRunBusy());
  EXPECT_TRUE(dlg().IsWindowEnabled());
}

TEST_F(RunTest, AFailedStageSaysWhyAndEndsTheRun) {
  // The message is a function because the job names and the DVD folder it quotes are settled
  // during the run.
  struct Case {
    const char* stage;
    std::function<void(apptest::FakeStages&)> arrange;
    std::function<std::string(CMainDlg&)> message;
    bool intermediatesKept;  // else the DVD-Video folder is complete and only it stays
  };
  const Case cases[] = {
      {"transcode", [](auto& s) { s.failTranscode = 2; },
       [](CMainDlg& d) {
         // The reason is the engine's own last complaint, without the mark in front of it.
         return "Converting " + d.m_pJobs[1].strSourceFile + " failed.\nError writing '" + d.m_pJobs[1].strAc3File +
                "': No space left on device";
       },
       true},
      {"multiplex", [](auto& s) { s.failMultiplex = 2; },
       [](CMainDlg& d) {
         const std::string& vob = d.m_pJobs[1].strVobFile;
         return "Creating VOB file " + vob + " failed.\nCannot write " + vob + ": No space left on device";
       },
       true},
      {"authoring", [](auto& s) { s.failAuthor = true; },
       [](CMainDlg& d) { return "DVD authoring of " + d.m_strDVDFolder + " failed.\ncannot write VIDEO_TS.IFO"; },
       true},
      {"burn", [](auto& s) { s.burnResult = 1; },
       [](CMainDlg& d) {
         return "Burning " + d.m_strDVDFolder + " to disc failed.\nWritting failed, exception 5, status 31";
       },
       false},
      {"cancelled burn",
       [](auto& s) {
         // Both are needed: the click tells the run that the user cancelled, and the result tells
         // it that the burn did not complete.
         s.cancelBurn = true;
         s.burnResult = 31;
       },
       [](CMainDlg& d) { return "Burning " + d.m_strDVDFolder + " was cancelled; the DVD-Video folder is kept."; },
       false},
  };
  AddSources(3);
  // Burning, deleting and shutting down are all asked for, so that any of them done wrongly after
  // a failure shows up.
  dlg().m_nBurnDisc = 1;
  dlg().m_nDeleteTempFiles = 1;
  dlg().m_nShutdown = 1;
  for (const Case& c : cases) {
    stages_ = apptest::FakeStages(dlg());
    // The arrangement comes after the reset, which would wipe it out.
    c.arrange(stages_);
    fs::remove_all(work_);
    fs::create_directories(work_);
    // Has the name that the second source's VOB would take, so the run must neither overwrite nor
    // delete it.
    std::ofstream(work_ + "clip2.vob") << "the user's own";
    TestResponder responder;
    dlg().OnBtnStartconvert();
    EXPECT_THAT(Texts(responder.Boxes()), ElementsAre(c.message(dlg()))) << c.stage;
    EXPECT_EQ(shutdown_.requests, 0) << c.stage;
    // Each transcode wrote two files and each multiplex one, except a failing multiplex. A failure
    // in the second transcode leaves 2 * 2 = 4, in the second multiplex 3 * 2 + 2 - 1 = 7, and in
    // authoring 3 * 2 + 3 = 9.
    const size_t written = stages_.transcodes.size() * 2 + stages_.multiplexed.size() - (c.stage == std::string("multiplex"));
    EXPECT_EQ(Intermediates().size(), c.intermediatesKept ? written : 0) << c.stage;
    // The finished VOB must exist if authoring was reached and succeeded, which holds for both
    // burn cases.
    EXPECT_EQ(fs::exists(VideoTs() / "VTS_01_1.VOB"), stages_.authored && !stages_.failAuthor) << c.stage;
    EXPECT_TRUE(fs::exists(work_ + "clip2.vob")) << c.stage;
    EXPECT_FALSE(dlg().m_bConverting) << c.stage;
  }
}

// The DVD folder goes when the disc was burned and deleting was asked for; any other combination
// keeps it. The intermediates go in all four cases.
TEST_F(RunTest, CompletedRunDeletesTheIntermediatesAndTheDvdFolderOnlyAfterABurn) {
  const struct {
    int burn, deleteTemp;
    bool dvdKept;
  } cases[] = {{0, 1, true}, {1, 1, false}, {1, 0, true}, {0, 0, true}};
  AddSources(2);
  dlg().m_nShutdown = 1;
  for (const auto& c : cases) {
    const std::string what = "burn " + std::to_string(c.burn) + " delete " + std::to_string(c.deleteTemp);
    stages_ = apptest::FakeStages(dlg());
    fs::remove_all(work_);
    fs::create_directories(work_);
    std::ofstream(work_ + "clip1.m2v") << "the user's own";
    dlg().m_nBurnDisc = c.burn;
    dlg().m_nDeleteTempFiles = c.deleteTemp;
    // The recorder counts over the whole test, so each case looks for exactly one more request.
    const int requestsBefore = shutdown_.requests;
    TestResponder responder;
    dlg().OnBtnStartconvert();
    EXPECT_THAT(Texts(responder.Boxes()), ElementsAre("Mission accomplished!")) << what;
    EXPECT_EQ(responder.Boxes()[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(shutdown_.requests, requestsBefore + 1) << what;
    // Works as a count too: 0 without a burn, 1 with one.
    EXPECT_EQ(stages_.burned, c.burn) << what;
    EXPECT_THAT(Intermediates(), IsEmpty()) << what;
    EXPECT_EQ(fs::exists(VideoTs() / "VTS_01_1.VOB"), c.dvdKept) << what;
    std::ifstream user(work_ + "clip1.m2v");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(user), {}), "the user's own") << what;
    // "clip1.m2v" was taken by the user's file, so the job moved on to "clip1_2.m2v".
    EXPECT_EQ(dlg().m_pJobs[0].strM2vFile, work_ + "clip1_2.m2v");
  }
}

// Clicks Start again, and asks for the source information, from inside the first run's own
// question. Neither may start a second run or disturb the first.
TEST_F(RunTest, ClicksDuringTheChecksAreIgnored) {
  AddSources(2);
  fs::create_directories(work_ + "VIDEO_TS");
  // A leftover DVD file in the working folder makes the run ask before it starts.
  std::ofstream(work_ + "VIDEO_TS/VIDEO_TS.IFO") << "stale";
  TestResponder responder;
  int clicks = 0;
  responder.WhileShown([&](const TestResponder::ShownBox& box) {
    // Boxes other than the question are passed over, so the closing message does not set off
    // another click.
    if (box.text.rfind("Found vob or ifo files", 0) != 0) return;
    ++clicks;
    // Were the list to change meanwhile, the run keeps the table it took.
    dlg().m_VideoItems.pop_back();
    dlg().OnBtnStartconvert();
    dlg().GetSourceInformation();
  });
  dlg().OnBtnStartconvert();
  EXPECT_EQ(clicks, 1);
  // Two transcodes and two jobs, although the list has shrunk to one entry by now.
  EXPECT_EQ(stages_.transcodes.size(), 2u);
  EXPECT_EQ(dlg().JobCount(), 2);
  EXPECT_THAT(Texts(responder.Boxes()), Contains("Mission accomplished!"));
}

// The bad source stands second, behind a good one. That the good one is not transcoded shows that
// all the sources are checked before the first engine starts.
TEST_F(RunTest, ASourceThatIsNoMediaOrGoneStopsTheRunBeforeAnyTranscode) {
  const std::string fake = work_ + "notes.wmv";
  // The name has a media extension, so the refusal must come from the content.
  std::ofstream(fake) << "not a media file";
  const std::string gone = work_ + "deleted since.wmv";
  const struct {
    std::string source, message;
  } cases[] = {{fake, fake + " is not a video media file."}, {gone, gone + " cannot be found."}};
  for (const auto& c : cases) {
    dlg().m_VideoItems.clear();
    AddSources(1);
    window_.AddSource(c.source, 5);
    TestResponder responder;
    dlg().OnBtnStartconvert();
    EXPECT_THAT(Texts(responder.Boxes()), ElementsAre(c.message));
    EXPECT_TRUE(stages_.transcodes.empty());
  }
}

// Relative folders are taken from the current folder, and a name beginning
// with '-' reaches the engines as a path, not as an option.
TEST_F(RunTest, ARelativeWorkingFolderReachesTheStagesAsAnAbsolutePath) {
  AddSources(1);
  const fs::path current = fs::current_path();
  fs::current_path(work_);
  window_.SetWorkingFolder("-w");
  TestResponder responder;
  dlg().OnBtnStartconvert();
  // Restored before the checks, since the ASSERT below could leave the test early.
  fs::current_path(current);
  EXPECT_THAT(Texts(responder.Boxes()), ElementsAre("Mission accomplished!"));
  EXPECT_EQ(dlg().m_strTempFolder, work_ + "-w/");
  EXPECT_EQ(dlg().m_strDVDFolder, work_ + "-w/DVD Movie/");
  ASSERT_EQ(stages_.transcodes.size(), 1u);
  // The outputs must be named in full. A bare "-w/clip1.m2v" would begin like an option.
  EXPECT_THAT(stages_.transcodes[0], Contains(work_ + "-w/clip1.m2v"));
  EXPECT_THAT(stages_.multiplexed, ElementsAre(work_ + "-w/clip1.vob"));
  EXPECT_TRUE(fs::exists(work_ + "-w/DVD Movie/VIDEO_TS/VTS_01_1.VOB"));
}

// Both refusals come before any engine starts; the last check covers the two runs together.
TEST_F(RunTest, MissingWorkingFolderAndAFileInItsPlaceAreRefused) {
  AddSources(1);
  {
    // The block ends the first responder before the second is made.
    window_.SetWorkingFolder("");
    TestResponder responder;
    dlg().OnBtnStartconvert();
    EXPECT_THAT(Texts(responder.Boxes()), ElementsAre("Please select a temp folder!"));
  }
  const std::string file = work_ + "plain-file";
  std::ofstream(file) << "x";
  window_.SetWorkingFolder(file);
  TestResponder responder;
  dlg().OnBtnStartconvert();
  // The closing slash is added before the folder is tested, so the message shows it even after a
  // plain file's name.
  EXPECT_THAT(Texts(responder.Boxes()), ElementsAre(file + "/ is not a valid folder!"));
  EXPECT_EQ(dlg().m_strTempFolder, file + "/");
  EXPECT_TRUE(stages_.transcodes.empty());
}

}  // namespace
