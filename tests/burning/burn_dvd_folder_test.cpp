#include "burning/burn_dvd_folder.h"

#include <gtest/gtest.h>

#include "burning/recorders.h"
#include "platform/burnkit/kit.h"
#include "platform/sys/message_pump.h"
#include "tests/burning/burn_session.h"

namespace fs = std::filesystem;
using namespace burntest;

namespace {

constexpr char kBlankDvdR[] = "DVD-R,2298496,0,0,0";
constexpr char kNoDisc[] =
    "No disc in the writer,please insert a blank disc to the writer,and then press 'OK'";
constexpr char kNotEmpty[] =
    "Disc is not empty or rewritable,please insert an empty disc or a rewitable disc,and then "
    "press 'OK'";

// Cancels from inside the message pump once the write has passed 30%.
void CancelPastThirtyPercent() {
  if (!BurnSession::reports.empty() && BurnSession::reports.back().percent >= 30) CancelBurn();
}

class BurnTest : public ::testing::Test {
 protected:
  fs::path Writer(const std::vector<std::string>& media,
                  std::map<std::string, std::string> failures = {}) {
    DriveSpec spec;
    spec.media = media;
    spec.failures = std::move(failures);
    fs::path drive = session_.AddDrive("writer", spec);
    session_.Enumerate();
    return drive;
  }

  int Burn() {
    return BurnDVDFolder(0, 0, movie_, BurnSession::OnReport, "Holiday 2026");
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : session_.boxes) texts.push_back(b.text);
    return texts;
  }

  std::vector<std::string> StageReports() const {
    std::vector<std::string> texts;
    for (const auto& r : BurnSession::reports)
      if (r.percent == 0) texts.push_back(r.text);
    return texts;
  }

  BurnSession session_;
  std::string movie_ = MakeDvdMovie(SmallVideoTs());
  fs::path image_ = session_.drives / "writer.img";
};

TEST_F(BurnTest, BlankDiscIsWrittenClosedAndEjectedWithStrictlyRisingPercents) {
  fs::path drive = Writer({kBlankDvdR});
  CancelBurn();  // before any burn: nothing to cancel
  EXPECT_EQ(Burn(), 0);
  EXPECT_TRUE(session_.boxes.empty());
  EXPECT_TRUE(StageReports().empty());  // no blanking on a blank disc
  ASSERT_GT(BurnSession::reports.size(), 2u);
  for (std::size_t i = 0; i < BurnSession::reports.size(); ++i) {
    const Report& r = BurnSession::reports[i];
    EXPECT_NE(r.percent, 0);
    EXPECT_EQ(r.text, "Writing data,finished " + std::to_string(r.percent) + "% ");
    if (i) {
      EXPECT_GT(r.percent, BurnSession::reports[i - 1].percent);
    }
  }
  EXPECT_EQ(BurnSession::reports.back().percent, 100);
  EXPECT_EQ(CurrentMedium(drive), "");  // ejected: the tray is empty now
  CommandResult udf = RunChecker({"udfinfo", image_});
  EXPECT_NE(udf.output.find("label=Holiday 2026\n"), std::string::npos) << udf.output;
  EXPECT_NE(udf.output.find("numfiles=8\n"), std::string::npos) << udf.output;
}

TEST_F(BurnTest, ErasableDiscWithDataIsBlankedFirst) {
  fs::path drive = Writer({"DVD-RW,2298496,1,9000,1", kBlankDvdR});
  EXPECT_EQ(Burn(), 0);
  EXPECT_TRUE(session_.boxes.empty());
  EXPECT_EQ(StageReports(), (std::vector<std::string>{"Blanking...", "Burning..."}));
  EXPECT_EQ(CurrentMedium(drive), kBlankDvdR);  // the rewritten disc went out
}

