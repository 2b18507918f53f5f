/*
 * Burns images through the kit's pseudo-drive, whose target is a "stdio:" path, and checks the
 * bytes, the events and the results of failed writes. Each test builds a VIDEO_TS folder and its
 * image, hands the path to SetKitSettings, calls StartUp, opens a burner by device address, writes
 * and calls ShutDown. The burner reports through a plain function with a context pointer, which is
 * either an event counter or the burner's owner. The failing cases change the outcome while a
 * write is under way, one by cancelling, one by changing a source file.
 */
#include "platform/burnkit/libburn_drive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <fstream>
#include <thread>

#include "platform/burnkit/kit.h"
#include "platform/burnkit/virtual_recorder.h"
#include "tests/platform/burnkit/burn_fixtures.h"
#include "tests/platform/burnkit/image_fixtures.h"

namespace fs = std::filesystem;
using namespace burnkit;
using namespace burntest;

namespace {

// Only its address matters: the test compares it with the handler that is installed after the
// burn.
void OwnHandler(int) {}

int CountProgress(int event, void* context, void*, void*) {
  if (event == kEventWriteProgress) ++*static_cast<int*>(context);
  return 0;
}

// The burner is a local, so it is destroyed before the caller turns to the next drive or to
// ShutDown.
long WriteTo(const DeviceAddress& address, const DiscImage& image, int& events) {
  std::unique_ptr<Burner> burner;
  Failure failure;
  long result = CreateBurner(burner, failure, CountProgress, &events, address, 64);
  if (result == 0) {
    WriteModes modes;
    EXPECT_EQ(burner->ProbeWriteModes(modes, failure), 0);
    EXPECT_TRUE(modes.trackAtOnce);
    EXPECT_EQ(burner->TestUnitReady(failure), 0) << failure.text;
    result = burner->WriteTrackAtOnce(image, false, failure);
  }
  EXPECT_EQ(result, 0) << failure.text;
  return result;
}

TEST(LibburnDrive, PseudoDriveGetsTheSameBytesAsTheVirtualDriveAndSignalsStayOurs) {
  fs::path drives = FreshFolder("drives");
  WriteDriveFile(drives, "writer", {});
  fs::path pseudo = FreshFolder("pseudo") / "disc.img";
  fs::path source = FreshFolder("VIDEO_TS");
  WriteDvdFiles(source, SmallVideoTs());
  std::vector<std::string> names;
  for (const auto& f : SmallVideoTs()) names.push_back(f.name);
  KitTree tree;
  BuildKitTree(tree, source, names);
  auto image = MakeImage(tree, "DVD");
  ASSERT_TRUE(image);

  auto previous = std::signal(SIGINT, OwnHandler);
  SetKitSettings({drives, false, {"stdio:" + pseudo.string()}});
  Failure failure;
  ASSERT_EQ(StartUp(failure), 0) << failure.text;
  std::string name;
  ASSERT_EQ(GetDeviceName({kPseudoDrivePort, 0, 0, 0}, name, failure), 0);
  EXPECT_EQ(name, "stdio:" + pseudo.string());
  int virtualEvents = 0, pseudoEvents = 0;
  WriteTo({kVirtualRecorderPort, 0, 0, 0}, *image, virtualEvents);
  WriteTo({kPseudoDrivePort, 0, 0, 0}, *image, pseudoEvents);
  ShutDown();

  // std::signal returns the handler it replaces, so this call puts the earlier one back and also
  // shows that OwnHandler was still installed after both writes and ShutDown.
  EXPECT_EQ(std::signal(SIGINT, previous), &OwnHandler);
  EXPECT_GT(pseudoEvents, 0);
  EXPECT_TRUE(SameFileContent(pseudo, drives / "writer.img"));
  EXPECT_EQ(fs::file_size(pseudo), std::uint64_t{image->SectorCount()} * kSectorSize);
}

// The context is the address of the unique_ptr, since the callback is handed over before the
// burner exists. Until CreateBurner has filled the pointer it is null, hence the check.
int CancelAtFirstProgress(int event, void* context, void*, void*) {
  auto* burner = static_cast<std::unique_ptr<Burner>*>(context);
  if (event == kEventWriteProgress && *burner) (*burner)->Cancel();
  return 0;
}

// A VIDEO_TS folder of one big sparse title VOB.
struct BigImage {
  fs::path source = FreshFolder("VIDEO_TS");
  KitTree tree;
  std::unique_ptr<DiscImage> image;
  explicit BigImage(std::uint64_t vobBytes) {
    WriteDvdFiles(source, {{"VIDEO_TS.IFO", 2048}, {"VTS_01_1.VOB", vobBytes, true}});
    BuildKitTree(tree, source, {"VIDEO_TS.IFO", "VTS_01_1.VOB"});
    image = MakeImage(tree, "DVD");
  }
  std::uint64_t Bytes() const { return std::uint64_t{image->SectorCount()} * kSectorSize; }
};

// Gives the callback the address of the local burner pointer, as CancelAtFirstProgress expects.
// Each call opens and releases the drive anew; drive is only a label for the message.
long WriteOnce(const std::string& drive, const DiscImage& image, BurnerEventCallback callback,
               Failure& failure) {
  std::unique_ptr<Burner> burner;
  long result = CreateBurner(burner, failure, callback, &burner, {kPseudoDrivePort, 0, 0, 0}, 64);
  EXPECT_EQ(result, 0) << drive << ": " << failure.text;
  if (result == 0) result = burner->WriteTrackAtOnce(image, false, failure);
  return result;
}

TEST(LibburnDrive, CancelEndsTheWriteAndTheNextWriteIsNeverAnEmptySuccess) {
  fs::path pseudo = FreshFolder("pseudo") / "disc.img";
  BigImage big(400u << 20);  // still being written at the first progress poll
  ASSERT_TRUE(big.image);
  SetKitSettings({FreshFolder("drives"), false, {"stdio:" + pseudo.string()}});
  Failure failure;
  ASSERT_EQ(StartUp(failure), 0) << failure.text;
  // A value set beforehand: a cancelled write must leave status as it was.
  failure.status = 31;
  EXPECT_EQ(WriteOnce("cancelled", *big.image, CancelAtFirstProgress, failure), kExceptionCancelled);
  EXPECT_EQ(failure.status, 31);
  EXPECT_LT(fs::file_size(pseudo), big.Bytes());
  // libburn winds the cancelled write down after the drive is idle again;
  // the write returns only once it has, so the drive is released and the
  // next burn, right away, gets the whole image.
  EXPECT_EQ(WriteOnce("again", *big.image, nullptr, failure), 0) << failure.text;
  ShutDown();
  EXPECT_EQ(fs::file_size(pseudo), big.Bytes());
}

TEST(LibburnDrive, FileThatGrowsAfterItWasReadFailsTheWrite) {
  // The pseudo-drive writes into a pipe that is read here: the write cannot
  // end before the file has grown, whatever the machine's speed.
  fs::path pipe = FreshFolder("pseudo") / "disc.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  BigImage big(64u << 20);  // more than libburn's fifo holds
  ASSERT_TRUE(big.image);
  fs::path grown = big.source / "VIDEO_TS.IFO";
  // Opening a pipe for reading waits for a writer, so the reader needs a thread of its own.
  std::thread reader([&] {
    std::ifstream in(pipe, std::ios::binary);
    std::vector<char> block(1 << 20);
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::ofstream(grown, std::ios::app) << "more";
    // The last block may be short: read then fails although gcount is above zero, and only the
    // next round ends the loop. Draining the pipe keeps the writer from blocking on a full one.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
  });
  SetKitSettings({FreshFolder("drives"), false, {"stdio:" + pipe.string()}});
  Failure failure;
  ASSERT_EQ(StartUp(failure), 0) << failure.text;
  EXPECT_EQ(WriteOnce("grown", *big.image, nullptr, failure), kExceptionFileRead);
  ShutDown();
  reader.join();
  EXPECT_NE(failure.text.find("VIDEO_TS.IFO changed after the image was made"), std::string::npos)
      << failure.text;
}

}  // namespace
