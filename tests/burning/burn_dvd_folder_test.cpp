/*
 * Burns small DVD folders to virtual drives kept as files, and checks the status, the message
 * boxes, the progress reports and the disc left in the drive. BurnSession answers and records the
 * boxes and collects the reports; a drive works through a list of media and can be told which
 * operation fails. A drive is added first, then the recorders are enumerated, then BurnDVDFolder
 * runs. Cancels and file changes come in through the message box and message pump hooks, in the
 * middle of a burn.
 */
#include "burning/burn_dvd_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "burning/dvd_file_tree.h"
#include "burning/recorders.h"
#include "platform/burnkit/kit.h"
#include "platform/sys/message_pump.h"
#include "tests/burning/burn_session.h"

namespace fs = std::filesystem;
using namespace burntest;

namespace {

// A medium is its type, its size in sectors, whether it can be erased, the sectors written and
// whether it is closed. CurrentMedium gives back this form.
constexpr char kBlankDvdR[] = "DVD-R,2298496,0,0,0";
// The texts are compared whole, so a change of wording in the program has to be made here too.
constexpr char kNoDisc[] =
    "No disc in the writer,please insert a blank disc to the writer,and then press 'OK'";
constexpr char kNotEmpty[] =
    "Disc is not empty or rewritable,please insert an empty disc or a rewitable disc,and then "
    "press 'OK'";

// Cancels from inside the message pump once the write has passed 30%.
void CancelPastThirtyPercent() {
  // The pump can run before the first report, when there is no last one to look at.
  if (!BurnSession::reports.empty() && BurnSession::reports.back().percent >= 30) CancelBurn();
}

// Holds one session, a small movie folder and the path where the drive called writer leaves its
// image. A test calls Writer to set up the drive and then Burn; tests that loop over cases open a
// session of their own for each case, so that boxes and media start afresh.
class BurnTest : public ::testing::Test {
 protected:
  // Several media stand for discs put in one after the other; the next one takes the place of an
  // ejected disc or of no disc. Failures map an operation to exception, status and text. The
  // enumeration follows here, so Burn can use recorder 0 at once.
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

  // The box texts in the order shown; comparing the whole list also proves that no other box came
  // up.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : session_.boxes) texts.push_back(b.text);
    return texts;
  }

  // A report of 0 percent announces a stage, such as blanking, while the progress of the write
  // starts above 0.
  std::vector<std::string> StageReports() const {
    std::vector<std::string> texts;
    for (const auto& r : BurnSession::reports)
      if (r.percent == 0) texts.push_back(r.text);
    return texts;
  }

  BurnSession session_;
  std::string movie_ = MakeDvdMovie(SmallVideoTs());
  // Uses session_, which must therefore be declared above it.
  fs::path image_ = session_.drives / "writer.img";
};

TEST_F(BurnTest, BlankDiscIsWrittenClosedAndEjectedWithStrictlyRisingPercents) {
  fs::path drive = Writer({kBlankDvdR});
  // A cancel without a burn must not be kept for the next one, or the burn below would end at
  // once.
  CancelBurn();  // before any burn: nothing to cancel
  EXPECT_EQ(Burn(), 0);
  EXPECT_TRUE(session_.boxes.empty());
  EXPECT_TRUE(StageReports().empty());  // no blanking on a blank disc
  // Stops here if there are too few reports for the comparison of neighbours to mean anything.
  ASSERT_GT(BurnSession::reports.size(), 2u);
  for (std::size_t i = 0; i < BurnSession::reports.size(); ++i) {
    const Report& r = BurnSession::reports[i];
    EXPECT_NE(r.percent, 0);
    EXPECT_EQ(r.text, "Writing data,finished " + std::to_string(r.percent) + "% ");
    if (i) {
      // Strictly greater: a percentage that has not moved is not reported twice.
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
  // The first disc can be erased and holds 9,000 sectors; the second shows that the first was
  // ejected.
  fs::path drive = Writer({"DVD-RW,2298496,1,9000,1", kBlankDvdR});
  EXPECT_EQ(Burn(), 0);
  EXPECT_TRUE(session_.boxes.empty());
  EXPECT_EQ(StageReports(), (std::vector<std::string>{"Blanking...", "Burning..."}));
  // The burned disc would show its written sectors, so this blank one must be the next in the
  // list.
  EXPECT_EQ(CurrentMedium(drive), kBlankDvdR);  // the rewritten disc went out
}

TEST_F(BurnTest, NonErasableDiscWithDataBringsTheQuestionUntilCancel) {
  fs::path drive = Writer({"DVD-R,2298496,0,9000,1"});
  // Two answers for three questions: when the answers run out the session cancels, which ends the
  // loop.
  session_.answers = {IDOK, IDOK};
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>(3, kNotEmpty)));
  EXPECT_EQ(session_.boxes[0].type & MB_BUTTONMASK, MB_OKCANCEL);
  EXPECT_TRUE(BurnSession::reports.empty());
  // Refused discs stay in the drive as they were.
  EXPECT_EQ(CurrentMedium(drive), "DVD-R,2298496,0,9000,1");
}

