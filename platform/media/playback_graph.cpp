/*
 * Plays a media file against a millisecond clock. The position is a base plus the time since that
 * base was set, and Advance reads packets until picture and sound have caught up with it. Video
 * packets wait undecoded in a queue and become two frames, the one on show and the one after it;
 * audio packets are decoded at once, resampled to float and queued on the speaker ahead of the
 * clock. Reposition resets all of this together, and RenderFile ends with it. Pictures, events and
 * state changes leave through the sinks.
 */
#include "platform/media/playback_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/media/playability.h"
#include "platform/sys/clock.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {
namespace {

// How far ahead of the clock sound is queued, so the device never runs dry
// between two timer ticks.
constexpr double kAudioLeadSeconds = 0.25;
constexpr int kMaxPreviewChannels = 2;

// The sample rate stays the same; only the format changes, to interleaved float, and the channels
// are mixed down to two at most: six become stereo, one stays mono.
SwrPtr MakeResampler(const AVCodecContext* decoder) {
  AVChannelLayout out{};
  av_channel_layout_default(&out, std::min(decoder->ch_layout.nb_channels, kMaxPreviewChannels));
  AVChannelLayout in{};
  av_channel_layout_copy(&in, &decoder->ch_layout);
  SwrContext* raw = nullptr;
  const int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, decoder->sample_rate, &in,
                                     decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (rc < 0) return nullptr;
  // Ownership is taken before swr_init, so a failed init frees the context on return.
  SwrPtr resampler(raw);
  if (swr_init(raw) < 0) return nullptr;
  return resampler;
}

// Must match the layout MakeResampler asks for: the speaker is opened with this count and
// QueueAudio sizes its buffer by it.
int PreviewChannels(const AVCodecContext* decoder) {
  return std::min(decoder->ch_layout.nb_channels, kMaxPreviewChannels);
}

}  // namespace

PlaybackGraph::PlaybackGraph() = default;
PlaybackGraph::~PlaybackGraph() = default;

void PlaybackGraph::Release() {
  speaker_.Close();
  resampler_.reset();
  video_ = StreamDecoder();
  audio_ = StreamDecoder();
  source_.Close();
  filters_.clear();
  events_.clear();
  videoPackets_.clear();
  onShow_.reset();
  next_.reset();
  // Goes through SetState so that a file replaced while running or paused reports the stop to the
  // state sink.
  SetState(State_Stopped);
  base_ = 0;
  completed_ = false;
}

HRESULT PlaybackGraph::RenderFile(const std::filesystem::path& file) {
  Release();
  HRESULT hr = source_.Open(file);
  if (SUCCEEDED(hr)) hr = RenderStreams(source_);
  if (FAILED(hr)) {
    source_.Close();
    return hr;
  }
  // The first stream of each kind that opens is played; when one fails to open, the next of its
  // kind is tried.
  for (int i = 0; i < source_.StreamCount(); ++i) {
    const AVMediaType kind = source_.StreamKind(i);
    if (kind == AVMEDIA_TYPE_VIDEO && !video_.IsOpen()) video_.Open(source_.Stream(i));
    if (kind == AVMEDIA_TYPE_AUDIO && !audio_.IsOpen()) audio_.Open(source_.Stream(i));
  }
  if (audio_.IsOpen()) {
    resampler_ = MakeResampler(audio_.Context());
    // The speaker opens only when there is a resampler, so QueueAudio may use the resampler
    // unchecked. With no speaker the file plays silently on the same clock.
    if (resampler_ && speaker_.Open(audio_.Context()->sample_rate, PreviewChannels(audio_.Context())))
      speaker_.SetPaused(true);
  }
  BuildFilters();
  Reposition(0);
  return hr;
}

