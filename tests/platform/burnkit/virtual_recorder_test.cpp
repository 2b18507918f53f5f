/*
 * Runs the kit on virtual drives, each described by a file that gives its product, what it writes,
 * its media and the failures it reports; written sectors land in an .img file beside it. The
 * fixture prepares a small DVD image, a test writes its drive files, then calls Start and opens
 * burners by target number. The order matters, because the settings and StartUp take in the folder
 * as it is then. One callback collects the events of the device search and of the burners in a
 * shared record. Many tests compare what the burner returns with the medium line that the drive
 * file holds afterwards.
 */
#include "platform/burnkit/virtual_recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "platform/burnkit/kit.h"
#include "tests/platform/burnkit/burn_fixtures.h"
#include "tests/platform/burnkit/image_fixtures.h"

namespace fs = std::filesystem;
using namespace burnkit;
using namespace burntest;

namespace {

// What the callback has seen: found keeps the address bytes of the devices, progress the pairs of
// total and written sectors in order of arrival. onProgress, when set, runs inside the callback,
// so it can act on a write that is still going on.
struct Events {
  std::vector<std::vector<std::uint8_t>> found;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::function<void(std::int64_t, std::int64_t)> onProgress;
};

// The meaning of the two pointers depends on the event: for a found device the first one leads to
// five address bytes, for progress they lead to the total and the written count. The values are
// copied out, so nothing here relies on the pointers after the return. The pair is stored before
// onProgress runs, so an event that cancels the write is recorded too.
int RecordEvent(int event, void* context, void* first, void* second) {
  auto* events = static_cast<Events*>(context);
  if (event == kEventDeviceFound) {
    auto* address = static_cast<std::uint8_t*>(first);
    events->found.emplace_back(address, address + 5);
  } else if (event == kEventWriteProgress) {
    auto total = *static_cast<std::int64_t*>(first);
    auto written = *static_cast<std::int64_t*>(second);
    events->progress.emplace_back(total, written);
    if (events->onProgress) events->onProgress(total, written);
  }
  return 0;
}

// Burners are locals of the test bodies, so they are gone before TearDown shuts the kit down, and
// the image and the event record they use outlive them.
class VirtualRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_ = FreshFolder("drives");
    fs::path source = FreshFolder("VIDEO_TS");
    WriteDvdFiles(source, SmallVideoTs());
    std::vector<std::string> names;
    for (const auto& f : SmallVideoTs()) names.push_back(f.name);
    BuildKitTree(tree_, source, names);
    image_ = MakeImage(tree_, "DVD");
  }
  void TearDown() override { ShutDown(); }

  // Starts the kit over the drives written so far.
  void Start() {
    SetKitSettings({drives_, false, {}});
    Failure failure;
    // A failed ASSERT in a helper leaves only the helper; the test body would go on, and Open
    // would then report its own failure.
    ASSERT_EQ(StartUp(failure), 0) << failure.text;
  }

  // Returns null when the drive cannot be opened, with the failure already recorded, so callers
  // assert the pointer before they use it.
  std::unique_ptr<Burner> Open(int target) {
    std::unique_ptr<Burner> burner;
    Failure failure;
    EXPECT_EQ(CreateBurner(burner, failure, RecordEvent, &events_,
                           {kVirtualRecorderPort, 0, target, 0}, 64),
              0)
        << failure.text;
    return burner;
  }

  fs::path drives_;
  KitTree tree_;
  std::unique_ptr<DiscImage> image_;
  Events events_;
};