TEST_F(BurnTest, NoDiscAsksThenBurnsTheDiscThatArrives) {
  Writer({"none", kBlankDvdR});
  // One OK is enough, since the blank disc is in the drive at the next look.
  session_.answers = {IDOK};
  EXPECT_EQ(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kNoDisc}));
  EXPECT_TRUE(fs::exists(image_));
}

TEST_F(BurnTest, CancelWhileTheQuestionIsOpenHoldsForTheWrite) {
  fs::path drive = Writer({"none", kBlankDvdR});
  // Takes the place of the session's own hook, so this box is not recorded. It cancels but still
  // answers OK, so what ends the burn is the cancel and not the answer.
  MessageBoxHook answer = SetMessageBoxHook([](const MessageBoxRequest&) {
    CancelBurn();
    return IDOK;
  });
  int status = Burn();
  // Put back before the checks, so that later boxes reach the session again.
  SetMessageBoxHook(answer);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(BurnSession::reports.empty());
  // The disc that arrived is still in the drive, with nothing written.
  EXPECT_EQ(CurrentMedium(drive), kBlankDvdR);
}

TEST_F(BurnTest, NoDiscAndCancelEndsWithoutWriting) {
  Writer({"none"});
  // No answers are set, so the first question is cancelled.
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kNoDisc}));
  EXPECT_FALSE(fs::exists(image_));
}

TEST_F(BurnTest, CancelFromThePumpAtThirtyPercentEndsSilentlyAndLeavesTheFolder) {
  fs::path drive = Writer({kBlankDvdR});
  // The pump runs during the write, which lets the cancel arrive in the middle of it as a click
  // would.
  PumpMessagesHook previous = SetPumpMessagesHook(CancelPastThirtyPercent);
  int status = Burn();
  SetPumpMessagesHook(previous);
  EXPECT_NE(status, 0);
  // A cancel is the user's own wish and brings no error box.
  EXPECT_TRUE(session_.boxes.empty());
  ASSERT_FALSE(BurnSession::reports.empty());
  EXPECT_GE(BurnSession::reports.back().percent, 30);
  EXPECT_LT(BurnSession::reports.back().percent, 100);
  std::string medium = CurrentMedium(drive);
  // The last field is the closed flag. An ejected disc would leave no medium text at all.
  EXPECT_EQ(medium.substr(medium.size() - 2), ",0") << medium;  // unclosed, not ejected
  fs::path fresh = FreshFolder("copy");
  WriteDvdFiles(fresh, SmallVideoTs());
  // Compares with a fresh copy of the same files, to show that a cancelled burn changes nothing in
  // the source folder.
  for (const DvdFile& f : SmallVideoTs())
    EXPECT_TRUE(SameFileContent(fs::path(movie_) / "VIDEO_TS" / f.name, fresh / f.name)) << f.name;
  CancelBurn();  // after the burn: nothing to cancel
}

