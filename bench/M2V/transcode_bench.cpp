// The transcoder against a bare libav loop doing the same work (decode,
// scale into the letterbox, encode MPEG-2 and AC-3, one thread) on a 60 s
// source, in wall-clock and CPU seconds (the engine encodes its video on a
// thread of its own, all its threads count for its CPU time); and the
// engine's peak memory for a 10 s and a 60 s source, and for the 60 s source
// on one thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "M2V/transcoder.h"
#include "M2V/video_encode_worker.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;

namespace {

// The process ID keeps runs at the same time out of each other's files. main creates the folder
// and removes it at the end.
const fs::path kFolder = fs::temp_directory_path() / ("m2v-bench-" + std::to_string(::getpid()));

// Makes the test source on first use and returns the same file afterwards, so the benchmarks of
// one length share one input. OpenBare and BareVideo have the 640 by 480 size written into their
// scaling.
fs::path Source(int seconds) {
  const fs::path path = kFolder / ("source-" + std::to_string(seconds) + ".wmv");
  if (!fs::exists(path)) {
    testmedia::MediaSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.frameRateNum = 30000;
    spec.frameRateDen = 1001;
    spec.durationSeconds = seconds;
    spec.videoBitRate = 1500000;
    testmedia::MakeTestMedia(path, spec);
  }
  return path;
}

// Runs the transcoder in this process, with one command line for both output files. Picture size,
// frame rate, GOP length and bit rates must match those in OpenBare, or the two sides no longer do
// the same work.
int RunEngine(const fs::path& source, int seconds) {
  const std::string range = std::to_string(seconds) + ".00";
  const std::string m2v = (kFolder / "engine.m2v").string(), ac3 = (kFolder / "engine.ac3").string();
  std::vector<std::string> args = {"", "-t", range, "-ss", "0.00", "-i", source.string(), "-fixaspect", "-s",
                                   "720X576", "-r", "25.000000", "-g", "15", "-b", "3000", "-aspect", "16:9",
                                   "-t", range, "-ss", "0.00", "-y", m2v, "-ar", "48000", "-ab", "224", "-y", ac3};
  // The pointers lead into the strings of args, which must stay alive and unchanged until
  // TranscodeMain returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return TranscodeMain(static_cast<int>(argv.size()), argv.data());
}

// Quiet standard error while the engine talks, so the terminal does not
// take part in the measurement.
struct QuietStderr {
  QuietStderr() : saved(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // Descriptor 2 keeps /dev/null open by itself after dup2, so the extra descriptor can go.
    close(null);
  }
  ~QuietStderr() {
    dup2(saved, 2);
    close(saved);
  }
  int saved;
};

// --- The bare loop ---------------------------------------------------------

struct Bare {
  // Everything one run of the bare loop holds. OpenBare fills it, CloseBare frees it, and the
  // helpers in between share its frames and its packet.
  AVFormatContext* in = nullptr;
  AVCodecContext *vdec = nullptr, *adec = nullptr, *venc = nullptr, *aenc = nullptr;
  AVFormatContext *vout = nullptr, *aout = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame *frame = nullptr, *picture = nullptr, *sound = nullptr;
  AVPacket* packet = nullptr;
  int vindex = -1, aindex = -1;
  // Video frames and audio samples sent so far. They serve as the next timestamps, as the
  // encoders' time bases are one frame and one sample.
  int64_t videoOut = 0, audioOut = 0;
};

// Opens an output whose format libav picks from the file name. The encoder must already be open,
// because its parameters are copied into the stream here.
AVFormatContext* OpenRaw(const char* name, AVCodecContext* enc) {
  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, nullptr, name);
  AVStream* st = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(st->codecpar, enc);
  st->time_base = enc->time_base;
  avio_open(&out->pb, name, AVIO_FLAG_WRITE);
  // Writing the header may change the stream's time base, which is why Drain rescales each packet.
  if (avformat_write_header(out, nullptr) < 0) std::abort();
  return out;
}