TEST_F(BurnTest, NonErasableDiscWithDataBringsTheQuestionUntilCancel) {
  fs::path drive = Writer({"DVD-R,2298496,0,9000,1"});
  session_.answers = {IDOK, IDOK};
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>(3, kNotEmpty)));
  EXPECT_EQ(session_.boxes[0].type & MB_BUTTONMASK, MB_OKCANCEL);
  EXPECT_TRUE(BurnSession::reports.empty());
  EXPECT_EQ(CurrentMedium(drive), "DVD-R,2298496,0,9000,1");
}

TEST_F(BurnTest, NoDiscAsksThenBurnsTheDiscThatArrives) {
  Writer({"none", kBlankDvdR});
  session_.answers = {IDOK};
  EXPECT_EQ(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kNoDisc}));
  EXPECT_TRUE(fs::exists(image_));
}

TEST_F(BurnTest, CancelWhileTheQuestionIsOpenHoldsForTheWrite) {
  fs::path drive = Writer({"none", kBlankDvdR});
  MessageBoxHook answer = SetMessageBoxHook([](const MessageBoxRequest&) {
    CancelBurn();
    return IDOK;
  });
  int status = Burn();
  SetMessageBoxHook(answer);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(BurnSession::reports.empty());
  EXPECT_EQ(CurrentMedium(drive), kBlankDvdR);
}

TEST_F(BurnTest, NoDiscAndCancelEndsWithoutWriting) {
  Writer({"none"});
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kNoDisc}));
  EXPECT_FALSE(fs::exists(image_));
}

TEST_F(BurnTest, CancelFromThePumpAtThirtyPercentEndsSilentlyAndLeavesTheFolder) {
  fs::path drive = Writer({kBlankDvdR});
  PumpMessagesHook previous = SetPumpMessagesHook(CancelPastThirtyPercent);
  int status = Burn();
  SetPumpMessagesHook(previous);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(session_.boxes.empty());
  ASSERT_FALSE(BurnSession::reports.empty());
  EXPECT_GE(BurnSession::reports.back().percent, 30);
  EXPECT_LT(BurnSession::reports.back().percent, 100);
  std::string medium = CurrentMedium(drive);
  EXPECT_EQ(medium.substr(medium.size() - 2), ",0") << medium;  // unclosed, not ejected
  fs::path fresh = FreshFolder("copy");
  WriteDvdFiles(fresh, SmallVideoTs());
  for (const DvdFile& f : SmallVideoTs())
    EXPECT_TRUE(SameFileContent(fs::path(movie_) / "VIDEO_TS" / f.name, fresh / f.name)) << f.name;
  CancelBurn();  // after the burn: nothing to cancel
}

TEST_F(BurnTest, KitFailuresShowTheirTexts) {
  struct Case {
    std::string operation;
    std::string message;  // empty: the burn goes on without a box
    bool succeeds;
  } cases[] = {
      {"CreateBurner", "Construct DVD burner failed, exception 20, status 7, text 'broke'", false},
      {"ProbeWriteModes", "Probe supported write modes failed, exception 20, status 7, text 'broke'\n", false},
      {"DiscInformation", "Get disc information failed, exception 20, status 7, text 'broke'\n", false},
      {"GetUnderrunProtection", "Getting buffer underrun protection failed, exception 20, status 7, text 'broke'\n", false},
      {"SetUnderrunProtection", "Setting buffer underrun protection failed, exception 20, status 7, text 'broke'\n", false},
      {"SetSpeeds", "Setting maximum supported DVD speed failed, exception 20, status 7, text 'broke'\n", true},
      {"PowerCalibration", "", true},
      {"WriteTrackAtOnce", "Writting failed, exception 20, status 7, text 'broke'\n", false},
      {"CloseDisc", "Closing disc failed, exception 20, status 7, text 'broke'\n", false},
      {"Eject", "Ejecting the disc failed, exception 20, status 7, text 'broke'\n", false},
  };
  for (const Case& c : cases) {
    BurnSession session;
    DriveSpec spec;
    session.AddDrive("writer", spec);
    session.Enumerate();
    spec.failures[c.operation] = "20,7,03/00/00,broke";  // the drive breaks after the search
    session.AddDrive("writer", spec);
    int status = BurnDVDFolder(0, 0, movie_, BurnSession::OnReport, "");
    std::vector<std::string> texts;
    for (const auto& b : session.boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, c.message.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{c.message})
        << c.operation;
    if (c.succeeds) EXPECT_EQ(status, 0) << c.operation;
    else EXPECT_NE(status, 0) << c.operation;
  }
}