TEST_F(VirtualRecorderTest, SearchReportsEveryDriveWithItsNameAndFacts) {
  DriveSpec cd;
  cd.product = "CD WRITER";
  cd.writes = "CD-R,CD-RW";
  // The two file names sort in the order in which they are written, so a-cd is target 0 and b-dvd
  // target 1.
  WriteDriveFile(drives_, "a-cd", cd);
  DriveSpec dvd;
  dvd.writes = "DVD+R";
  dvd.device = "/dev/sr1";
  WriteDriveFile(drives_, "b-dvd", dvd);
  Start();
  Failure failure;
  ASSERT_EQ(FindDevices(kDeviceTypeCdDvd, 0, RecordEvent, &events_, failure), 0);
  ASSERT_EQ(events_.found.size(), 2u);
  // After the leading 5 the bytes follow the order of DeviceAddress: port, zero, target, zero.
  // Only the fourth byte tells the two drives apart.
  EXPECT_EQ(events_.found[0], (std::vector<std::uint8_t>{5, kVirtualRecorderPort, 0, 0, 0}));
  EXPECT_EQ(events_.found[1], (std::vector<std::uint8_t>{5, kVirtualRecorderPort, 0, 1, 0}));
  std::string name;
  ASSERT_EQ(GetDeviceName({kVirtualRecorderPort, 0, 0, 0}, name, failure), 0);
  // A drive without a device entry is named "virtual:" plus its file's name; b-dvd sets one and
  // gets it back unchanged.
  EXPECT_EQ(name, "virtual:a-cd");
  ASSERT_EQ(GetDeviceName({kVirtualRecorderPort, 0, 1, 0}, name, failure), 0);
  EXPECT_EQ(name, "/dev/sr1");
  // Target 2 is one past the last of the two drives.
  EXPECT_EQ(GetDeviceName({kVirtualRecorderPort, 0, 2, 0}, name, failure), kExceptionDeviceNotFound);

  auto cdBurner = Open(0);
  auto dvdBurner = Open(1);
  ASSERT_TRUE(cdBurner && dvdBurner);
  DeviceInformation info;
  ASSERT_EQ(cdBurner->GetDeviceInformation(info, failure), 0);
  EXPECT_EQ(info.vendor, "VPLYVEX");
  EXPECT_EQ(info.product, "CD WRITER");
  ReadWriteCapabilities caps;
  DvdPlusCapabilities plus;
  ASSERT_EQ(cdBurner->GetCapabilities(caps, failure), 0);
  ASSERT_EQ(cdBurner->GetDvdPlusCapabilities(plus, failure), 0);
  // DVD+R and DVD+RW are reported by a structure of their own, so it takes both calls to know what
  // a drive can write.
  EXPECT_TRUE(caps.cdRWrite);
  EXPECT_FALSE(caps.dvdRWrite || caps.dvdRamWrite || plus.dvdPlusRWrite || plus.dvdPlusRwWrite);
  ASSERT_EQ(dvdBurner->GetCapabilities(caps, failure), 0);
  ASSERT_EQ(dvdBurner->GetDvdPlusCapabilities(plus, failure), 0);
  EXPECT_FALSE(caps.dvdRWrite || caps.dvdRamWrite || plus.dvdPlusRwWrite);
  EXPECT_TRUE(plus.dvdPlusRWrite);
}

TEST_F(VirtualRecorderTest, WriteStreamsTheImageWithProgressThenCloseAndEject) {
  fs::path drive = WriteDriveFile(drives_, "writer", {});
  Start();
  auto burner = Open(0);
  ASSERT_TRUE(burner);
  Failure failure;
  TrackInformation track;
  DiscInformation disc;
  // Asked for track 255, the drive gives the address behind the last written sector: 0 on the
  // blank disc, and the image's sector count after the write.
  ASSERT_EQ(burner->GetTrackInformation(255, track, failure), 0);
  EXPECT_EQ(track.nextWritableAddress, 0u);
  ASSERT_EQ(burner->WriteTrackAtOnce(*image_, false, failure), 0) << failure.text;

  const std::int64_t total = image_->SectorCount();
  // With at least three events the comparison below has something to work on. The written count
  // must grow strictly, so a repeated event would fail, and the last event must report the full
  // total.
  ASSERT_GT(events_.progress.size(), 2u);
  for (std::size_t i = 0; i < events_.progress.size(); ++i) {
    EXPECT_EQ(events_.progress[i].first, total);
    if (i) {
      EXPECT_GT(events_.progress[i].second, events_.progress[i - 1].second);
    }
  }
  EXPECT_EQ(events_.progress.back().second, total);
  fs::path expected = FreshFolder("expected") / "disc.iso";
  // The reference comes from the same image, streamed to a file without a drive in between.
  WriteImageFile(*image_, expected);
  EXPECT_TRUE(SameFileContent(drives_ / "writer.img", expected));

  ASSERT_EQ(burner->GetTrackInformation(255, track, failure), 0);
  EXPECT_EQ(track.nextWritableAddress, static_cast<std::uint32_t>(total));
  ASSERT_EQ(burner->GetDiscInformation(disc, failure), 0);
  EXPECT_EQ(disc.status, DiscStatus::kAppendable);
  // The fields are the disc type, its size in sectors, whether it is erasable, the sectors used
  // and whether it is closed. The write alone moves only the fourth field, from 0 to total;
  // CloseDisc then sets the last one.
  EXPECT_EQ(CurrentMedium(drive), "DVD-R,2298496,0," + std::to_string(total) + ",0");
  ASSERT_EQ(burner->CloseDisc(failure), 0);
  EXPECT_EQ(CurrentMedium(drive), "DVD-R,2298496,0," + std::to_string(total) + ",1");
  ASSERT_EQ(burner->Eject(failure), 0);
  EXPECT_EQ(burner->TestUnitReady(failure), kExceptionMediumNotPresent);
  EXPECT_EQ(failure.text, "Medium not present");
}