// Writes out what the encoder has ready and stops when it wants more input or has been flushed to
// its end. The write takes over the packet's data and leaves pkt blank for the next round.
void Drain(AVCodecContext* enc, AVFormatContext* out, AVPacket* pkt) {
  while (avcodec_receive_packet(enc, pkt) >= 0) {
    av_packet_rescale_ts(pkt, enc->time_base, out->streams[0]->time_base);
    pkt->stream_index = 0;
    av_interleaved_write_frame(out, pkt);
  }
}

// Sets up decoders, encoders, outputs, scaler and resampler in order of dependence: the outputs
// need open encoders, and the scaler and resampler need the formats of the open decoders.
void OpenBare(Bare& b, const fs::path& source) {
  avformat_open_input(&b.in, source.c_str(), nullptr, nullptr);
  avformat_find_stream_info(b.in, nullptr);
  b.vindex = av_find_best_stream(b.in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  b.aindex = av_find_best_stream(b.in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  for (int index : {b.vindex, b.aindex}) {
    AVStream* st = b.in->streams[index];
    AVCodecContext* dec = avcodec_alloc_context3(avcodec_find_decoder(st->codecpar->codec_id));
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->pkt_timebase = st->time_base;
    // One thread for each decoder, and likewise for the video encoder below, keeps this side the
    // single-threaded yardstick.
    dec->thread_count = 1;
    avcodec_open2(dec, nullptr, nullptr);
    (index == b.vindex ? b.vdec : b.adec) = dec;
  }
  b.venc = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO));
  b.venc->width = 720;
  b.venc->height = 576;
  b.venc->framerate = {25, 1};
  b.venc->time_base = {1, 25};
  b.venc->gop_size = 15;
  b.venc->bit_rate = 3000000;
  b.venc->pix_fmt = AV_PIX_FMT_YUV420P;
  // The pixel shape that makes 720 by 576 a 16:9 picture: 16/9 * 576/720 = 1.422, or 64/45.
  b.venc->sample_aspect_ratio = av_d2q(16.0 / 9 * 576 / 720, 255);
  b.venc->thread_count = 1;
  avcodec_open2(b.venc, nullptr, nullptr);
  b.aenc = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_AC3));
  b.aenc->sample_rate = 48000;
  b.aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  b.aenc->bit_rate = 224000;
  b.aenc->time_base = {1, 48000};
  av_channel_layout_default(&b.aenc->ch_layout, 2);
  avcodec_open2(b.aenc, nullptr, nullptr);
  b.vout = OpenRaw((kFolder / "bare.m2v").c_str(), b.venc);
  b.aout = OpenRaw((kFolder / "bare.ac3").c_str(), b.aenc);
  // The picture is scaled to 540 rows; BareVideo fills the remaining 36 of the 576 with bars.
  b.sws = sws_getContext(640, 480, b.vdec->pix_fmt, 720, 540, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                         nullptr);
  swr_alloc_set_opts2(&b.swr, &b.aenc->ch_layout, AV_SAMPLE_FMT_FLTP, 48000, &b.adec->ch_layout, b.adec->sample_fmt,
                      b.adec->sample_rate, 0, nullptr);
  swr_init(b.swr);
  // 4096 samples is only the starting size, as the FIFO grows when more is written.
  b.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096);
  b.frame = av_frame_alloc();
  b.picture = av_frame_alloc();
  b.picture->format = AV_PIX_FMT_YUV420P;
  b.picture->width = 720;
  b.picture->height = 576;
  // Allocates from the format and size set just above, so those must come first.
  av_frame_get_buffer(b.picture, 0);
  b.sound = av_frame_alloc();
  b.packet = av_packet_alloc();
}

