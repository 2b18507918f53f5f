// The converter's description of media files.
#include <gtest/gtest.h>

#include <fstream>

#include "app/converter.h"
#include "tests/app/run_fixture.h"

namespace fs = std::filesystem;

namespace {

// The start values are ones a successful description would not give, so a test can tell a field
// set to 0 from one never written.
struct FileInfo {
  HRESULT hr = S_OK;
  double frameRate = -1, duration = -1;
  int hasVideo = -1, hasAudio = -1, width = -1, height = -1;
  int bitRate = 1234;  // written only once the streams were read
};

FileInfo Describe(const fs::path& path) {
  CConverter converter;
  FileInfo i;
  i.hr = converter.GetFileInfo(path.string(), &i.frameRate, &i.duration, &i.hasVideo, &i.hasAudio, &i.width,
                               &i.height, &i.bitRate);
  return i;
}

TEST(Converter, DescribesStreamsAndRefusesEmptyFiles) {
  const fs::path folder = apptest::FreshFolder("media");
  std::ofstream(folder / "empty.wmv");
  // A missing file and an empty one must fail alike: the other fields are reset to 0, while the
  // bit rate keeps its start value.
  for (const char* name : {"missing.wmv", "empty.wmv"}) {
    const FileInfo i = Describe(folder / name);
    EXPECT_EQ(i.hr, E_FAIL) << name;
    EXPECT_EQ(i.frameRate + i.duration, 0) << name;
    EXPECT_EQ(i.hasVideo + i.hasAudio + i.width + i.height, 0) << name;
    EXPECT_EQ(i.bitRate, 1234) << name;
  }

  apptest::MakeSource(folder / "clip.wmv", 2, true);
  const FileInfo clip = Describe(folder / "clip.wmv");
  EXPECT_TRUE(SUCCEEDED(clip.hr));
  EXPECT_EQ(clip.hasVideo, 1);
  EXPECT_EQ(clip.hasAudio, 1);
  EXPECT_EQ(clip.width, 176);
  EXPECT_EQ(clip.height, 144);
  EXPECT_NEAR(clip.frameRate, 15, 0.01);
  EXPECT_NEAR(clip.duration, 2, 0.2);
  // The expected rate is derived from the whole file, not from stream headers. The cast drops the
  // fraction of bytes per second before the multiplication, so 1000.9 bytes give 8000 bits, not
  // 8007.
  EXPECT_EQ(clip.bitRate, static_cast<int>(fs::file_size(folder / "clip.wmv") / clip.duration) * 8);

  testmedia::MediaSpec spec;
  spec.video = testmedia::VideoCodec::None;
  spec.durationSeconds = 1.5;
  testmedia::MakeTestMedia(folder / "sound.wma", spec);
  const FileInfo sound = Describe(folder / "sound.wma");
  // A sound-only file succeeds in describing its audio, with size and frame rate at 0.
  EXPECT_EQ(sound.hasVideo, 0);
  EXPECT_EQ(sound.hasAudio, 1);
  EXPECT_EQ(sound.width + sound.height, 0);
  EXPECT_EQ(sound.frameRate, 0);
  EXPECT_NEAR(sound.duration, 1.5, 0.2);
}

}  // namespace