TEST_F(VirtualRecorderTest, ImageFileOnAnotherFileSystemGetsTheSameBytes) {
  // The kernel copies file data only within one file system; across two it
  // goes through memory.
  fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
  // Replaces the fixture's folder before Start reads it. The process id in the name keeps test
  // programs that run at once apart.
  drives_ = shm / ("vp-burn-drives-" + std::to_string(::getpid()));
  fs::create_directories(drives_);
  WriteDriveFile(drives_, "writer", {});
  Start();
  auto burner = Open(0);
  ASSERT_TRUE(burner);
  Failure failure;
  ASSERT_EQ(burner->WriteTrackAtOnce(*image_, false, failure), 0) << failure.text;
  fs::path expected = FreshFolder("expected") / "disc.iso";
  WriteImageFile(*image_, expected);
  EXPECT_TRUE(SameFileContent(drives_ / "writer.img", expected));
  fs::remove_all(drives_);
}

TEST_F(VirtualRecorderTest, CancelFromTheProgressCallbackFailsTheWriteAndLeavesTheDiscOpen) {
  fs::path drive = WriteDriveFile(drives_, "writer", {});
  Start();
  auto burner = Open(0);
  ASSERT_TRUE(burner);
  Burner* raw = burner.get();
  events_.onProgress = [raw](std::int64_t total, std::int64_t written) {
    // Whole percents in 64-bit arithmetic. If events came at 28 and 34 percent, the second would
    // cancel, and the last one recorded must still lie below the 40 checked further down.
    if (written * 100 / total >= 30) raw->Cancel();
  };
  Failure failure;
  failure.status = 31;
  EXPECT_EQ(burner->WriteTrackAtOnce(*image_, false, failure), kExceptionCancelled);
  EXPECT_EQ(failure.status, 31);
  std::int64_t written = events_.progress.back().second;
  EXPECT_LT(written * 100 / image_->SectorCount(), 40);
  // The sectors written up to the cancel stay counted as used, in step with the last progress
  // event, and the closing 0 shows that the disc can still be appended to.
  EXPECT_EQ(CurrentMedium(drive), "DVD-R,2298496,0," + std::to_string(written) + ",0");
}

TEST_F(VirtualRecorderTest, InjectedFailuresComeBackWithExceptionStatusSenseAndText) {
  using Call = std::function<long(Burner&, Failure&)>;
  // operation is the key under which the drive file stores the failure, and call is the burner
  // method that must report it.
  struct Case {
    const char* operation;
    Call call;
  } cases[] = {
      {"DeviceInformation", [](Burner& b, Failure& f) { DeviceInformation i; return b.GetDeviceInformation(i, f); }},
      {"Capabilities", [](Burner& b, Failure& f) { ReadWriteCapabilities c; return b.GetCapabilities(c, f); }},
      {"DvdPlusCapabilities", [](Burner& b, Failure& f) { DvdPlusCapabilities c; return b.GetDvdPlusCapabilities(c, f); }},
      {"ProbeWriteModes", [](Burner& b, Failure& f) { WriteModes m; return b.ProbeWriteModes(m, f); }},
      {"TestUnitReady", [](Burner& b, Failure& f) { return b.TestUnitReady(f); }},
      {"TrackInformation", [](Burner& b, Failure& f) { TrackInformation t; return b.GetTrackInformation(255, t, f); }},
      {"DiscInformation", [](Burner& b, Failure& f) { DiscInformation d; return b.GetDiscInformation(d, f); }},
      {"GetUnderrunProtection", [](Burner& b, Failure& f) { bool on, can; return b.GetBufferUnderrunProtection(on, can, f); }},
      {"SetUnderrunProtection", [](Burner& b, Failure& f) { return b.SetBufferUnderrunProtection(true, f); }},
      {"SetSpeeds", [](Burner& b, Failure& f) { return b.SetSpeeds(kMaximumSpeed, kMaximumSpeed, f); }},
      {"Blank", [](Burner& b, Failure& f) { return b.Blank(BlankMode::kFull, f); }},
      {"PowerCalibration", [](Burner& b, Failure& f) { return b.PowerCalibration(f); }},
      {"WriteTrackAtOnce", [this](Burner& b, Failure& f) { return b.WriteTrackAtOnce(*image_, false, f); }},
      {"CloseDisc", [](Burner& b, Failure& f) { return b.CloseDisc(f); }},
      {"Eject", [](Burner& b, Failure& f) { return b.Eject(f); }},
  };
  DriveSpec spec;
  // Each operation gets a number of its own, 20 for DeviceInformation up to 34 for Eject, so a
  // failure reported for the wrong operation shows.
  int exception = 20;
  // An entry holds exception, status, three hexadecimal sense values and text, as in
  // "20,7,03/0C/01,DeviceInformation broke, badly". The text is last and has a comma of its own,
  // which must survive the reading.
  for (const Case& c : cases)
    spec.failures[c.operation] = std::to_string(exception++) + ",7,03/0C/01," + c.operation + " broke, badly";
  spec.failures["CreateBurner"] = "5,19,00/00/00,No such drive";
  WriteDriveFile(drives_, "broken", spec);
  // A drive that fails in CreateBurner never gets to its other failures, so the second drive file
  // is written without that entry.
  spec.failures.erase("CreateBurner");
  WriteDriveFile(drives_, "faulty", spec);
  Start();

  std::unique_ptr<Burner> none;
  Failure failure;
  EXPECT_EQ(CreateBurner(none, failure, RecordEvent, &events_, {kVirtualRecorderPort, 0, 0, 0}, 64), 5);
  EXPECT_EQ(failure.status, 19);
  EXPECT_EQ(failure.text, "No such drive");

  auto burner = Open(1);
  ASSERT_TRUE(burner);
  // Counts again from the start, as the loop visits the cases in the order in which the numbers
  // were given out.
  exception = 20;
  for (const Case& c : cases) {
    Failure f;
    EXPECT_EQ(c.call(*burner, f), exception++) << c.operation;
    EXPECT_EQ(f.status, 7) << c.operation;
    EXPECT_EQ(f.text, std::string(c.operation) + " broke, badly");
    EXPECT_EQ(f.scsi.senseKey, 3);
    EXPECT_EQ(f.scsi.additionalSenseCode, 0x0C);
    EXPECT_EQ(f.scsi.additionalSenseQualifier, 1);
  }
}