// These filters only describe the graph; decoding goes through `video_` and `audio_`. One playable
// video and one playable audio stream give five: the source, then a decoder and a renderer for
// each. A stream without a decoder leaves an unconnected output pin on the source.
void PlaybackGraph::BuildFilters() {
  auto& sourceFilter = *filters_.emplace_back(std::make_unique<BaseFilter>());
  for (int i = 0; i < source_.StreamCount(); ++i) {
    const AVMediaType kind = source_.StreamKind(i);
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) continue;
    Pin& output = sourceFilter.AddPin(PINDIR_OUTPUT);
    if (!HasDecoder(source_.Stream(i))) continue;
    auto& decoder = *filters_.emplace_back(std::make_unique<BaseFilter>());
    auto& renderer = *filters_.emplace_back(std::make_unique<BaseFilter>());
    Pin::Connect(output, decoder.AddPin(PINDIR_INPUT));
    Pin::Connect(decoder.AddPin(PINDIR_OUTPUT), renderer.AddPin(PINDIR_INPUT));
  }
}

// The graph keeps ownership: the pointers are good only until the next RenderFile or the graph's
// destruction.
HRESULT PlaybackGraph::EnumFilters(std::vector<BaseFilter*>* filters) const {
  if (!filters) return E_POINTER;
  filters->clear();
  for (const auto& filter : filters_) filters->push_back(filter.get());
  return S_OK;
}

// One millisecond is 10'000 units: a base of 20'000'000 (2 s) and 1500 ms of running give
// 35'000'000. Unless running, the base itself is the position, so Pause and Stop must store it
// before they change the state.
REFERENCE_TIME PlaybackGraph::Position() const {
  if (state_ != State_Running || !source_.IsOpen()) return base_;
  const REFERENCE_TIME elapsed = static_cast<REFERENCE_TIME>(MonotonicMilliseconds() - baseClock_) * 10'000;
  const REFERENCE_TIME duration = source_.Duration();
  return duration > 0 ? std::min(base_ + elapsed, duration) : base_ + elapsed;
}

HRESULT PlaybackGraph::Run() {
  if (state_ != State_Running) {
    base_ = Position();
    baseClock_ = MonotonicMilliseconds();
    SetState(State_Running);
    speaker_.SetPaused(false);
  }
  Advance();
  return S_OK;
}

HRESULT PlaybackGraph::Pause() {
  base_ = Position();
  // Has to come before SetState, because the end is only noted while the state is still running.
  NoteEndOfStream(base_);
  SetState(State_Paused);
  speaker_.SetPaused(true);
  Advance();
  return S_OK;
}

HRESULT PlaybackGraph::Stop() {
  base_ = Position();
  NoteEndOfStream(base_);
  SetState(State_Stopped);
  speaker_.SetPaused(true);
  return S_OK;
}

// Pause decodes and shows the picture through Advance, which does nothing once the graph is
// stopped; hence the detour.
HRESULT PlaybackGraph::StopWhenReady() {
  Pause();
  return Stop();
}

