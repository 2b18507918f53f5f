/*
 * Tests the playback graph as a preview window uses it: render a file, place the video in a pane,
 * then run, pause, seek and stop. Media time comes from a fake clock that the tests move forward,
 * while real time is spent pumping window messages so that timers and posted notices arrive. The
 * graph posts a notice to the owner window, which then drains the event queue and counts what it
 * finds. Frames are checked by reading a counter out of the pane's pixels and comparing it with a
 * separate decode of the file.
 */
#include "platform/media/filter_graph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sys/clock.h"
#include "platform/ui/window_grab.h"
#include "platform/ui/window_layer.h"
#include "tests/platform/media/media_files.h"
#include "tests/platform/media/reference_decode.h"

namespace fs = std::filesystem;
using testmedia::AudioCodec;
using testmedia::MediaSpec;
using testmedia::VideoCodec;

namespace {

constexpr UINT WM_GRAPHNOTIFY = WM_APP + 1;
constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;

// Milliseconds. It only moves forward and is not reset between tests, so tests rely on differences
// and not on its value.
std::uint64_t fakeNow = 5000;
std::uint64_t FakeClock() { return fakeNow; }

MediaSpec Spec(VideoCodec video, double seconds) {
  MediaSpec spec;
  spec.video = video;
  spec.durationSeconds = seconds;
  spec.width = 160;
  spec.height = 120;
  return spec;
}

// The main window's part: it drains the graph's events when told.
class Owner : public Window {
 public:
  // Borrowed from the fixture and set in SetUp, before a notice can arrive.
  FilterGraph* graph = nullptr;
  int notices = 0;
  int completions = 0;
  int clicks = 0;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_GRAPHNOTIFY) {
      ++notices;
      LONG code;
      LONG_PTR p1, p2;
      // A timeout of 0 makes the loop take what is queued and stop without waiting, so one notice
      // can cover several events.
      while (graph->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_COMPLETE) ++completions;
        graph->FreeEventParams(code, p1, p2);
      }
      return 0;
    }
    if (message == WM_LBUTTONDOWN) ++clicks;
    return Window::WindowProc(message, wParam, lParam);
  }
};

class PreviewWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The fake clock is in place before any graph runs, and the previous hook is kept for
    // TearDown.
    previousClock_ = SetClockHook(FakeClock);
    ASSERT_TRUE(owner_.Create(WindowKind::Plain, "owner", WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    // The pane is 160 by 120, the size of the clips made by Spec(), so the frame counter is shown
    // unscaled.
    ASSERT_TRUE(pane_.Create(WindowKind::Static, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{10, 10, 170, 130},
                             &owner_, 1032));
    owner_.graph = &graph_;
  }
  void TearDown() override {
    SetClockHook(previousClock_);
    owner_.DestroyWindow();
  }

  // Runs the window layer's events for a while of real time, so timers fire
  // and posted messages arrive.
  static void Pump(int ms) {
    // The steady clock is not affected by the hook, so this loop ends even while media time stands
    // still.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      PumpWindowMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Lets `ms` of media time pass on the fake clock, with timer ticks.
  static void Pass(int ms) {
    // Goes in steps of 50: 1000 ms of media time takes 20 steps and at least 240 ms of real time.
    for (int t = 0; t < ms; t += 50) {
      fakeNow += 50;
      Pump(12);
    }
  }
  // Waits (in real time, with a generous limit for loaded machines) until the
  // owner has been told of a completion.
  void AwaitCompletion() {
    // Gives up after about 5 seconds, and the caller's own check of the count then fails.
    for (int i = 0; i < 500 && owner_.completions == 0; ++i) Pump(10);
  }
  REFERENCE_TIME Position() {
    // Starts at -1, so a call that leaves the position unset is noticed.
    REFERENCE_TIME position = -1;
    EXPECT_EQ(graph_.GetCurrentPosition(&position), S_OK);
    return position;
  }
  int FrameInPane() {
    const PixelSurface shown = GrabWindow(pane_.GetSafeHwnd());
    return mediatest::ReadFrameCounter(shown.width, [&](int x, int y) {
      const std::uint32_t p = shown.row(y)[x];
      // The average of red, green and blue serves as the brightness from which the counter is
      // read.
      return static_cast<int>(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3);
    });
  }
  // The video set-up of the preview, in its order.
  void ShowInPane() {
    ASSERT_EQ(graph_.put_MessageDrain(owner_.GetSafeHwnd()), S_OK);
    ASSERT_EQ(graph_.SetNotifyWindow(owner_.GetSafeHwnd(), WM_GRAPHNOTIFY, 0), S_OK);
    // The video stays hidden while it becomes a child of the pane and is moved, and is shown only
    // once it is in place.
    ASSERT_EQ(graph_.put_Visible(OAFALSE), S_OK);
    ASSERT_EQ(graph_.put_WindowStyle(WS_CHILD), S_OK);
    ASSERT_EQ(graph_.put_Owner(pane_.GetSafeHwnd()), S_OK);
    ASSERT_EQ(graph_.SetWindowPosition(0, 0, 160, 120), S_OK);
    ASSERT_EQ(graph_.put_Visible(OATRUE), S_OK);
    ASSERT_EQ(graph_.SetWindowForeground(-1), S_OK);
  }

  ClockHook previousClock_ = nullptr;
  Owner owner_;
  Window pane_;
  // Declared after the windows, so it is destroyed before them.
  FilterGraph graph_;
};

}  // namespace