// Brings one decoded frame to 25 frames a second, scales it between the black bars and encodes it.
void BareVideo(Bare& b) {
  const double t = b.frame->best_effort_timestamp * av_q2d(b.in->streams[b.vindex]->time_base);
  // How far the source time is ahead of the output, in output frames. At 29.97 frames a second
  // each source frame adds about 0.834: starting from 0, the seventh frame stands at 5.005 - 6 =
  // -0.995 and is kept, the eighth at 5.839 - 7 = -1.161 and is dropped.
  const double behind = t * 25 - static_cast<double>(b.videoOut);
  if (behind < -1.1) return;
  // The encoder may still hold a reference to the last picture; this gives the frame a buffer of
  // its own before it is drawn on again.
  av_frame_make_writable(b.picture);
  // Starts below the top bar: 18 luma rows, and 9 chroma rows because 4:2:0 chroma has half the
  // height.
  uint8_t* dst[4] = {b.picture->data[0] + 18 * b.picture->linesize[0], b.picture->data[1] + 9 * b.picture->linesize[1],
                     b.picture->data[2] + 9 * b.picture->linesize[2], nullptr};
  sws_scale(b.sws, b.frame->data, b.frame->linesize, 0, 480, dst, b.picture->linesize);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane ? 9 : 18, width = plane ? 360 : 720, height = plane ? 288 : 576;
    for (int y = 0; y < rows; ++y) {
      // Black in limited-range YUV is 16 for luma and 128 for both chroma planes. Each pass clears
      // one row from the top and its mirror row from the bottom.
      memset(b.picture->data[plane] + y * b.picture->linesize[plane], plane ? 128 : 16, width);
      memset(b.picture->data[plane] + (height - 1 - y) * b.picture->linesize[plane], plane ? 128 : 16, width);
    }
  }
  b.picture->pts = b.videoOut++;
  avcodec_send_frame(b.venc, b.picture);
  Drain(b.venc, b.vout, b.packet);
}

// Converts one decoded frame to 48 kHz planar float and encodes as many full AC-3 frames as the
// FIFO then holds.
void BareAudio(Bare& b) {
  uint8_t** converted = nullptr;
  // An upper bound that includes samples the resampler still keeps from earlier calls; n is what
  // really came out.
  const int bound = swr_get_out_samples(b.swr, b.frame->nb_samples);
  av_samples_alloc_array_and_samples(&converted, nullptr, 2, bound, AV_SAMPLE_FMT_FLTP, 0);
  const int n = swr_convert(b.swr, converted, bound, const_cast<const uint8_t**>(b.frame->extended_data),
                            b.frame->nb_samples);
  av_audio_fifo_write(b.fifo, reinterpret_cast<void**>(converted), n);
  // The samples are one block that starts at converted[0], so it is freed before the array of
  // plane pointers.
  av_freep(&converted[0]);
  av_freep(&converted);
  // Decoded frames need not match the encoder's frame size, so the rest waits for the next call:
  // with 1536 samples to a frame, 2048 in the FIFO give one frame and leave 512.
  while (av_audio_fifo_size(b.fifo) >= b.aenc->frame_size) {
    // Unreferencing also resets the fields, so they are set again for each frame. The new buffer
    // leaves alone the one the encoder may still be using.
    av_frame_unref(b.sound);
    b.sound->nb_samples = b.aenc->frame_size;
    b.sound->format = AV_SAMPLE_FMT_FLTP;
    b.sound->sample_rate = 48000;
    av_channel_layout_copy(&b.sound->ch_layout, &b.aenc->ch_layout);
    av_frame_get_buffer(b.sound, 0);
    av_audio_fifo_read(b.fifo, reinterpret_cast<void**>(b.sound->extended_data), b.aenc->frame_size);
    b.sound->pts = b.audioOut;
    b.audioOut += b.aenc->frame_size;
    avcodec_send_frame(b.aenc, b.sound);
    Drain(b.aenc, b.aout, b.packet);
  }
}

// Takes out all the frames that are ready after each packet, so the decoder has room for the next
// one. A null packet starts the flush and brings out the frames held back.
void Decode(Bare& b, AVCodecContext* dec, const AVPacket* pkt) {
  avcodec_send_packet(dec, pkt);
  while (avcodec_receive_frame(dec, b.frame) >= 0) {
    if (dec == b.vdec)
      BareVideo(b);
    else
      BareAudio(b);
    av_frame_unref(b.frame);
  }
}