TEST_F(VirtualRecorderTest, ImageLargerThanTheFreeSpaceFailsBeforeAnySectorIsWritten) {
  DriveSpec spec;
  // 2298496 sectors less 2298000 used leaves 496, fewer than the image needs. The refusal must
  // leave no trace: no progress event, no .img file and an unchanged medium line.
  spec.media = {"DVD-R,2298496,0,2298000,0"};
  fs::path drive = WriteDriveFile(drives_, "writer", spec);
  Start();
  auto burner = Open(0);
  ASSERT_TRUE(burner);
  Failure failure;
  EXPECT_EQ(burner->WriteTrackAtOnce(*image_, false, failure), kExceptionNotEnoughSpace);
  EXPECT_EQ(failure.text, "The image of " + std::to_string(image_->SectorCount()) +
                              " sectors does not fit in the 496 free sectors of the disc");
  EXPECT_TRUE(events_.progress.empty());
  EXPECT_FALSE(fs::exists(drives_ / "writer.img"));
  EXPECT_EQ(CurrentMedium(drive), "DVD-R,2298496,0,2298000,0");
}

TEST_F(VirtualRecorderTest, BlankingAndTheMediaQueue) {
  DriveSpec spec;
  // The media come into the tray in this order. The first is an empty tray, the second an erasable
  // closed disc, the third a closed disc that cannot be erased; Eject brings in the third.
  spec.media = {"none", "DVD-RW,2298496,1,5000,1", "DVD-R,2298496,0,5000,1"};
  fs::path drive = WriteDriveFile(drives_, "writer", spec);
  Start();
  auto burner = Open(0);
  ASSERT_TRUE(burner);
  Failure failure;
  // The empty tray is seen once; then the next disc is in.
  EXPECT_EQ(burner->TestUnitReady(failure), kExceptionMediumNotPresent);
  ASSERT_EQ(burner->TestUnitReady(failure), 0);
  DiscInformation disc;
  ASSERT_EQ(burner->GetDiscInformation(disc, failure), 0);
  EXPECT_TRUE(disc.erasable);
  EXPECT_EQ(disc.status, DiscStatus::kComplete);
  ASSERT_EQ(burner->Blank(BlankMode::kFull, failure), 0);
  // Blanking resets the used sectors from 5000 to 0 and the closed mark from 1 to 0, but keeps
  // type and size.
  EXPECT_EQ(CurrentMedium(drive), "DVD-RW,2298496,1,0,0");
  ASSERT_EQ(burner->Eject(failure), 0);
  EXPECT_EQ(burner->Blank(BlankMode::kFull, failure), kExceptionIncompatibleMedium);
  EXPECT_EQ(failure.text, "The DVD-R disc cannot be blanked");
  // Both refusals share one exception number, so only the text tells a disc that cannot be blanked
  // from one that is closed.
  EXPECT_EQ(burner->WriteTrackAtOnce(*image_, false, failure), kExceptionIncompatibleMedium);
  EXPECT_EQ(failure.text, "The disc is closed");
}

}  // namespace