TEST_F(BurnTest, KitFailuresShowTheirTexts) {
  // One case per drive operation. The status follows succeeds and the box follows message, as the
  // two are independent: a failed speed setting shows a box and burns on, a failed power
  // calibration says nothing.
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
    // Hides the session of the fixture, so that boxes from an earlier case are not counted.
    BurnSession session;
    DriveSpec spec;
    session.AddDrive("writer", spec);
    session.Enumerate();
    spec.failures[c.operation] = "20,7,03/00/00,broke";  // the drive breaks after the search
    // The same name again replaces the working drive, while the recorder found by the search stays
    // number 0.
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
  // The status of the failed kit call, 7, comes back as the result of the burn.
  EXPECT_EQ(Burn(), 7);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "\n\nBlank disc failed, exception 20, status 7, text 'broke'\n"}));
  // The write never began, so its stage was not announced.
  EXPECT_EQ(StageReports(), (std::vector<std::string>{"Blanking..."}));
}

TEST_F(BurnTest, DriveWithoutTrackAtOnceIsRefused) {
  DriveSpec spec;
  // Decided by what the drive can do, before any disc is written.
  spec.trackAtOnce = false;
  session_.AddDrive("writer", spec);
  session_.Enumerate();
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Track-At-Once is unsupported!!!"}));
}

TEST_F(BurnTest, FailedCloseStillEjects) {
  // Two equal discs: a written one would no longer read as blank, so finding this text means that
  // the second is in the drive.
  fs::path drive = Writer({kBlankDvdR, kBlankDvdR}, {{"CloseDisc", "20,7,03/00/00,broke"}});
  // The later eject succeeds but does not hide the status of the failed close.
  EXPECT_EQ(Burn(), 7);
  EXPECT_EQ(CurrentMedium(drive), kBlankDvdR);  // the second disc: the first went out
}