// Flushes both encoders and writes their last packets before the trailers. Each output file is
// closed before its context is freed, since the context holds the file handle.
void CloseBare(Bare& b) {
  for (AVCodecContext* enc : {b.venc, b.aenc}) avcodec_send_frame(enc, nullptr);
  Drain(b.venc, b.vout, b.packet);
  Drain(b.aenc, b.aout, b.packet);
  for (AVFormatContext* out : {b.vout, b.aout}) {
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
  }
  for (AVCodecContext** c : {&b.vdec, &b.adec, &b.venc, &b.aenc}) avcodec_free_context(c);
  avformat_close_input(&b.in);
  sws_freeContext(b.sws);
  swr_free(&b.swr);
  av_audio_fifo_free(b.fifo);
  av_frame_free(&b.frame);
  av_frame_free(&b.picture);
  av_frame_free(&b.sound);
  av_packet_free(&b.packet);
}

int64_t RunBareLoop(const fs::path& source) {
  Bare b;
  OpenBare(b, source);
  while (av_read_frame(b.in, b.packet) >= 0) {
    // Drain uses b.packet for encoded output while this input packet is being decoded, so the
    // input moves to a packet of its own.
    AVPacket* pkt = av_packet_clone(b.packet);
    av_packet_unref(b.packet);
    if (pkt->stream_index == b.vindex) Decode(b, b.vdec, pkt);
    if (pkt->stream_index == b.aindex) Decode(b, b.adec, pkt);
    av_packet_free(&pkt);
  }
  // The decoders are flushed before CloseBare flushes the encoders, which accept no frames after
  // that.
  Decode(b, b.vdec, nullptr);
  Decode(b, b.adec, nullptr);
  const int64_t frames = b.videoOut;
  CloseBare(b);
  return frames;
}

// --- Measurements ----------------------------------------------------------

// Best wall-clock and CPU seconds of the 60 s source on each side.
double g_engineWall = 0, g_bareWall = 0, g_engineCpu = 0, g_bareCpu = 0;
// Peaks in kilobytes, with the 10 s source at index 0 and the 60 s source at index 1. Zero means
// not measured, and main then skips the check.
long g_peak[2] = {0, 0};
long g_singleThreadPeak = 0;

// Gives 0 when the system reports no load; the value is only printed.
double LoadAverage() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : 0;
}

// The process clock adds up the time of all threads, so encoding on a second thread does not hide
// work.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The monotonic clock is not moved when the system time is set.
double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// A best of 0 stands for no measurement yet; otherwise the smaller value wins.
double Best(double best, double value) { return best == 0 ? value : std::min(best, value); }

// Engine and bare loop take turns, so that a busy machine slows both alike;
// the best run of each side counts. The engine's CPU time includes every
// thread it runs.
void BM_EngineAgainstBareLoop(benchmark::State& state) {
  constexpr int seconds = 60;
  // Made before the timed loop, so creating the source counts for neither side.
  const fs::path source = Source(seconds);
  for (auto _ : state) {
    double cpu = CpuSeconds(), wall = WallSeconds();
    {
      QuietStderr quiet;
      if (RunEngine(source, seconds) != 0) state.SkipWithError("transcode failed");
    }
    g_engineCpu = Best(g_engineCpu, CpuSeconds() - cpu);
    g_engineWall = Best(g_engineWall, WallSeconds() - wall);
    cpu = CpuSeconds();
    wall = WallSeconds();
    // Using the frame count keeps the compiler from treating the run's result as unused.
    benchmark::DoNotOptimize(RunBareLoop(source));
    g_bareCpu = Best(g_bareCpu, CpuSeconds() - cpu);
    g_bareWall = Best(g_bareWall, WallSeconds() - wall);
  }
  state.counters["engine_s"] = g_engineWall;
  state.counters["bare_s"] = g_bareWall;
  state.counters["speed_up"] = g_bareWall / g_engineWall;
}