TEST_F(PreviewWindow, PlaysPausesSeeksStopsAndCompletesOnceInThePane) {
  MediaSpec spec = Spec(VideoCodec::WMV2, 4);
  spec.audio = AudioCodec::WMA2;
  const fs::path file = mediatest::Media("four.wmv", spec);
  const mediatest::DecodedFrames reference = mediatest::DecodeAll(file);
  // The expected frame number comes from a full decode of the file, independent of the graph under
  // test.
  auto frameAt = [&](double s) { return static_cast<int>(mediatest::FrameAt(reference, s)); };
  ASSERT_EQ(graph_.RenderFile(file), S_OK);
  ShowInPane();
  REFERENCE_TIME duration = 0;
  ASSERT_EQ(graph_.GetDuration(&duration), S_OK);

  ASSERT_EQ(graph_.Run(), S_OK);
  Pass(1000);
  ASSERT_EQ(graph_.Pause(), S_OK);
  // Exact equality is possible because only the fake clock drives the position.
  EXPECT_EQ(Position(), kSecond);
  // Time goes on while paused, but the position must not.
  Pass(500);
  EXPECT_EQ(Position(), kSecond);
  // Pumps real time only, so the pane can repaint without media time moving.
  Pump(30);
  EXPECT_EQ(FrameInPane(), frameAt(1.0));

  REFERENCE_TIME to = 2 * kSecond;
  // Moves the current position and leaves the stop position alone.
  ASSERT_EQ(graph_.SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(Position(), 2 * kSecond);
  Pump(30);
  EXPECT_EQ(FrameInPane(), frameAt(2.0));

  ASSERT_EQ(graph_.Stop(), S_OK);
  OAFilterState state = -1;
  ASSERT_EQ(graph_.GetState(500, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(owner_.completions, 0);

  ASSERT_EQ(graph_.Run(), S_OK);
  // Playback goes on from the 2 second mark of a 4 second clip, so 2200 ms passes the end. A
  // restart from zero would not get there.
  Pass(2200);
  AwaitCompletion();
  EXPECT_EQ(Position(), duration);
  // More time after the end would bring out a second completion if there were one.
  Pass(300);
  EXPECT_EQ(owner_.completions, 1);
  EXPECT_EQ(owner_.notices, 1);

  // Input on the video goes to the drain.
  ::SendMessage(graph_.VideoWindowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // Gives the click time to reach the owner.
  Pump(30);
  EXPECT_EQ(owner_.clicks, 1);
}

TEST_F(PreviewWindow, SoundOnlyHasNoVideoWindowButStillCompletes) {
  MediaSpec spec = Spec(VideoCodec::None, 1);
  spec.audio = AudioCodec::WMA2;
  ASSERT_EQ(graph_.RenderFile(mediatest::Media("sound.wma", spec)), S_OK);
  // With no video stream the window calls are refused, while notices and playback work as usual.
  EXPECT_EQ(graph_.put_MessageDrain(owner_.GetSafeHwnd()), E_NOINTERFACE);
  EXPECT_EQ(graph_.put_Owner(pane_.GetSafeHwnd()), E_NOINTERFACE);
  ASSERT_EQ(graph_.SetNotifyWindow(owner_.GetSafeHwnd(), WM_GRAPHNOTIFY, 0), S_OK);
  ASSERT_EQ(graph_.Run(), S_OK);
  Pass(1200);
  AwaitCompletion();
  EXPECT_EQ(owner_.completions, 1);
}

TEST_F(PreviewWindow, WithoutANotifyWindowNothingIsPosted) {
  ASSERT_EQ(graph_.RenderFile(mediatest::Media("short.wmv", Spec(VideoCodec::WMV1, 0.5))), S_OK);
  ASSERT_EQ(graph_.SetNotifyWindow(owner_.GetSafeHwnd(), WM_GRAPHNOTIFY, 0), S_OK);
  // A null window turns off the notices that the line above turned on.
  ASSERT_EQ(graph_.SetNotifyWindow(nullptr, 0, 0), S_OK);
  ASSERT_EQ(graph_.Run(), S_OK);
  Pass(800);
  LONG code = 0;
  LONG_PTR p1, p2;
  // The completion is still queued without a notice, so the test polls for it.
  for (int i = 0; i < 500 && graph_.GetEvent(&code, &p1, &p2, 0) != S_OK; ++i) Pump(10);
  EXPECT_EQ(code, EC_COMPLETE);
  // A notice posted late would arrive during this wait and be counted.
  Pump(50);
  EXPECT_EQ(owner_.notices, 0);
}
