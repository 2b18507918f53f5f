// The preview pane through the main window's buttons and slider: play, pause,
// seek, stop and the end of the file, judged against the source decoded by
// libavcodec.
#include <gtest/gtest.h>

#include "app/control_ids.h"
#include "app/link_file.h"
#include "app/time_text.h"
#include "platform/gdi/picture_files.h"
#include "platform/sys/clock.h"
#include "platform/ui/window_grab.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/media/media_files.h"
#include "tests/platform/media/reference_decode.h"

using apptest::Click;
using apptest::Pump;
using apptest::RunMainWindow;

namespace {

constexpr double kClipSeconds = 4.0;
// The length of one frame at 15 frames a second, about 0.067 s, used as the tolerance for a
// position reached while playing.
constexpr double kFrameSeconds = 1.0 / 15;

// The media clock runs on this fake clock, so positions are exact.
std::uint64_t fakeNow = 10000;
std::uint64_t FakeClock() { return fakeNow; }

// Lets media time pass with the window's timers running.
void Pass(int ms) {
  // Moves the fake clock in steps of 20 ms and runs the window's messages for 4 ms of real time
  // after each, so timers see time pass gradually. Pass(1200) makes 60 steps; a length that is not
  // a multiple of 20 is rounded up, so 50 gives 60 ms.
  for (int t = 0; t < ms; t += 20) {
    fakeNow += 20;
    Pump(4);
  }
}

double PositionSeconds(CMainDlg& dlg) {
  // Starts at -1, so a call that fails to set it does not look like the start of the clip.
  REFERENCE_TIME position = -1;
  EXPECT_EQ(dlg.m_pGBPreview->GetCurrentPosition(&position), S_OK);
  return static_cast<double>(position) / kUnitsPerSecond;
}

// Grabs the pane and reads the frame number drawn in the test clip's picture. The reader wants
// brightness, so each pixel is the mean of its three channels: 0xFF8040 gives (255 + 128 + 64) / 3
// = 149.
int FrameInPane(CMainDlg& dlg) {
  const PixelSurface shown = GrabWindow(dlg.m_Screen.GetSafeHwnd());
  return mediatest::ReadFrameCounter(shown.width, [&](int x, int y) {
    const std::uint32_t p = shown.row(y)[x];
    return static_cast<int>(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3);
  });
}

// Sends what the slider sends its parent. The position word stays 0, so callers set the slider's
// own position first.
void Scroll(CMainDlg& dlg, WORD code) {
  dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(dlg.m_Slider.GetSafeHwnd()));
}

// The pane shows the stopped picture: ScreenBackground.bmp fills it.
void ExpectBackgroundInPane(CMainDlg& dlg) {
  HBITMAP background = ReadBitmapFile(PicturePath("ScreenBackground.bmp"));
  ASSERT_NE(background, nullptr);
  const PixelSurface& picture = *GetBitmapSurface(background);
  const PixelSurface pane = GrabWindow(dlg.m_Screen.GetSafeHwnd());
  // The points are fractions of width and height because the picture is scaled to the pane: 0.5 is
  // column 160 in something 320 wide. The tolerance of 12 takes up the scaling's small
  // differences.
  for (const auto& [u, v] : {std::pair{0.1, 0.1}, std::pair{0.5, 0.9}, std::pair{0.9, 0.5}}) {
    const COLORREF expected = apptest::PixelAt(picture, static_cast<int>(u * picture.width), static_cast<int>(v * picture.height));
    const COLORREF shown = apptest::PixelAt(pane, static_cast<int>(u * pane.width), static_cast<int>(v * pane.height));
    EXPECT_NEAR(GetRValue(shown), GetRValue(expected), 12) << u << "," << v;
    EXPECT_NEAR(GetGValue(shown), GetGValue(expected), 12) << u << "," << v;
    EXPECT_NEAR(GetBValue(shown), GetBValue(expected), 12) << u << "," << v;
  }
  // Comes last, since picture refers to the surface of this bitmap.
  DeleteObject(background);
}