HRESULT PlaybackGraph::GetState(LONG, OAFilterState* state) const {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT PlaybackGraph::GetDuration(REFERENCE_TIME* duration) const {
  if (!duration) return E_POINTER;
  if (!source_.IsOpen()) return E_FAIL;
  *duration = source_.Duration();
  return S_OK;
}

HRESULT PlaybackGraph::GetCurrentPosition(REFERENCE_TIME* position) const {
  if (!position) return E_POINTER;
  *position = Position();
  return S_OK;
}

HRESULT PlaybackGraph::SetPositions(REFERENCE_TIME* current, DWORD currentFlags, REFERENCE_TIME* stop,
                                    DWORD stopFlags) {
  if ((stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) return E_NOTIMPL;
  const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
  if (how == AM_SEEKING_NoPositioning) return S_OK;
  if (!current) return E_POINTER;
  if (how != AM_SEEKING_AbsolutePositioning && how != AM_SEEKING_RelativePositioning) return E_INVALIDARG;
  if (!source_.CanSeek()) return E_FAIL;
  // A relative value is an offset: -2 s at position 5 s gives 3 s. Reposition clamps the result to
  // the file.
  Reposition(how == AM_SEEKING_AbsolutePositioning ? *current : Position() + *current);
  if (state_ != State_Stopped) Advance();
  return S_OK;
}

HRESULT PlaybackGraph::CheckCapabilities(DWORD* capabilities) const {
  if (!capabilities) return E_POINTER;
  DWORD have = 0;
  if (source_.IsOpen()) have = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
  if (source_.CanSeek())
    have |= AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
  // An open file that cannot seek, asked for CanGetDuration and CanSeekAbsolute, answers S_FALSE
  // and leaves CanGetDuration in the word. Asking for nothing is S_OK.
  const DWORD asked = *capabilities;
  *capabilities = asked & have;
  if (*capabilities == asked) return S_OK;
  return *capabilities ? S_FALSE : E_FAIL;
}

// Clamps to 0 and the duration, so without a positive duration every position becomes 0. The clock
// restarts too, and a running graph plays on from the new place.
void PlaybackGraph::Reposition(REFERENCE_TIME position) {
  const REFERENCE_TIME duration = source_.Duration();
  base_ = std::clamp<REFERENCE_TIME>(position, 0, std::max<REFERENCE_TIME>(duration, 0));
  baseClock_ = MonotonicMilliseconds();
  completed_ = false;
  const double seconds = static_cast<double>(base_) / kUnitsPerSecond;
  source_.Seek(video_.IsOpen() ? video_.StreamIndex() : audio_.StreamIndex(), seconds);
  // Flushing drops frames buffered from the old place and lets a decoder that was drained at the
  // end of the file take packets again.
  for (StreamDecoder* decoder : {&video_, &audio_})
    if (decoder->IsOpen()) decoder->Flush();
  videoPackets_.clear();
  onShow_.reset();
  next_.reset();
  endOfFile_ = videoFlushed_ = false;
  speaker_.Clear();
  audioQueuedTo_ = audioFrom_ = seconds;
}

void PlaybackGraph::Advance() {
  if (state_ == State_Stopped || !source_.IsOpen()) return;
  const REFERENCE_TIME position = Position();
  FillTo(static_cast<double>(position) / kUnitsPerSecond);
  ShowPicture();
  NoteEndOfStream(position);
}

// Whoever stops a running graph first, its clock's passing the end is told:
// a caller that reads the end position and stops still gets EC_COMPLETE.
void PlaybackGraph::NoteEndOfStream(REFERENCE_TIME position) {
  const REFERENCE_TIME duration = source_.Duration();
  // Without a positive duration the end is never noted. `completed_` is set before the sink is
  // told, so a sink that calls Stop does not queue a second event.
  if (state_ != State_Running || duration <= 0 || position < duration || completed_) return;
  completed_ = true;
  QueueEvent(EC_COMPLETE);
}

void PlaybackGraph::FillTo(double seconds) {
  while (!(VideoSatisfied(seconds) && AudioSatisfied(seconds)) && !endOfFile_) {
    PacketPtr packet = MakePacket();
    if (!source_.ReadPacket(packet.get())) {
      EndOfFile();
      continue;
    }
    if (video_.IsOpen() && packet->stream_index == video_.StreamIndex())
      videoPackets_.push_back(std::move(packet));
    else if (speaker_.IsOpen() && packet->stream_index == audio_.StreamIndex())
      DecodeAudio(packet.get());
  }
  // At the end of the file the loop stops before the video decoder is empty; this call decodes the
  // packets still queued and drains it.
  VideoSatisfied(seconds);
}

// Decodes until a frame later than `seconds` waits in `next_`; false asks for another packet. With
// frames at 0, 0.04 and 0.08 s and `seconds` 0.05, the first goes on show, the second replaces it
// and the third waits. Frames overtaken within one call are never shown.
bool PlaybackGraph::VideoSatisfied(double seconds) {
  if (!video_.IsOpen()) return true;
  const int index = video_.StreamIndex();
  auto due = [&](const AVFrame* frame) {
    const int64_t timestamp = FrameTimestamp(frame);
    return timestamp == AV_NOPTS_VALUE || source_.ToSeconds(index, timestamp) <= seconds;
  };
  for (;;) {
    if (next_) {
      if (!due(next_.get())) return true;
      onShow_ = std::move(next_);
      pictureChanged_ = true;
      continue;
    }
    FramePtr frame = MakeFrame();
    if (video_.Receive(frame.get())) {
      // Right after a repositioning the first picture is shown even when it
      // starts a little after the position.
      if (!onShow_) {
        onShow_ = std::move(frame);
        pictureChanged_ = true;
      } else {
        next_ = std::move(frame);
      }
      continue;
    }
    if (!videoPackets_.empty()) {
      // Receive has just come back empty, so the decoder has room. Sending several packets in a
      // row could fill it, and a refused packet is lost with the pop.
      video_.Send(videoPackets_.front().get());
      videoPackets_.pop_front();
      continue;
    }
    if (!endOfFile_) return false;
    if (videoFlushed_) return true;
    // The null packet, sent once, makes the decoder give up the frames it still holds back.
    video_.Send(nullptr);
    videoFlushed_ = true;
  }
}

// With the clock at 2 s, sound must be queued up to 2.25 s.
bool PlaybackGraph::AudioSatisfied(double seconds) const {
  return !speaker_.IsOpen() || endOfFile_ || audioQueuedTo_ >= seconds + kAudioLeadSeconds;
}

void PlaybackGraph::EndOfFile() {
  endOfFile_ = true;
  if (speaker_.IsOpen()) DecodeAudio(nullptr);
}

void PlaybackGraph::DecodeAudio(const AVPacket* packet) {
  if (!audio_.Send(packet)) return;
  FramePtr frame = MakeFrame();
  while (audio_.Receive(frame.get())) {
    QueueAudio(frame.get());
    av_frame_unref(frame.get());
  }
}

void PlaybackGraph::QueueAudio(AVFrame* frame) {
  const int64_t timestamp = FrameTimestamp(frame);
  const double start =
      timestamp == AV_NOPTS_VALUE ? audioQueuedTo_ : source_.ToSeconds(audio_.StreamIndex(), timestamp);
  const double end = start + static_cast<double>(frame->nb_samples) / frame->sample_rate;
  // Drops sound that lies wholly before the position sought; a frame reaching across it is queued
  // whole.
  if (end <= audioFrom_) return;
  const int channels = PreviewChannels(audio_.Context());
  // An upper limit in samples per channel, counting what the resampler still holds; `made` is the
  // real number.
  const int capacity = swr_get_out_samples(resampler_.get(), frame->nb_samples);
  if (capacity <= 0) return;
  std::vector<float> samples(static_cast<size_t>(capacity) * channels);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
  const int made = swr_convert(resampler_.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                               frame->nb_samples);
  if (made > 0) speaker_.Queue(samples.data(), made);
  audioQueuedTo_ = std::max(audioQueuedTo_, end);
}

void PlaybackGraph::SetVideoSize(int width, int height) {
  videoWidth_ = width;
  videoHeight_ = height;
  pictureChanged_ = onShow_ != nullptr;
  ShowPicture();
}

void PlaybackGraph::ShowPicture() {
  // Without a sink or a size the flag stays set, so the picture is shown once both are there.
  if (!pictureChanged_ || !onShow_ || !videoSink_ || videoWidth_ <= 0 || videoHeight_ <= 0) return;
  if (scaler_.ToSurface(onShow_.get(), videoWidth_, videoHeight_, picture_)) videoSink_(picture_);
  pictureChanged_ = false;
}

void PlaybackGraph::SetState(OAFilterState state) {
  const bool changed = state != state_;
  // Stored before the sink is told, so a sink that calls GetState reads the new state.
  state_ = state;
  if (changed && stateSink_) stateSink_(state);
}

void PlaybackGraph::QueueEvent(LONG code) {
  events_.push_back(Event{code, 0, 0});
  if (eventSink_) eventSink_();
}

HRESULT PlaybackGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG) {
  if (!code || !param1 || !param2) return E_POINTER;
  if (events_.empty()) return E_ABORT;
  const Event event = events_.front();
  events_.pop_front();
  *code = event.code;
  *param1 = event.param1;
  *param2 = event.param2;
  return S_OK;
}

HRESULT PlaybackGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

}  // namespace media
