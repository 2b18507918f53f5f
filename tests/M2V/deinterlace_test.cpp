// The deinterlacing line filter.
#include <gtest/gtest.h>

#include "M2V/deinterlace.h"
#include "platform/libav/handles.h"

namespace {

FramePtr Picture(int width, int height) {
  FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  return frame;
}

TEST(Deinterlace, BottomFieldIsRebuiltFromTheLinesAround) {
  FramePtr in = Picture(16, 8);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < (p ? 4 : 8); ++y)
      for (int x = 0; x < (p ? 8 : 16); ++x) in->data[p][y * in->linesize[p] + x] = y % 2 ? (p ? 50 : 0) : 100;
  FramePtr out(av_frame_alloc());
  ASSERT_TRUE(DeinterlacePicture(in.get(), out.get()));
  // Top-field lines stay; an odd line between 100s: (-0 + 400 + 0 + 400 - 0 + 4) / 8 = 100.
  EXPECT_EQ(out->data[0][0], 100);
  EXPECT_EQ(out->data[0][3 * out->linesize[0] + 5], 100);
  // The last line has nothing below it: (-0 + 400 + 0 + 0 - 0 + 4) / 8 = 50.
  EXPECT_EQ(out->data[0][7 * out->linesize[0]], 50);
  // Chroma rows 100, 50, 100, 50; above the top the first line repeats:
  // (-100 + 400 + 100 + 400 - 50 + 4) / 8 = 94.
  EXPECT_EQ(out->data[1][1 * out->linesize[1]], 94);
}

TEST(Deinterlace, HeightsNotAMultipleOfFourAreLeftAlone) {
  FramePtr in = Picture(16, 6);
  FramePtr out(av_frame_alloc());
  EXPECT_FALSE(DeinterlacePicture(in.get(), out.get()));
}

}  // namespace
