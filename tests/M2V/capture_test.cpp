// Recording without an input file, from the devices libavdevice reaches: the
// messages when a device is missing, and a recording from ALSA's "null"
// device, which every ALSA set-up has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/M2V/transcoder_runs.h"
#include "tests/support/elementary_checkers.h"

namespace fs = std::filesystem;

namespace {

using CaptureTest = TranscoderFolderTest;

TEST_F(CaptureTest, MissingDevicesEndTheTranscodeWithTheirMessage) {
  const std::string m2v = (folder_ / "out.m2v").string(), ac3 = (folder_ / "out.ac3").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-vd", (folder_ / "video9").string(), m2v}, "A>Could not find video grab device\n"},
      // Picture first: a missing camera ends the run before the sound device.
      {{"-vd", (folder_ / "video9").string(), "-ad", "null", m2v, ac3}, "A>Could not find video grab device\n"},
      {{"-ad", "no-such-card", ac3}, "A>Could not find audio grab device\n"},
      // "-grab" takes each of a format's names and opens it on the "-gd" device.
      {{"-gd", (folder_ / "video9").string(), "-grab", "v4l2", m2v},
       "A>" + (folder_ / "video9").string() + ": Error while opening file\n"},
      // Only libavdevice's formats capture: a demuxer is no grab format.
      {{"-grab", "asf", m2v}, "A>Unknown grab format 'asf'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::string printed;
    EXPECT_EQ(RunTranscodeMain(c.args, &printed), 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}

TEST_F(CaptureTest, SoundIsRecordedFromTheAudioDeviceAtTheOutputsRate) {
  const fs::path ac3 = folder_ / "null.ac3";
  std::string printed;
  ASSERT_EQ(RunTranscodeMain({"-ad", "null", "-t", "1", "-ar", "48000", "-ac", "2", ac3.string()}, &printed), 0)
      << printed;
  const checkers::Ac3Report audio = checkers::InspectAc3(ac3);
  EXPECT_TRUE(audio.wholeFile);
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_NEAR(audio.Seconds(), 1, 0.1);
}

}  // namespace