TEST_F(BurnTest, FailedBlankEndsTheBurn) {
  Writer({"DVD-RW,2298496,1,9000,1"}, {{"Blank", "20,7,03/00/00,broke"}});
  EXPECT_EQ(Burn(), 7);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "\n\nBlank disc failed, exception 20, status 7, text 'broke'\n"}));
  EXPECT_EQ(StageReports(), (std::vector<std::string>{"Blanking..."}));
}

TEST_F(BurnTest, DriveWithoutTrackAtOnceIsRefused) {
  DriveSpec spec;
  spec.trackAtOnce = false;
  session_.AddDrive("writer", spec);
  session_.Enumerate();
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Track-At-Once is unsupported!!!"}));
}

TEST_F(BurnTest, FailedCloseStillEjects) {
  fs::path drive = Writer({kBlankDvdR, kBlankDvdR}, {{"CloseDisc", "20,7,03/00/00,broke"}});
  EXPECT_EQ(Burn(), 7);
  EXPECT_EQ(CurrentMedium(drive), kBlankDvdR);  // the second disc: the first went out
}

TEST_F(BurnTest, TrackInformationFailureGoesToStandardOutputOnly) {
  Writer({kBlankDvdR}, {{"TrackInformation", "20,7,03/00/00,broke"}});
  ::testing::internal::CaptureStdout();
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n\nDVDVideoTrackAtOnceFromTree:main(): StarBurn_CdvdBurnerGrabber_GetTrackInformation() "
            "failed, exception 20, status 7, text 'broke'\n");
  EXPECT_TRUE(session_.boxes.empty());
}

TEST_F(BurnTest, ImageLargerThanTheDiscFailsBeforeWriting) {
  Writer({"DVD-R,1000,0,0,0"});
  EXPECT_NE(Burn(), 0);
  ASSERT_EQ(session_.boxes.size(), 1u);
  EXPECT_NE(session_.boxes[0].text.find("Writting failed, exception 10, status 28, text 'The image of "),
            std::string::npos)
      << session_.boxes[0].text;
  EXPECT_NE(session_.boxes[0].text.find("does not fit in the 1000 free sectors of the disc'"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(image_));
}

TEST_F(BurnTest, TreeProblemsAreShownBeforeTheDriveIsTouched) {
  Writer({kBlankDvdR});
  fs::remove(fs::path(movie_) / "VIDEO_TS" / "VTS_01_0.BUP");
  EXPECT_EQ(Burn(), kBurnStatusPreset);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Could not find file " + movie_ + "VIDEO_TS/vts_01_0.bup"}));
  EXPECT_FALSE(fs::exists(image_));
}

TEST_F(BurnTest, FolderGivenDirectlyAndWithoutRecorder) {
  Writer({kBlankDvdR});
  EXPECT_EQ(BurnDVDFolder(-1, 0, movie_, BurnSession::OnReport, ""), kBurnStatusPreset);
  EXPECT_FALSE(fs::exists(image_));
  std::string direct = movie_ + "VIDEO_TS";  // no trailing slash either
  burnkit::Failure failure;
  ASSERT_EQ(burnkit::StartUp(failure), 0);
  EXPECT_EQ(DVDVideoTrackAtOnceFromTree(direct, 64, 0, 0, 0, 0), 0);
  burnkit::ShutDown();
  EXPECT_EQ(direct, movie_ + "VIDEO_TS/");
  EXPECT_TRUE(session_.boxes.empty());
  EXPECT_TRUE(fs::exists(image_));
}

}  // namespace