// The engine's peak resident memory, measured in a child process of its own.
long PeakKilobytes(int seconds, bool encodeThread) {
  // The source must exist before the fork, or making it would add to the child's peak.
  const fs::path source = Source(seconds);
  const pid_t child = fork();
  if (child == 0) {
    QuietStderr quiet;
    // Set in the child only, so the parent's later runs keep their own setting.
    VideoEncodeWorker::SetAllowed(encodeThread);
    // _exit skips exit handlers and the flushing of stdio buffers inherited from the parent, which
    // would otherwise print their text twice.
    _exit(RunEngine(source, seconds));
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so an earlier, larger child cannot raise the
  // figure. Linux gives ru_maxrss in kilobytes.
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

void BM_PeakMemory(benchmark::State& state) {
  long peak = 0;
  for (auto _ : state) peak = PeakKilobytes(static_cast<int>(state.range(0)), true);
  state.counters["peak_kB"] = static_cast<double>(peak);
  g_peak[state.range(0) == 10 ? 0 : 1] = peak;
}

// Uses the 60 s source so that main can set the result against g_peak[1], the same work with the
// encoder thread allowed.
void BM_PeakMemoryOnOneThread(benchmark::State& state) {
  for (auto _ : state) g_singleThreadPeak = PeakKilobytes(60, false);
  state.counters["peak_kB"] = static_cast<double>(g_singleThreadPeak);
}

// Prints the figures whether or not the limit holds and passes the verdict through. The format
// must take exactly three doubles, in the order a, b, ratio.
bool Check(bool within, const char* format, double a, double b, double ratio) {
  std::printf(format, a, b, ratio);
  return within;
}

}  // namespace

BENCHMARK(BM_EngineAgainstBareLoop)->Iterations(3)->Unit(benchmark::kSecond);
// Real time is reported because the work happens in a child process, whose CPU time the parent's
// clock does not count.
BENCHMARK(BM_PeakMemory)->Arg(10)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PeakMemoryOnOneThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Runs the benchmarks, then checks their results against fixed limits and turns the outcome into
// the exit code, so a script can notice a slowdown. The folder has to exist before the first
// source is made.
int main(int argc, char** argv) {
  fs::create_directories(kFolder);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool withinLimits = true;
  // Still 0 when a filter on the command line left this benchmark out; its limits are then not
  // checked.
  if (g_engineWall > 0) {
    const double speedUp = g_bareWall / g_engineWall;
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("(%u cores, load average %.1f)\n", cores, LoadAverage());
    // With fewer than 4 cores, or an unknown count reported as 0, the speed limit is waived but
    // the figures are still printed. The &= calls Check even after an earlier failure, so no line
    // is lost.
    withinLimits &= Check(cores < 4 || speedUp >= 1.6,
                          "60 s source, bare loop / TranscodeMain wall clock: %.2f / %.2f s = %.2f (must be at least 1.6 "
                          "with 4 or more cores)\n",
                          g_bareWall, g_engineWall, speedUp);
    const double cpu = g_engineCpu / g_bareCpu;
    withinLimits &= Check(cpu <= 1.10, "60 s source, TranscodeMain / bare loop CPU: %.2f / %.2f s = %.3f (must be at most 1.10)\n",
                          g_engineCpu, g_bareCpu, cpu);
  }
  if (g_peak[0] > 0) {
    // Tests that memory does not grow with the length of the source: 100000 kB for 10 s allows at
    // most 110000 kB for 60 s.
    const double ratio = static_cast<double>(g_peak[1]) / g_peak[0];
    withinLimits &= Check(ratio <= 1.10, "peak memory 60 s / 10 s source: %.0f / %.0f kB = %.3f (must be at most 1.10)\n",
                          static_cast<double>(g_peak[1]), static_cast<double>(g_peak[0]), ratio);
  }
  // Needs both memory benchmarks, as the ratio sets the same 60 s source with the encoder thread
  // against one thread.
  if (g_singleThreadPeak > 0 && g_peak[1] > 0) {
    const double ratio = static_cast<double>(g_peak[1]) / g_singleThreadPeak;
    withinLimits &= Check(ratio <= 1.10,
                          "peak memory of a 60 s source, encoder thread / one thread: %.0f / %.0f kB = %.3f (must be at "
                          "most 1.10)\n",
                          static_cast<double>(g_peak[1]), static_cast<double>(g_singleThreadPeak), ratio);
  }
  fs::remove_all(kFolder);
  return withinLimits ? 0 : 1;
}
