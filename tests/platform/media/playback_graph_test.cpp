/*
 * Drives media::PlaybackGraph through playing, pausing, seeking and stopping without waiting in
 * real time. GraphTest replaces the clock with fakeNow, so time passes only when a test adds to
 * it, and Play calls Advance to let the graph act on the new time. The video sink keeps the latest
 * picture, whose drawn frame number is compared with a reference decode; the event sink counts
 * notices, and Events drains the queue behind them.
 */
#include "platform/media/playback_graph.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sys/clock.h"
#include "tests/platform/media/media_files.h"
#include "tests/platform/media/reference_decode.h"

namespace fs = std::filesystem;
using testmedia::AudioCodec;
using testmedia::MediaSpec;
using testmedia::VideoCodec;

namespace {

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;

// Milliseconds. It is not reset between tests, so each one carries on from where the previous test
// left the clock and time never runs backwards.
std::uint64_t fakeNow = 1000;
std::uint64_t FakeClock() { return fakeNow; }

MediaSpec Spec(VideoCodec video, AudioCodec audio, double seconds) {
  MediaSpec spec;
  spec.video = video;
  spec.audio = audio;
  spec.durationSeconds = seconds;
  spec.width = 160;
  spec.height = 120;
  return spec;
}

fs::path FourSeconds() { return mediatest::Media("four.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 4)); }

// A graph on the fake clock that records what it shows and tells.
class GraphTest : public testing::Test {
 protected:
  void SetUp() override {
    // Overwrites the variable, since PlaysSilentlyWithoutAnAudioDevice leaves a driver name behind
    // that would take the sound away from later tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    previousClock_ = SetClockHook(FakeClock);
    graph_.SetVideoSink([this](const PixelSurface& picture) {
      ++pictures_;
      shown_ = picture;
    });
    graph_.SetEventSink([this] { ++notices_; });
  }
  void TearDown() override { SetClockHook(previousClock_); }

  // Lets `ms` of clock time pass in timer ticks of 20 ms.
  void Play(int ms) {
    // Rounds up to whole ticks: 1500 makes 75 ticks, while 50 would make 3 and pass 60 ms. The
    // clock moves before Advance, so each tick sees new time.
    for (int t = 0; t < ms; t += 20) {
      fakeNow += 20;
      graph_.Advance();
    }
  }
  REFERENCE_TIME Position() {
    REFERENCE_TIME position = -1;
    EXPECT_EQ(graph_.GetCurrentPosition(&position), S_OK);
    return position;
  }
  OAFilterState State() {
    OAFilterState state = -1;
    EXPECT_EQ(graph_.GetState(500, &state), S_OK);
    return state;
  }
  int ShownFrame() const {
    // The three colour bytes are averaged, so 0xFF8000 gives (255 + 128 + 0) / 3 = 127. A picture
    // must have reached shown_ first, as its rows are read without a check.
    return mediatest::ReadFrameCounter(shown_.width, [&](int x, int y) {
      const std::uint32_t p = shown_.row(y)[x];
      return static_cast<int>(((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3);
    });
  }
  // Takes events until the queue is empty, so a second call returns only what has been told since.
  // Each event's parameters are freed right after it is read.
  std::vector<LONG> Events() {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR p1, p2;
    while (graph_.GetEvent(&code, &p1, &p2, 0) == S_OK) {
      codes.push_back(code);
      EXPECT_EQ(graph_.FreeEventParams(code, p1, p2), S_OK);
    }
    return codes;
  }
  static REFERENCE_TIME At(double seconds) { return static_cast<REFERENCE_TIME>(seconds * kSecond); }

  ClockHook previousClock_ = nullptr;
  media::PlaybackGraph graph_;
  int pictures_ = 0;
  int notices_ = 0;
  PixelSurface shown_;
};

}  // namespace

TEST_F(GraphTest, PlaysPausesSeeksStopsAndCompletesOnce) {
  const fs::path file = FourSeconds();
  const mediatest::DecodedFrames reference = mediatest::DecodeAll(file);
  auto frameAt = [&](double s) { return static_cast<int>(mediatest::FrameAt(reference, s)); };
  ASSERT_EQ(graph_.RenderFile(file), S_OK);
  EXPECT_TRUE(graph_.HasSound());
  graph_.SetVideoSize(160, 120);
  REFERENCE_TIME duration = 0;
  ASSERT_EQ(graph_.GetDuration(&duration), S_OK);
  EXPECT_GE(duration, 4 * kSecond);
  EXPECT_LT(duration, At(4.2));
  DWORD caps = AM_SEEKING_CanSeekAbsolute;
  EXPECT_EQ(graph_.CheckCapabilities(&caps), S_OK);

  ASSERT_EQ(graph_.Run(), S_OK);
  EXPECT_EQ(State(), State_Running);
  Play(1000);
  EXPECT_EQ(Position(), kSecond);
  EXPECT_GE(pictures_, 14);
  EXPECT_EQ(ShownFrame(), frameAt(1.0));

  ASSERT_EQ(graph_.Pause(), S_OK);
  EXPECT_EQ(State(), State_Paused);
  const int picturesWhenPaused = pictures_;
  Play(500);
  EXPECT_EQ(Position(), kSecond);
  EXPECT_EQ(pictures_, picturesWhenPaused);

  // A seek while paused has to show the new picture at once, with no Run or Advance in between.
  REFERENCE_TIME to = 2 * kSecond;
  ASSERT_EQ(graph_.SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(Position(), 2 * kSecond);
  EXPECT_EQ(State(), State_Paused);
  EXPECT_EQ(ShownFrame(), frameAt(2.0));

  ASSERT_EQ(graph_.Run(), S_OK);
  Play(1500);
  EXPECT_EQ(ShownFrame(), frameAt(3.5));
  EXPECT_EQ(notices_, 0);
  // 3.5 s plus 1 s is beyond the end, which lies below 4.2 s, so the position has to stop at
  // duration. The further 500 ms check that the end is not told again.
  Play(1000);
  EXPECT_EQ(Position(), duration);
  Play(500);
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
  EXPECT_EQ(ShownFrame(), static_cast<int>(reference.frames.size()) - 1);

  ASSERT_EQ(graph_.Stop(), S_OK);
  EXPECT_EQ(State(), State_Stopped);
  // Seeking while stopped, followed by StopWhenReady, has to put the first picture on show and
  // leave the graph stopped.
  to = 0;
  ASSERT_EQ(graph_.SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(graph_.StopWhenReady(), S_OK);
  EXPECT_EQ(State(), State_Stopped);
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(ShownFrame(), 0);

  // Played again from the start, it completes again, once.
  ASSERT_EQ(graph_.Run(), S_OK);
  Play(5000);
  EXPECT_EQ(notices_, 2);
  EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
}

// The clock passes the end between two ticks and the caller stops or pauses
// the graph before the next one: the end is still told, once.
TEST_F(GraphTest, StoppingOrPausingPastTheEndStillTellsOfIt) {
  const fs::path file = mediatest::Media("short.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 1));
  const struct {
    const char* name;
    HRESULT (media::PlaybackGraph::*halt)();
    int passMs;
    std::vector<LONG> told;
  } cases[] = {
      {"stop past the end", &media::PlaybackGraph::Stop, 1500, {EC_COMPLETE}},
      {"pause past the end", &media::PlaybackGraph::Pause, 1500, {EC_COMPLETE}},
      {"stop before the end", &media::PlaybackGraph::Stop, 500, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The graph and this count are shared by the cases, so the count has to start from zero for
    // each file.
    notices_ = 0;
    ASSERT_EQ(graph_.RenderFile(file), S_OK);
    ASSERT_EQ(graph_.Run(), S_OK);
    // Moves the clock without Advance, so Stop or Pause itself has to notice that 1500 ms is past
    // the end of a 1 s file.
    fakeNow += c.passMs;
    ASSERT_EQ((graph_.*c.halt)(), S_OK);
    EXPECT_EQ(Events(), c.told);
    EXPECT_EQ(notices_, static_cast<int>(c.told.size()));
    ASSERT_EQ(graph_.Stop(), S_OK);
    EXPECT_EQ(Events(), std::vector<LONG>{}) << "told twice";
  }
}

TEST_F(GraphTest, SeeksRelativelyAndRefusesWhatItCannotDo) {
  ASSERT_EQ(graph_.RenderFile(FourSeconds()), S_OK);
  ASSERT_EQ(graph_.Pause(), S_OK);
  // Two relative steps of 1.5 s add up from 0 to 3 s. Targets outside the file are clamped: 100 s
  // to duration, -1 s to 0.
  REFERENCE_TIME step = At(1.5);
  ASSERT_EQ(graph_.SetPositions(&step, AM_SEEKING_RelativePositioning, nullptr, 0), S_OK);
  ASSERT_EQ(graph_.SetPositions(&step, AM_SEEKING_RelativePositioning, nullptr, 0), S_OK);
  EXPECT_EQ(Position(), 3 * kSecond);
  REFERENCE_TIME far = 100 * kSecond, duration = 0;
  graph_.GetDuration(&duration);
  ASSERT_EQ(graph_.SetPositions(&far, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  EXPECT_EQ(Position(), duration);
  REFERENCE_TIME before = -kSecond;
  ASSERT_EQ(graph_.SetPositions(&before, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  EXPECT_EQ(Position(), 0);

  // A null position is an error only when it is to be used; with NoPositioning below it is
  // accepted. Setting a stop position is not supported.
  EXPECT_EQ(graph_.SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
  EXPECT_EQ(graph_.SetPositions(&step, AM_SEEKING_AbsolutePositioning, &far, AM_SEEKING_AbsolutePositioning),
            E_NOTIMPL);
  EXPECT_EQ(graph_.SetPositions(nullptr, AM_SEEKING_NoPositioning, nullptr, 0), S_OK);
  // The call narrows caps to what is supported: S_FALSE when only some of the requested bits
  // remain, E_FAIL when none does.
  DWORD caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetStopPos;
  EXPECT_EQ(graph_.CheckCapabilities(&caps), S_FALSE);
  EXPECT_EQ(caps, AM_SEEKING_CanSeekAbsolute);
  caps = AM_SEEKING_CanGetStopPos;
  EXPECT_EQ(graph_.CheckCapabilities(&caps), E_FAIL);
  LONG code;
  LONG_PTR p1, p2;
  EXPECT_EQ(graph_.GetEvent(&code, &p1, &p2, 0), E_ABORT);
}

namespace {

// Counts output pins without a peer, which is how a stream that could not be rendered shows up in
// the graph. Unconnected input pins are not counted.
int UnconnectedOutputs(const media::PlaybackGraph& graph) {
  std::vector<BaseFilter*> filters;
  EXPECT_EQ(graph.EnumFilters(&filters), S_OK);
  int unconnected = 0;
  for (BaseFilter* filter : filters) {
    std::vector<Pin*> pins;
    filter->EnumPins(&pins);
    for (Pin* pin : pins) {
      PIN_DIRECTION direction;
      Pin* peer = nullptr;
      pin->QueryDirection(&direction);
      if (direction == PINDIR_OUTPUT && pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED) ++unconnected;
    }
  }
  return unconnected;
}

}  // namespace

TEST_F(GraphTest, PlaysWhatItCanRenderAndShowsWhatItCouldNot) {
  MediaSpec undecodable = Spec(VideoCodec::WMV2, AudioCodec::WMA2, 1);
  undecodable.videoCodecTag = MakeFourCC('Q', 'Z', 'Q', 'Z');
  const struct {
    const char* name;
    MediaSpec spec;
    HRESULT rendered;
    int unconnected;
    bool video;
  } cases[] = {
      {"short.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 1), S_OK, 0, true},
      {"silent.wmv", Spec(VideoCodec::WMV1, AudioCodec::None, 1), S_OK, 0, true},
      {"sound.wma", Spec(VideoCodec::None, AudioCodec::WMA2, 1), S_OK, 0, false},
      {"undecodable.wmv", undecodable, VFW_S_VIDEO_NOT_RENDERED, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notices_ = 0;
    ASSERT_EQ(graph_.RenderFile(mediatest::Media(c.name, c.spec)), c.rendered);
    EXPECT_EQ(UnconnectedOutputs(graph_), c.unconnected);
    EXPECT_EQ(graph_.HasVideo(), c.video);
    ASSERT_EQ(graph_.Run(), S_OK);
    // Longer than the 1 s files, so each case passes its end, including those without a picture or
    // without sound.
    Play(1500);
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(Events(), std::vector<LONG>{EC_COMPLETE});
  }
}

TEST_F(GraphTest, AFileThatCannotBeRenderedLeavesAnEmptyGraph) {
  ASSERT_EQ(graph_.RenderFile(FourSeconds()), S_OK);
  EXPECT_TRUE(FAILED(graph_.RenderFile(mediatest::WriteFile("words.wmv", "no media here"))));
  std::vector<BaseFilter*> filters;
  EXPECT_EQ(graph_.EnumFilters(&filters), S_OK);
  EXPECT_TRUE(filters.empty());
  REFERENCE_TIME duration = 0;
  EXPECT_TRUE(FAILED(graph_.GetDuration(&duration)));
  // Running an empty graph succeeds but goes nowhere: the position stays 0 and no end is told.
  EXPECT_EQ(graph_.Run(), S_OK);
  Play(100);
  EXPECT_EQ(Position(), 0);
  DWORD caps = AM_SEEKING_CanSeekAbsolute;
  EXPECT_EQ(graph_.CheckCapabilities(&caps), E_FAIL);
  EXPECT_EQ(notices_, 0);
}

TEST_F(GraphTest, PlaysSilentlyWithoutAnAudioDevice) {
  // Has to follow SetUp, which sets the dummy driver, and come before RenderFile, after which
  // HasSound is already settled.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_EQ(graph_.RenderFile(mediatest::Media("short.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 1))), S_OK);
  EXPECT_FALSE(graph_.HasSound());
  graph_.SetVideoSize(40, 30);
  ASSERT_EQ(graph_.Run(), S_OK);
  Play(1500);
  EXPECT_EQ(shown_.width, 40);
  // The end still arrives, so playback time cannot depend on a working audio device.
  EXPECT_EQ(notices_, 1);
}