TEST_F(BurnTest, TrackInformationFailureGoesToStandardOutputOnly) {
  Writer({kBlankDvdR}, {{"TrackInformation", "20,7,03/00/00,broke"}});
  ::testing::internal::CaptureStdout();
  // This failure ends the burn like the others, but its text goes to standard output and no box
  // opens.
  EXPECT_NE(Burn(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n\nDVDVideoTrackAtOnceFromTree:main(): StarBurn_CdvdBurnerGrabber_GetTrackInformation() "
            "failed, exception 20, status 7, text 'broke'\n");
  EXPECT_TRUE(session_.boxes.empty());
}

TEST_F(BurnTest, DiscWithoutRoomForTheImageIsRefusedBeforeBlanking) {
  // Files at the size limit make an image a few hundred sectors larger
  // than a DVD+R holds; a DVD-R takes it.
  std::string movie = MakeDvdMovie(SparseVideoTs(kDiscSectorLimit));
  // The two sizes differ by 3,392 sectors, and the image lies between them. The DVD+RW holds data
  // and would need blanking, which shows that the room is checked first.
  struct Case {
    std::string medium;
    bool refused;
  } cases[] = {{"DVD+R,2295104,0,0,0", true},
               {"DVD+RW,2295104,1,9000,1", true},
               {"DVD-R,2298496,0,0,0", false}};
  for (const Case& c : cases) {
    BurnSession session;
    DriveSpec spec;
    spec.media = {c.medium};
    // Past the room check the write fails at once: no 4.7 GB are written.
    spec.failures["WriteTrackAtOnce"] = "20,7,03/00/00,stopped";
    fs::path drive = session.AddDrive("writer", spec);
    session.Enumerate();
    int status = BurnDVDFolder(0, 0, movie, BurnSession::OnReport, "");
    // A refusal brings one question, cancelled for want of an answer; a disc that is large enough
    // brings the one box of the planted write failure.
    ASSERT_EQ(session.boxes.size(), 1u) << c.medium;
    const std::string& text = session.boxes[0].text;
    if (c.refused) {
      // The status for an end that comes from no failed kit call.
      EXPECT_EQ(status, kBurnStatusPreset) << c.medium;
      EXPECT_EQ(session.boxes[0].type & MB_BUTTONMASK, MB_OKCANCEL);
      unsigned needed = 0, room = 0;
      // Both numbers must be read, so the text has to keep its form up to the second one.
      ASSERT_EQ(std::sscanf(text.c_str(),
                            "The DVD movie needs %u sectors but the disc in the writer holds %u.",
                            &needed, &room),
                2)
          << text;
      EXPECT_EQ(room, 2295104u);
      EXPECT_GT(needed, room);
      EXPECT_NE(text.find("Please insert a larger blank or rewritable disc"), std::string::npos);
      EXPECT_TRUE(BurnSession::reports.empty()) << c.medium;  // not even "Blanking..."
      EXPECT_EQ(CurrentMedium(drive), c.medium);
    } else {
      // Reaching the write at all proves that the room check let this disc through.
      EXPECT_EQ(text, "Writting failed, exception 20, status 7, text 'stopped'\n");
    }
    EXPECT_FALSE(fs::exists(session.drives / "writer.img")) << c.medium;
  }
}

// Returns the bytes as they are, also zero bytes; a file that cannot be opened gives an empty
// string. It serves for the IFO and for the drive's own file.
std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The start of a video manager IFO that names the given number of title sets.
void NameTitleSets(const fs::path& videoTsIfo, int titleSets) {
  // Read in full before the file is opened again below, which empties it. The file must have at
  // least 0x40 bytes, as the index is not checked.
  std::string header = FileText(videoTsIfo);
  header.replace(0, 12, "DVDVIDEO-VMG");
  // A 16-bit big-endian count: 2 is stored as 00 02.
  header[0x3E] = static_cast<char>(titleSets >> 8);
  header[0x3F] = static_cast<char>(titleSets);
  std::ofstream(videoTsIfo, std::ios::binary | std::ios::trunc) << header;
}

TEST_F(BurnTest, IncompleteFoldersAreRefusedBeforeTheDriveIsTouched) {
  // titleVobs gives the number of VOB parts for each title set, so {3} is one set with three
  // parts. The files in removed are then deleted, and named is the first one the burn should miss,
  // in lower case as the message shows it.
  struct Case {
    std::vector<int> titleVobs;
    std::vector<std::string> removed;
    std::string named;
    int namedTitleSets = 0;  // written into VIDEO_TS.IFO when not 0
  } cases[] = {
      {{3}, {"VTS_01_2.VOB"}, "vts_01_2.vob"},  // a later part is there
      {{1, 1, 1}, {"VTS_02_0.IFO", "VTS_02_1.VOB", "VTS_02_0.BUP"}, "vts_02_0.ifo"},
      {{2}, {"VTS_01_1.VOB"}, "vts_01_1.vob"},
      {{1}, {"VTS_01_0.BUP"}, "vts_01_0.bup"},
      {{1, 1}, {"VTS_01_0.BUP"}, "vts_01_0.bup"},
      {{2}, {"VTS_01_0.IFO"}, "vts_01_0.ifo"},  // its VOBs and BUP are there
      {{1, 1}, {"VTS_02_0.IFO"}, "vts_02_0.ifo"},  // the last title set
      {{1}, {}, "vts_02_0.ifo", 2},  // VIDEO_TS.IFO names a second title set
  };
  for (const Case& c : cases) {
    BurnSession session;
    fs::path drive = session.AddDrive("writer", {});
    // Kept to compare at the end: the same bytes mean that the drive was not used.
    std::string medium = FileText(drive);
    session.Enumerate();
    std::string movie = MakeDvdMovie(TitleSets(c.titleVobs));
    fs::path videoTs = fs::path(movie) / "VIDEO_TS";
    for (const std::string& name : c.removed) fs::remove(videoTs / name);
    if (c.namedTitleSets) NameTitleSets(videoTs / "VIDEO_TS.IFO", c.namedTitleSets);
    EXPECT_EQ(BurnDVDFolder(0, 0, movie, BurnSession::OnReport, ""), kBurnStatusPreset) << c.named;
    ASSERT_EQ(session.boxes.size(), 1u) << c.named;
    // The path shows the real folder, followed by the name that was looked for.
    EXPECT_EQ(session.boxes[0].text, "Could not find file " + movie + "VIDEO_TS/" + c.named);
    EXPECT_FALSE(fs::exists(session.drives / "writer.img")) << c.named;
    EXPECT_EQ(FileText(drive), medium) << c.named;
  }
}

// The watchdog opens the FIFO's other end after a second, so that a burn
// that blocks on it ends and the test can tell.
TEST_F(BurnTest, FifoOrDeviceAmongTheFilesIsRefusedWithoutBlocking) {
  // A FIFO would block the reader when opened, and a device such as /dev/zero never ends; both
  // have to be refused by their type, before they are opened for reading.
  struct Case {
    const char* name;
    bool fifo;  // else a link to a character device
  } cases[] = {{"VIDEO_TS.BUP", true}, {"VTS_01_1.VOB", true}, {"VTS_01_2.VOB", false}};
  for (const Case& c : cases) {
    BurnSession session;
    session.AddDrive("writer", {});
    session.Enumerate();
    std::string movie = MakeDvdMovie(SmallVideoTs());
    fs::path file = fs::path(movie) / "VIDEO_TS" / c.name;
    fs::remove(file);
    if (c.fifo) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else fs::create_symlink("/dev/zero", file);
    // Shared with the watchdog thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      // Looks every 10 ms, so a burn that returns in time does not make each case wait out the
      // full second.
      while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Without blocking, this open works just when a reader is waiting; otherwise it fails at
      // once and the watchdog cannot hang itself.
      if (!done && c.fifo) ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
    });
    auto start = std::chrono::steady_clock::now();
    int status = BurnDVDFolder(0, 0, movie, BurnSession::OnReport, "");
    auto took = std::chrono::steady_clock::now() - start;
    done = true;
    // Joined before the checks, since an ASSERT that left the loop with the thread still running
    // would end the program.
    watchdog.join();
    EXPECT_NE(status, 0) << c.name;
    // A burn that had to be freed by the watchdog took at least this second.
    EXPECT_LT(took, std::chrono::seconds(1)) << c.name;
    ASSERT_EQ(session.boxes.size(), 1u) << c.name;
    EXPECT_EQ(session.boxes[0].text, file.string() + " is not a regular file");
    EXPECT_FALSE(fs::exists(session.drives / "writer.img")) << c.name;
  }
}