// Puts the fake clock in place for each test and the earlier one back afterwards. fakeNow is not
// reset in between, so time only moves forward across tests.
class Preview : public testing::Test {
 protected:
  void SetUp() override { previousClock_ = SetClockHook(FakeClock); }
  void TearDown() override { SetClockHook(previousClock_); }
  ClockHook previousClock_ = nullptr;
};

TEST_F(Preview, PlaysPausesSeeksAndStopsOnTheSourcesFrames) {
  testmedia::MediaSpec spec;
  spec.durationSeconds = kClipSeconds;
  const std::string clip = mediatest::Media("preview.wmv", spec).string();
  // Decodes the same file apart from the preview, to tell which frame belongs to a position.
  const mediatest::DecodedFrames decoded = mediatest::DecodeAll(clip);
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    apptest::AddFiles(dlg, responder, {clip});
    Click(dlg, IDC_BTN_PLAY);
    EXPECT_EQ(dlg.m_PreviewStatus, 0) << "Play without a selected entry does nothing";
    dlg.m_FileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);

    Click(dlg, IDC_BTN_PLAY);
    ASSERT_EQ(dlg.m_PreviewStatus, 2);
    EXPECT_TRUE(dlg.m_Slider.IsWindowEnabled());
    Pass(1200);
    // The same button pauses while playing. After 1.2 s the text still says 00:00:01, since it
    // shows whole seconds only.
    Click(dlg, IDC_BTN_PLAY);
    ASSERT_EQ(dlg.m_PreviewStatus, 1);
    EXPECT_EQ(dlg.m_PositionText.GetWindowText(), "Position:00:00:01");
    const double paused = PositionSeconds(dlg);
    EXPECT_NEAR(paused, 1.2, kFrameSeconds);
    // The clock goes on for 400 ms here, so a preview that had not really paused would have moved
    // by six frames.
    Pass(400);
    EXPECT_NEAR(PositionSeconds(dlg), paused, 1e-6) << "a paused preview stays where it is";
    EXPECT_EQ(FrameInPane(dlg), static_cast<int>(mediatest::FrameAt(decoded, paused)));

    // Acts out a drag: the thumb is put at 50 of 100, tracked, then let go. The preview must stay
    // paused and show the frame at half its length.
    dlg.m_Slider.SetPos(50);
    Scroll(dlg, TB_THUMBTRACK);
    Scroll(dlg, TB_ENDTRACK);
    Pump(50);
    EXPECT_EQ(dlg.m_PreviewStatus, 1);
    // Halved as a whole number of time units before the conversion, so the position can be
    // compared to within a microsecond.
    const double half = static_cast<double>(dlg.m_rtDuration / 2) / kUnitsPerSecond;
    EXPECT_NEAR(PositionSeconds(dlg), half, 1e-6);
    EXPECT_EQ(dlg.m_PositionText.GetWindowText(), "Position:" + FormatDuration(static_cast<int>(half)));
    EXPECT_EQ(FrameInPane(dlg), static_cast<int>(mediatest::FrameAt(decoded, half)));

    Click(dlg, IDC_BTN_STOP);
    EXPECT_EQ(dlg.m_PreviewStatus, 0);
    EXPECT_EQ(dlg.m_nPreviewItem, -1);
    EXPECT_EQ(dlg.m_PositionText.GetWindowText(), "Position:00:00:00");
    // The pane is grabbed next, so the repaint that Stop asked for has to be done by then.
    dlg.UpdateWindow();
    ExpectBackgroundInPane(dlg);
  });
}

