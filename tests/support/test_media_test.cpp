/*
 * Round-trip checks for generated media: each test has MakeTestMedia write a file from a
 * MediaSpec, decodes it with FFmpeg and compares what comes back with the spec. DecodeAll does the
 * reading and returns tallies keyed by stream index, while handing the open container to the test
 * for header checks such as duration and picture size. The test then owns that container, and
 * closes it before removing the temporary file.
 */
#include "tests/support/test_media.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace testmedia;

namespace {

struct DecodedStream {
  // Frames and errors are counted for audio and video alike; samples grows only for audio, since
  // FFmpeg leaves nb_samples at 0 in video frames.
  AVMediaType type;
  AVCodecID codec;
  int frames = 0;
  int64_t samples = 0;
  int errors = 0;
};

// Demuxes and decodes every stream of the file to its end.
std::map<int, DecodedStream> DecodeAll(const fs::path& path, AVFormatContext** keep) {
  AVFormatContext* fmt = nullptr;
  EXPECT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
  EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  std::map<int, DecodedStream> result;
  std::map<int, AVCodecContext*> decoders;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* par = fmt->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, par);
    EXPECT_EQ(avcodec_open2(c, codec, nullptr), 0);
    decoders[i] = c;
    // The counters are left out here, so their default initializers start them at 0.
    result[i] = {par->codec_type, par->codec_id};
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Takes frames until the decoder reports an error code, which covers both "needs more input" and
  // "end of stream". One packet may yield no frame or several, so this runs after every send.
  auto drain = [&](int index) {
    while (avcodec_receive_frame(decoders[index], frame) == 0) {
      result[index].frames++;
      result[index].samples += frame->nb_samples;
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (avcodec_send_packet(decoders[pkt->stream_index], pkt) < 0) result[pkt->stream_index].errors++;
    drain(pkt->stream_index);
    av_packet_unref(pkt);
  }
  for (auto& [index, c] : decoders) {
    // A null packet starts flushing: the decoder gives up frames it was still holding back.
    // Without it the last frames could be missing from the totals.
    avcodec_send_packet(c, nullptr);
    drain(index);
    avcodec_free_context(&c);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  *keep = fmt;
  return result;
}

// Named per process: test runs of several trees may share the temporary folder.
fs::path TempMedia(const char* name) {
  return fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
}

TEST(TestMedia, Wmv2WithWma2ReadsBackWithItsFacts) {
  fs::path path = TempMedia("test-media-wmv2.wmv");
  MediaSpec spec;  // 10 s 320x240 15 fps WMV2 + WMA2 stereo 44.1 kHz
  MakeTestMedia(path, spec);
  AVFormatContext* fmt = nullptr;
  auto streams = DecodeAll(path, &fmt);
  ASSERT_NE(fmt, nullptr);
  EXPECT_STREQ(fmt->iformat->name, "asf");
  EXPECT_NEAR(fmt->duration / double(AV_TIME_BASE), 10.0, 0.2);
  ASSERT_EQ(streams.size(), 2u);
  const AVCodecParameters* video = fmt->streams[0]->codecpar;
  EXPECT_EQ(streams[0].codec, AV_CODEC_ID_WMV2);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  // 10 s at 15 fps gives 150 frames, with no tolerance, so a single lost frame fails the test.
  EXPECT_EQ(streams[0].frames, 150);
  EXPECT_EQ(streams[0].errors, 0);
  EXPECT_NEAR(av_q2d(fmt->streams[0]->avg_frame_rate), 15.0, 0.01);
  const AVCodecParameters* audio = fmt->streams[1]->codecpar;
  EXPECT_EQ(streams[1].codec, AV_CODEC_ID_WMAV2);
  EXPECT_EQ(audio->ch_layout.nb_channels, 2);
  EXPECT_EQ(audio->sample_rate, 44100);
  EXPECT_EQ(streams[1].errors, 0);
  // 10 s at 44100 Hz is 441000 samples per channel; the tolerance of 0.1 s allows 4410 either way,
  // as audio is coded in whole blocks.
  EXPECT_NEAR(streams[1].samples / 44100.0, 10.0, 0.1);
  avformat_close_input(&fmt);
  fs::remove(path);
}

TEST(TestMedia, VariantsHaveTheirStreams) {
  struct Case {
    const char* name;
    MediaSpec spec;
    AVCodecID first;
    size_t count;
  } cases[] = {
      {"v1a1.wmv", {VideoCodec::WMV1, AudioCodec::WMA1, 176, 144, 25, 1, 2.0, 1, 22050}, AV_CODEC_ID_WMV1, 2},
      {"video-only.wmv", {VideoCodec::WMV2, AudioCodec::None, 160, 120, 30000, 1001, 2.0}, AV_CODEC_ID_WMV2, 1},
      {"audio-only.wma", {VideoCodec::None, AudioCodec::WMA2, 0, 0, 1, 1, 2.0, 2, 48000}, AV_CODEC_ID_WMAV2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = TempMedia(c.name);
    MakeTestMedia(path, c.spec);
    AVFormatContext* fmt = nullptr;
    auto streams = DecodeAll(path, &fmt);
    // Checked first because indexing the map with a missing key would insert an empty entry.
    ASSERT_EQ(streams.size(), c.count);
    EXPECT_EQ(streams[0].codec, c.first);
    for (auto& [index, s] : streams) {
      EXPECT_EQ(s.errors, 0);
      EXPECT_GT(s.frames, 0);
    }
    avformat_close_input(&fmt);
    fs::remove(path);
  }
}

}  // namespace
