// The small functions of the window: fitting pictures into boxes, time texts
// and the decoder dialog's line.
#include <gtest/gtest.h>

#include "app/picture_fit.h"
#include "app/small_dialogs.h"
#include "app/time_text.h"

namespace {

struct FitCase {
  RECT box;
  int w, h;
  bool enlarge;
  RECT expected;
};

TEST(FitImageRect, CentresAndShrinksOrGrowsKeepingProportions) {
  const FitCase cases[] = {
      {{0, 0, 107, 82}, 320, 240, false, {0, 1, 107, 81}},    // wide picture: the width limits
      {{0, 0, 107, 82}, 50, 40, false, {28, 21, 78, 61}},     // small picture: kept, centred
      {{0, 0, 107, 82}, 50, 40, true, {2, 0, 105, 82}},       // enlarged to the box height
      {{0, 0, 107, 82}, 100, 400, false, {43, 0, 64, 82}},   // tall picture: the height limits
      {{10, 20, 117, 102}, 320, 240, false, {10, 21, 117, 101}},  // the box's own origin
      {{0, 0, 107, 82}, 0, 240, false, {0, 0, 0, 0}},         // no width: nothing
      {{5, 0, 5, 82}, 320, 240, false, {0, 0, 0, 0}},         // empty box: nothing
  };
  for (const FitCase& c : cases) {
    const RECT r = FitImageRect(c.box.left, c.box.top, c.box.right, c.box.bottom, c.w, c.h, c.enlarge);
    EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.expected.right) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.w << "x" << c.h;
  }
}

TEST(FormatDuration, HoursMinutesSeconds) {
  const std::pair<int, const char*> cases[] = {
      {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {4000, "01:06:40"}, {100 * 3600 + 1, "100:00:01"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text);
}

TEST(MissingDecoderText, NamesTheStreamWithoutDecoder) {
  EXPECT_NE(MissingDecoderText(VFW_S_VIDEO_NOT_RENDERED).find("video stream"), std::string::npos);
  EXPECT_NE(MissingDecoderText(VFW_S_AUDIO_NOT_RENDERED).find("audio stream"), std::string::npos);
  EXPECT_NE(MissingDecoderText(VFW_E_CANNOT_RENDER).find("None of its streams"), std::string::npos);
  EXPECT_NE(MissingDecoderText(VFW_E_INVALID_FILE_FORMAT).find("damaged"), std::string::npos);
  EXPECT_NE(MissingDecoderText(VFW_S_VIDEO_NOT_RENDERED).find("FFmpeg decoder packages"), std::string::npos);
}

}  // namespace