// File systems that tell case apart may hold the folder in lower case; it must still be found, and
// the names on the disc come out in upper case.
TEST_F(BurnTest, LowerCaseFolderAndNamesAreBurned) {
  fs::path movie = FreshFolder("DVD Movie");
  std::vector<DvdFile> files = SmallVideoTs();
  for (DvdFile& f : files)
    for (char& ch : f.name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  WriteDvdFiles(movie / "video_ts", files);
  Writer({kBlankDvdR});
  EXPECT_EQ(BurnDVDFolder(0, 0, movie.string() + "/", BurnSession::OnReport, ""), 0);
  // An unexpected box is shown with its text, which tells more than a count.
  for (const auto& box : session_.boxes) ADD_FAILURE() << box.text;
  CommandResult iso = RunChecker({"isoinfo", "-l", "-i", image_});
  EXPECT_NE(iso.output.find("Directory listing of /VIDEO_TS/"), std::string::npos) << iso.output;
  EXPECT_NE(iso.output.find("VTS_01_2.VOB;1"), std::string::npos) << iso.output;
}

// A change to one file of the folder, made once, at a chosen point of a burn.
struct FileChange {
  std::string name;
  void (*apply)(const fs::path&);
  int atPercent = 0;  // during the write, at the first report of this percent
  bool done = false;
};

// Points to a local of the running case, so the pump hook has to be taken off before that case
// ends.
FileChange* g_change = nullptr;
std::string g_changedFolder;

void ApplyChange() {
  g_change->apply(fs::path(g_changedFolder) / g_change->name);
  g_change->done = true;
}

// The pump calls this many times during a burn; done limits it to one change. With atPercent 0 it
// does nothing, because then the message box hook makes the change.
void ChangeFromThePump() {
  if (!g_change->done && g_change->atPercent && !BurnSession::reports.empty() &&
      BurnSession::reports.back().percent >= g_change->atPercent)
    ApplyChange();
}

// Takes off one sector, so the file must have at least 2048 bytes.
void Shrink(const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 2048); }
// Less than a sector, so the number of sectors the file needs may well stay the same.
void Grow(const fs::path& file) { std::ofstream(file, std::ios::app) << std::string(100, 'x'); }
// Size and content stay the same, so the time stamp is all that can give this change away.
void Touch(const fs::path& file) {
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(10));
}

