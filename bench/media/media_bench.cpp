// The media layer against bare FFmpeg loops doing the same work, in one run:
// a thumbnail (probe, seek, decode, scale, write) against open-seek-decode-
// scale, and preview playback (decode every picture, scale it to the pane)
// against decode-and-scale of every picture.
//
// Both must stay within 1.10 of their bare loops; the program exits 1 when
// one does not.
//
// Run: build/release/bench/media/media_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/libav/handles.h"
#include "platform/media/media_detector.h"
#include "platform/media/playback_graph.h"
#include "platform/sys/clock.h"
#include "tests/support/test_media.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace {

// The clip is made on the first call and kept for later ones. Both benchmarks call this before
// their timed loops, so generating the file counts in no measurement. The process id in the name
// keeps concurrent runs apart.
const fs::path& Source() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("vp-media-bench-" + std::to_string(getpid()) + ".wmv");
    testmedia::MediaSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.frameRateNum = 25;
    spec.durationSeconds = 10;
    spec.videoBitRate = 2'000'000;
    testmedia::MakeTestMedia(p, spec);
    std::atexit([] { fs::remove(path); });
    return p;
  }();
  return path;
}

constexpr double kLimit = 1.10;
// A ratio stays 0 when its benchmark did not run, for instance because a command-line filter left
// it out; main then skips that check. When the library runs a benchmark function several times to
// settle the iteration count, the last run's ratio stands.
double g_thumbnailRatio = 0, g_playbackRatio = 0;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Decodes the first video stream from `seconds` on, scaling each picture,
// until `pictures` have come out; the bare-library limit.
int BareDecode(double seconds, int pictures, int width, int height) {
  AVFormatContext* raw = nullptr;
  avformat_open_input(&raw, Source().c_str(), nullptr, nullptr);
  // From here the handle owns the context, so returning closes the input.
  InputFormatPtr format(raw);
  avformat_find_stream_info(raw, nullptr);
  const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* stream = raw->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  // One decoding thread keeps the loop's time independent of the machine's core count.
  decoder->thread_count = 1;
  avcodec_open2(decoder.get(), codec, nullptr);
  // Seconds become ticks of the stream's time base: with a base of 1/1000, 1.0 s gives 1000.
  const int64_t target = static_cast<int64_t>(seconds / av_q2d(stream->time_base));
  // The backward flag lands on a keyframe at or before the target, since decoding cannot start
  // between keyframes. The pictures in between are decoded but skipped below, neither scaled nor
  // counted.
  av_seek_frame(raw, index, target, AVSEEK_FLAG_BACKWARD);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 4);
  SwsContext* sws = nullptr;
  auto packet = MakePacket();
  auto frame = MakeFrame();
  int made = 0;
  while (made < pictures && av_read_frame(raw, packet.get()) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
      // One packet may yield no picture or several, so the decoder is drained before the next
      // packet is sent.
      while (made < pictures && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
        if (frame->best_effort_timestamp < target) continue;
        // The scaler is built for the first picture and reused while size and format stay the
        // same; building one per picture would inflate the limit.
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   width, height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {rgb.data()};
        int strides[4] = {width * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        ++made;
      }
    }
    av_packet_unref(packet.get());
  }
  sws_freeContext(sws);
  return made;
}

// Each iteration times the media layer and then the bare loop, so other load on the machine weighs
// on both. Only the first time is reported as the benchmark's own; the second feeds the counters.
void BM_Thumbnail(benchmark::State& state) {
  const fs::path bmp = fs::temp_directory_path() / ("vp-media-bench-" + std::to_string(getpid()) + ".bmp");
  Source();
  double ours = 0, limit = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    MediaDet det;
    det.put_Filename(Source());
    det.WriteBitmapBits(1.0, 89, 68, bmp);
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareDecode(1.0, 1, 89, 68));
    auto end = std::chrono::steady_clock::now();
    ours += Seconds(middle - start);
    limit += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  fs::remove(bmp);
  state.counters["ms"] = 1000 * ours / state.iterations();
  state.counters["limit_ms"] = 1000 * limit / state.iterations();
  // A ratio of the summed times, so the iteration count cancels out.
  state.counters["ratio"] = g_thumbnailRatio = ours / limit;
}
BENCHMARK(BM_Thumbnail)->UseManualTime()->Unit(benchmark::kMillisecond);

// Never reset: each playback starts at the time the previous one reached, and only differences
// matter.
std::uint64_t benchNow = 0;
std::uint64_t BenchClock() { return benchNow; }

// Ten seconds of 25 frames a second played to a 320x240 pane, on a clock
// moved 40 ms a tick; sound stays silent (no device is asked for).
void BM_PreviewPlayback(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ClockHook previous = SetClockHook(BenchClock);
  Source();
  double ours = 0, limit = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    media::PlaybackGraph graph;
    int pictures = 0;
    graph.SetVideoSink([&](const PixelSurface&) { ++pictures; });
    graph.RenderFile(Source());
    graph.SetVideoSize(320, 240);
    graph.Run();
    // 260 ticks of 40 ms make 10.4 s, ten ticks more than the clip lasts, which leaves room for
    // the last pictures.
    for (int tick = 0; tick < 260; ++tick) {
      benchNow += 40;
      graph.Advance();
    }
    auto middle = std::chrono::steady_clock::now();
    // The bare loop is asked for as many pictures as the sink received, so both sides are measured
    // on the same amount of work.
    benchmark::DoNotOptimize(BareDecode(0, pictures, 320, 240));
    auto end = std::chrono::steady_clock::now();
    ours += Seconds(middle - start);
    limit += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  SetClockHook(previous);
  // Divided by the clip's ten seconds: 0.5 s per playback gives 0.05.
  state.counters["share_of_real_time"] = ours / state.iterations() / 10.0;
  state.counters["ratio"] = g_playbackRatio = ours / limit;
}
BENCHMARK(BM_PreviewPlayback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

bool WithinLimit(const char* what, double ratio) {
  // The comparison uses the unrounded ratio: 1.1004 prints as 1.100 and still fails.
  std::printf("%s / bare loop: %.3f (must be at most %.2f)\n", what, ratio, kLimit);
  return ratio <= kLimit;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool withinLimits = true;
  // The &= evaluates its right side even after a failure, so both results are printed.
  if (g_thumbnailRatio > 0) withinLimits &= WithinLimit("thumbnail", g_thumbnailRatio);
  if (g_playbackRatio > 0) withinLimits &= WithinLimit("preview playback", g_playbackRatio);
  return withinLimits ? 0 : 1;
}