// The end stops the preview once and leaves the stopped picture in the pane,
// whether the media clock or the position timer comes to the end first.
TEST_F(Preview, TheEndOfTheFileStopsThePreviewOnce) {
  // A clip of one second, so that the end comes soon in both ways.
  testmedia::MediaSpec spec;
  spec.durationSeconds = 1.0;
  const std::string clip = mediatest::Media("short.wmv", spec).string();
  const struct {
    const char* name;
    bool timerFirst;
  } ways[] = {{"the media clock first", false}, {"the position timer first", true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TestResponder responder;
    RunMainWindow([&](CMainDlg& dlg) {
      apptest::AddFiles(dlg, responder, {clip});
      dlg.m_FileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
      Click(dlg, IDC_BTN_PLAY);
      ASSERT_EQ(dlg.m_PreviewStatus, 2);
      if (way.timerFirst) {
        Pass(200);
        // Jumps past the end without running any messages: 200 + 2000 ms is well over the 1 s
        // clip. The timer message sent next is thus the first to notice it.
        fakeNow += 2000;
        dlg.SendMessage(WM_TIMER, kPositionTimer, 0);
      }
      // Waits for the end, but for at most 100 rounds of 100 ms, so a preview that never stops
      // fails the test instead of hanging it.
      for (int i = 0; i < 100 && dlg.m_PreviewStatus != 0; ++i) Pass(100);
      EXPECT_EQ(dlg.m_PreviewStatus, 0);
      EXPECT_EQ(dlg.m_Slider.GetPos(), 0);
      EXPECT_EQ(dlg.m_PositionText.GetWindowText(), "Position:00:00:00");
      // Gives a second, late notice of the end the chance to arrive and do harm before the final
      // checks.
      Pass(500);
      ASSERT_NE(dlg.m_pGBPreview, nullptr);
      LONG code;
      LONG_PTR first, second;
      // With a timeout of 0, E_ABORT means that the graph's event queue is empty.
      EXPECT_EQ(dlg.m_pGBPreview->GetEvent(&code, &first, &second, 0), E_ABORT) << "no event left unhandled";
      EXPECT_EQ(dlg.m_PreviewStatus, 0) << "the preview stays stopped";
      dlg.UpdateWindow();
      ExpectBackgroundInPane(dlg);
      EXPECT_TRUE(responder.Boxes().empty());
    });
  }
}

// A header that states 2 s of a file whose packets hold 3 s: the row, the
// preview's length and its seek range all give 3 s, and the preview plays on
// past the header's length.
TEST_F(Preview, PlaysTheWholeFileWhenItsHeaderStatesLess) {
  testmedia::MediaSpec spec;
  spec.durationSeconds = 3.0;
  spec.statedSeconds = 2.0;
  const std::string clip = mediatest::Media("stated_short.wmv", spec).string();
  TestResponder responder;
  RunMainWindow([&](CMainDlg& dlg) {
    apptest::AddFiles(dlg, responder, {clip});
    ASSERT_EQ(dlg.m_VideoItems.size(), 1u);
    const double row = dlg.m_VideoItems[0]->dDuration;
    EXPECT_NEAR(row, 3.0, 0.1);
    dlg.m_FileList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Click(dlg, IDC_BTN_PLAY);
    ASSERT_EQ(dlg.m_PreviewStatus, 2);
    // The preview and the list row must agree to a millisecond; the row itself may differ from 3 s
    // by a tenth.
    EXPECT_NEAR(static_cast<double>(dlg.m_rtDuration) / kUnitsPerSecond, row, 0.001);
    // Half a second past the 2 s that the header states, and still short of the real end.
    Pass(2500);
    EXPECT_EQ(dlg.m_PreviewStatus, 2) << "still playing after the header's length";
    EXPECT_GT(PositionSeconds(dlg), 2.4);
    EXPECT_EQ(dlg.m_PositionText.GetWindowText(), "Position:00:00:02");
    // Up to 3 s more of media time, though only about half a second of the clip is left.
    for (int i = 0; i < 30 && dlg.m_PreviewStatus != 0; ++i) Pass(100);
    EXPECT_EQ(dlg.m_PreviewStatus, 0) << "the end of the packets stops it";
  });
}

}  // namespace