TEST_F(BurnTest, FileChangedAfterTheImageWasMadeNeverBurnsWithSuccess) {
  // The moments cover a file changed before a sector is written, one changed before the write gets
  // to it and one changed after its data went to the disc. The last shows that the files are also
  // checked once they have been read.
  struct Point {
    const char* when;
    std::string name;
    int atPercent;  // 0: while the writer asks for a disc
  } points[] = {{"before the write", "VTS_01_1.VOB", 0},
                {"before the write reads it", "VTS_01_2.VOB", 1},
                {"after the write read it", "VIDEO_TS.IFO", 60}};
  struct Change {
    const char* what;
    void (*apply)(const fs::path&);
  } changes[] = {{"shrunk", Shrink}, {"grown", Grow}, {"touched", Touch}};
  for (const Point& p : points) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.what) + " " + p.when);
      BurnSession session;
      DriveSpec spec;
      // The empty drive brings up the question in every run, which gives a moment between making
      // the image and writing it.
      spec.media = {"none", kBlankDvdR};
      fs::path drive = session.AddDrive("writer", spec);
      session.Enumerate();
      std::string movie = MakeDvdMovie(SmallVideoTs());
      FileChange change{p.name, c.apply, p.atPercent};
      g_change = &change;
      g_changedFolder = movie + "VIDEO_TS";
      // Records the box itself, because it replaces the session's hook, and answers OK each time
      // so that the burn goes on to the blank disc.
      MessageBoxHook answer = SetMessageBoxHook([&](const MessageBoxRequest& request) {
        session.boxes.push_back(request);
        if (p.atPercent == 0 && !change.done) ApplyChange();
        return IDOK;
      });
      PumpMessagesHook pump = SetPumpMessagesHook(ChangeFromThePump);
      int status = BurnDVDFolder(0, 0, movie, BurnSession::OnReport, "");
      // Both hooks go back before the checks, as an ASSERT may leave the test and the hooks refer
      // to locals.
      SetPumpMessagesHook(pump);
      SetMessageBoxHook(answer);
      // Without this, a change that was never made could pass for one that was noticed.
      EXPECT_TRUE(change.done);
      EXPECT_NE(status, 0);
      // The question for a disc and then the failure, in this order.
      ASSERT_EQ(session.boxes.size(), 2u);
      EXPECT_EQ(session.boxes[0].text, kNoDisc);
      EXPECT_EQ(session.boxes[1].text,
                "Writting failed, exception 4, status " + std::to_string(ESTALE) + ", text 'The file " +
                    g_changedFolder + "/" + p.name + " changed after the image was made'\n");
      std::string medium = CurrentMedium(drive);
      if (p.atPercent == 0) {
        // The change is noticed before the write starts, so the disc can still be used.
        EXPECT_EQ(medium, kBlankDvdR);  // not a sector written
        EXPECT_TRUE(BurnSession::reports.empty());
      } else {
        // A disc that is not closed cannot pass for a finished one.
        EXPECT_EQ(medium.substr(medium.size() - 2), ",0") << medium;  // never closed
      }
    }
  }
  g_change = nullptr;
}

TEST_F(BurnTest, FolderGivenDirectlyAndWithoutRecorder) {
  Writer({kBlankDvdR});
  // No recorder is chosen, so the burn is refused without a box.
  EXPECT_EQ(BurnDVDFolder(-1, 0, movie_, BurnSession::OnReport, ""), kBurnStatusPreset);
  EXPECT_FALSE(fs::exists(image_));
  std::string direct = movie_ + "VIDEO_TS";  // no trailing slash either
  burnkit::Failure failure;
  // The direct call below runs without BurnDVDFolder, so the kit is started and shut down around
  // it here.
  ASSERT_EQ(burnkit::StartUp(failure), 0);
  EXPECT_EQ(DVDVideoTrackAtOnceFromTree(direct, 64, 0, 0, 0, 0), 0);
  burnkit::ShutDown();
  // The path is passed by reference and comes back with the slash added, so the caller's string
  // changes.
  EXPECT_EQ(direct, movie_ + "VIDEO_TS/");
  EXPECT_TRUE(session_.boxes.empty());
  EXPECT_TRUE(fs::exists(image_));
}

}  // namespace
