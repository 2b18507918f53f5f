// The preview graph without its window: renders a file, keeps the clock, runs,
// pauses, stops and seeks, decodes video to the picture on show and plays the
// sound, and queues the graph's events. Everything runs on the caller's
// thread: Advance() moves playback to the clock and is called on a timer;
// only SDL plays queued sound on a thread of its own.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/pixel_surface.h"
#include "platform/media/audio_output.h"
#include "platform/media/frame_scaler.h"
#include "platform/media/graph_filters.h"
#include "platform/media/media_source.h"
#include "platform/media/media_types.h"
#include "platform/media/stream_decoder.h"

using LONG_PTR = std::intptr_t;

namespace media {

class PlaybackGraph {
 public:
  // Receives the picture on show, scaled to the video size.
  using VideoSink = std::function<void(const PixelSurface&)>;
  // Told once for every event queued.
  using EventSink = std::function<void()>;
  // Told of every change between stopped, paused and running.
  using StateSink = std::function<void(OAFilterState)>;

  PlaybackGraph();
  virtual ~PlaybackGraph();
  PlaybackGraph(const PlaybackGraph&) = delete;
  PlaybackGraph& operator=(const PlaybackGraph&) = delete;

  // Builds the graph for the file; the result as media::RenderStreams gives it,
  // or the open's failure. A second call replaces the first file.
  HRESULT RenderFile(const std::filesystem::path& file);
  HRESULT EnumFilters(std::vector<BaseFilter*>* filters) const;

  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  HRESULT GetState(LONG timeoutMs, OAFilterState* state) const;
  // Cues the picture at the current position, then stops.
  HRESULT StopWhenReady();

  // Positions are 100-ns units from the start of the file.
  HRESULT GetDuration(REFERENCE_TIME* duration) const;
  HRESULT GetCurrentPosition(REFERENCE_TIME* position) const;
  // Absolute or relative positioning of the current position; a stop
  // position cannot be set (only AM_SEEKING_NoPositioning is taken).
  HRESULT SetPositions(REFERENCE_TIME* current, DWORD currentFlags, REFERENCE_TIME* stop, DWORD stopFlags);
  // S_OK when every asked capability is there, S_FALSE when some are (the
  // word then holds those), E_FAIL when none is.
  HRESULT CheckCapabilities(DWORD* capabilities) const;

  // The next queued event; E_ABORT when there is none (nothing can arrive
  // while waiting, so the time-out is not waited).
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs);
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2);

  void SetVideoSink(VideoSink sink) { videoSink_ = std::move(sink); }
  void SetEventSink(EventSink sink) { eventSink_ = std::move(sink); }
  void SetStateSink(StateSink sink) { stateSink_ = std::move(sink); }
  // The size pictures are scaled to; the picture on show is shown again.
  void SetVideoSize(int width, int height);
  // Whether the rendered file has a video stream that plays.
  bool HasVideo() const { return video_.IsOpen(); }
  // Whether its sound reaches an audio device (false: it plays silently).
  bool HasSound() const { return speaker_.IsOpen(); }

  // Moves decoding and the picture on show to the clock, plays the sound
  // ahead of it and queues EC_COMPLETE once the end is reached while running
  // (a Pause or Stop past the end queues it too).
  void Advance();

 private:
  struct Event {
    LONG code;
    LONG_PTR param1, param2;
  };

  void Release();
  void BuildFilters();
  REFERENCE_TIME Position() const;
  void Reposition(REFERENCE_TIME position);
  void FillTo(double seconds);
  bool VideoSatisfied(double seconds);
  bool AudioSatisfied(double seconds) const;
  void EndOfFile();
  void DecodeAudio(const AVPacket* packet);
  void QueueAudio(AVFrame* frame);
  void ShowPicture();
  void NoteEndOfStream(REFERENCE_TIME position);
  void QueueEvent(LONG code);
  void SetState(OAFilterState state);

  MediaSource source_;
  std::vector<std::unique_ptr<BaseFilter>> filters_;
  StreamDecoder video_;
  StreamDecoder audio_;
  AudioOutput speaker_;
  SwrPtr resampler_;

  OAFilterState state_ = State_Stopped;
  REFERENCE_TIME base_ = 0;        // position when the clock was last set
  std::uint64_t baseClock_ = 0;    // MonotonicMilliseconds() at that moment
  bool completed_ = false;         // EC_COMPLETE sent since the last repositioning

  std::deque<PacketPtr> videoPackets_;  // read, not yet decoded
  FramePtr onShow_;                     // the picture at the position
  FramePtr next_;                       // the first picture after it
  bool pictureChanged_ = false;
  bool endOfFile_ = false;
  bool videoFlushed_ = false;
  double audioQueuedTo_ = 0;            // seconds of sound queued so far
  double audioFrom_ = 0;                // sound before this is dropped

  int videoWidth_ = 0, videoHeight_ = 0;
  FrameScaler scaler_;
  PixelSurface picture_;
  VideoSink videoSink_;
  EventSink eventSink_;
  StateSink stateSink_;
  std::deque<Event> events_;
};

}  // namespace media
