// Recording the screen of the virtual X server this test runs under (its
// DISPLAY) through "-grab x11grab", judged by mpeg2dec.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/M2V/transcoder_runs.h"
#include "tests/support/elementary_checkers.h"

namespace {

using ScreenGrabTest = TranscoderFolderTest;

TEST_F(ScreenGrabTest, TwoSecondsOfTheScreenGiveFiftyPictures) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
  const std::filesystem::path m2v = folder_ / "cap.m2v";
  std::string printed;
  ASSERT_EQ(RunTranscodeMain({"-s", "640x480", "-r", "25", "-grab", "x11grab", "-t", "2", m2v.string()}, &printed), 0)
      << printed;
  const checkers::Mpeg2Report video = checkers::InspectMpeg2(m2v);
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 480);
  EXPECT_DOUBLE_EQ(video.fps, 25);
  EXPECT_NEAR(static_cast<double>(video.pictureTypes.size()), 50, 3) << video.pictureTypes;
}

}  // namespace
