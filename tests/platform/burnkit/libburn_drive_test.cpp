#include "platform/burnkit/libburn_drive.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/burnkit/kit.h"
#include "platform/burnkit/virtual_recorder.h"
#include "tests/platform/burnkit/burn_fixtures.h"
#include "tests/platform/burnkit/image_fixtures.h"

namespace fs = std::filesystem;
using namespace burnkit;
using namespace burntest;

namespace {

void OwnHandler(int) {}

int CountProgress(int event, void* context, void*, void*) {
  if (event == kEventWriteProgress) ++*static_cast<int*>(context);
  return 0;
}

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

  EXPECT_EQ(std::signal(SIGINT, previous), &OwnHandler);
  EXPECT_GT(pseudoEvents, 0);
  EXPECT_TRUE(SameFileContent(pseudo, drives / "writer.img"));
  EXPECT_EQ(fs::file_size(pseudo), std::uint64_t{image->SectorCount()} * kSectorSize);
}

int CancelAtFirstProgress(int event, void* context, void*, void*) {
  auto* burner = static_cast<std::unique_ptr<Burner>*>(context);
  if (event == kEventWriteProgress && *burner) (*burner)->Cancel();
  return 0;
}

TEST(LibburnDrive, CancelEndsTheWriteWithTheCancelledResult) {
  fs::path pseudo = FreshFolder("pseudo") / "disc.img";
  fs::path source = FreshFolder("VIDEO_TS");
  // Big enough that the write is still running at the first progress poll.
  WriteDvdFiles(source, {{"VIDEO_TS.IFO", 2048}, {"VTS_01_1.VOB", 400u << 20, true}});
  KitTree tree;
  BuildKitTree(tree, source, {"VIDEO_TS.IFO", "VTS_01_1.VOB"});
  auto image = MakeImage(tree, "DVD");
  ASSERT_TRUE(image);
  SetKitSettings({FreshFolder("drives"), false, {"stdio:" + pseudo.string()}});
  Failure failure;
  ASSERT_EQ(StartUp(failure), 0) << failure.text;
  std::unique_ptr<Burner> burner;
  ASSERT_EQ(CreateBurner(burner, failure, CancelAtFirstProgress, &burner, {kPseudoDrivePort, 0, 0, 0}, 64), 0);
  failure.status = 31;
  EXPECT_EQ(burner->WriteTrackAtOnce(*image, false, failure), kExceptionCancelled);
  EXPECT_EQ(failure.status, 31);
  burner.reset();
  ShutDown();
  EXPECT_LT(fs::file_size(pseudo), std::uint64_t{image->SectorCount()} * kSectorSize);
}

}  // namespace
