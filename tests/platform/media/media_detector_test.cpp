/*
 * Checks MediaDet against a second opinion: stream facts are compared with what libavformat
 * reports for the same file, and grabbed bitmaps with frames that DecodeAll decodes independently.
 * A grab is written as a BMP, read back through bmptopnm, and then either compared by mean colour
 * difference or identified by the frame number drawn into the picture. The remaining tests feed
 * missing, damaged and remote sources and look for failing results, untouched outputs and logged
 * messages.
 */
#include "platform/media/media_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/libav/handles.h"
#include "tests/platform/media/media_files.h"
#include "tests/platform/media/reference_decode.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;
using testmedia::AudioCodec;
using testmedia::MediaSpec;
using testmedia::VideoCodec;

namespace {

MediaSpec Spec(VideoCodec video, AudioCodec audio, double seconds, int audioStreams = 1) {
  MediaSpec spec;
  spec.video = video;
  spec.audio = audio;
  spec.durationSeconds = seconds;
  spec.audioStreams = audioStreams;
  return spec;
}

// Stream 0 of this file is the video and stream 1 the audio, which the grab tests rely on.
// DetectorFacts uses the same name, so its spec has to stay the same too: whichever test runs
// first makes the file for both.
fs::path AudioVideo() { return mediatest::Media("av.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 3)); }

// Prefers the stream's own duration, counted in its time base: 3000 ticks of 1/1000 s give 3.0.
// When that is unset or zero it falls back to the container's duration, counted in AV_TIME_BASE
// units (microseconds).
double ReportedLength(const AVFormatContext* format, const AVStream* stream) {
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return stream->duration * av_q2d(stream->time_base);
  return format->duration / static_cast<double>(AV_TIME_BASE);
}

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top-down, 3 bytes a pixel
  // No bounds check: x and y must lie inside the picture. With width 89, pixel (2, 1) starts at
  // byte (1 * 89 + 2) * 3 = 273.
  const uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// The bitmap as netpbm reads it.
RgbImage ReadBitmap(const fs::path& bmp) {
  if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "bmptopnm is missing: install netpbm";
    return {};
  }
  const std::string command = "bmptopnm '" + bmp.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  RgbImage image;
  int maxval = 0;
  // A maximum value of 255 means one byte per sample, which the size computed below depends on.
  // Failures return an empty image, so callers check the width before they touch pixels.
  if (!pipe || std::fscanf(pipe.get(), "P6 %d %d %d", &image.width, &image.height, &maxval) != 3 || maxval != 255)
    return {};
  // Exactly one whitespace byte separates the header from the pixels. A trailing space in the
  // fscanf format would also swallow first pixel bytes that happen to look like whitespace.
  std::fgetc(pipe.get());
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  if (std::fread(image.rgb.data(), 1, image.rgb.size(), pipe.get()) != image.rgb.size()) return {};
  return image;
}

RgbImage Scaled(const AVFrame* frame, int width, int height) {
  RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                   height, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
  // RGB24 is packed, so one plane of width * 3 bytes a row is enough and the other three stay
  // null.
  uint8_t* planes[4] = {image.rgb.data()};
  int strides[4] = {width * 3};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
  sws_freeContext(sws);
  return image;
}

// Averages the absolute difference per colour byte, on a scale of 0 to 255. Both images need the
// same size, since the loop runs over a's bytes and indexes b with them; empty images would give 0
// / 0, not 0.
double MeanDifference(const RgbImage& a, const RgbImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / a.rgb.size();
}

int FrameCounter(const RgbImage& image) {
  return mediatest::ReadFrameCounter(image.width, [&](int x, int y) {
    const uint8_t* p = image.at(x, y);
    return (p[0] + p[1] + p[2]) / 3;
  });
}

double Length(MediaDet& det) {
  double length = 0;
  EXPECT_EQ(det.get_StreamLength(&length), S_OK);
  return length;
}

}  // namespace

struct FactsCase {
  const char* name;
  MediaSpec spec;
};

class DetectorFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(DetectorFacts, EqualWhatLibavformatReports) {
  const fs::path file = mediatest::Media(GetParam().name, GetParam().spec);
  auto format = mediatest::Probe(file);
  ASSERT_TRUE(format);
  MediaDet det;
  ASSERT_EQ(det.put_Filename(file), S_OK);
  LONG count = -1;
  ASSERT_EQ(det.get_OutputStreams(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(format->nb_streams));
  for (LONG i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const AVStream* stream = format->streams[i];
    const AVCodecParameters* par = stream->codecpar;
    ASSERT_EQ(det.put_CurrentStream(i), S_OK);
    GUID major;
    ASSERT_EQ(det.get_StreamType(&major), S_OK);
    AM_MEDIA_TYPE type;
    ASSERT_EQ(det.get_StreamMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, major);
    EXPECT_EQ(type.subtype, FourCCGuid(par->codec_tag));
    EXPECT_DOUBLE_EQ(Length(det), ReportedLength(format.get(), stream));
    double rate = -1;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      EXPECT_EQ(major, MEDIATYPE_Video);
      ASSERT_EQ(type.formattype, FORMAT_VideoInfo);
      EXPECT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER));
      EXPECT_EQ(type.videoInfo.bmiHeader.biWidth, par->width);
      EXPECT_EQ(type.videoInfo.bmiHeader.biHeight, par->height);
      EXPECT_EQ(type.videoInfo.dwBitRate, static_cast<DWORD>(par->bit_rate));
      ASSERT_EQ(det.get_FrameRate(&rate), S_OK);
      EXPECT_DOUBLE_EQ(rate, av_q2d(stream->avg_frame_rate));
    } else {
      // Audio streams name their format type but carry no format block, and asking them for a
      // frame rate is refused.
      EXPECT_EQ(major, MEDIATYPE_Audio);
      EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
      EXPECT_EQ(type.cbFormat, 0u);
      EXPECT_EQ(det.get_FrameRate(&rate), VFW_E_INVALIDMEDIATYPE);
    }
  }
  // Indexes are zero-based, so count itself is the first one out of range.
  EXPECT_EQ(det.put_CurrentStream(count), E_INVALIDARG);
}

// Covers both kinds of stream together, each alone, and twelve streams (one video, eleven audio).
// The last argument names each case by cutting the file name at its first dot, "av.wmv" to "av",
// because gtest test names may not hold dots.
INSTANTIATE_TEST_SUITE_P(
    Files, DetectorFacts,
    testing::Values(FactsCase{"av.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 3)},
                    FactsCase{"video.wmv", [] {
                                auto s = Spec(VideoCodec::WMV1, AudioCodec::None, 2);
                                s.width = 176, s.height = 144, s.frameRateNum = 25;
                                return s;
                              }()},
                    FactsCase{"audio.wma", [] {
                                auto s = Spec(VideoCodec::None, AudioCodec::WMA1, 2);
                                s.channels = 1, s.sampleRate = 22050;
                                return s;
                              }()},
                    FactsCase{"twelve.wmv", Spec(VideoCodec::WMV2, AudioCodec::WMA2, 1, 11)}),
    [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

TEST(DetectorGrab, ThumbnailAtATenthOfTheLengthShowsThatPicture) {
  const fs::path file = AudioVideo();
  MediaDet det;
  ASSERT_EQ(det.put_Filename(file), S_OK);
  ASSERT_EQ(det.put_CurrentStream(0), S_OK);
  const double when = Length(det) * 0.1;
  const fs::path bmp = mediatest::Folder() / "thumb.bmp";
  ASSERT_EQ(det.WriteBitmapBits(when, 89, 68, bmp), S_OK);

  const RgbImage grabbed = ReadBitmap(bmp);
  ASSERT_EQ(grabbed.width, 89);
  ASSERT_EQ(grabbed.height, 68);
  const mediatest::DecodedFrames decoded = mediatest::DecodeAll(file);
  const size_t index = mediatest::FrameAt(decoded, when);
  const double same = MeanDifference(grabbed, Scaled(decoded.frames[index].get(), 89, 68));
  // A frame 15 further on must differ more than twice as much. Without this, pictures that barely
  // change would pass the limit of 6 whichever frame was grabbed. The file has to hold at least
  // index + 16 frames.
  const double later = MeanDifference(grabbed, Scaled(decoded.frames[index + 15].get(), 89, 68));
  EXPECT_LT(same, 6.0);
  EXPECT_GT(later, same * 2);
}

TEST(DetectorGrab, PicksTheFrameOnShowAtEachTime) {
  const fs::path file = AudioVideo();
  const mediatest::DecodedFrames decoded = mediatest::DecodeAll(file);
  MediaDet det;
  ASSERT_EQ(det.put_Filename(file), S_OK);
  // The audio stream is current: the grab takes the video stream anyway.
  ASSERT_EQ(det.put_CurrentStream(1), S_OK);
  const fs::path bmp = mediatest::Folder() / "frame.bmp";
  // One detector serves the whole list, and 2.0 is followed by 1.07, so it has to go back as well
  // as forward. 99.0 lies past the end and expects the last frame; -1.0 expects the first.
  for (double when : {0.0, 0.5, 2.0, 1.07, 2.95, 99.0, -1.0}) {
    SCOPED_TRACE(when);
    ASSERT_EQ(det.WriteBitmapBits(when, 320, 240, bmp), S_OK);
    const RgbImage grabbed = ReadBitmap(bmp);
    ASSERT_EQ(grabbed.width, 320);
    const size_t expected = when >= 99 ? decoded.frames.size() - 1 : mediatest::FrameAt(decoded, std::max(0.0, when));
    EXPECT_EQ(FrameCounter(grabbed), static_cast<int>(expected));
  }
}

TEST(DetectorGrab, RefusesWhatCannotBeGrabbed) {
  MediaDet det;
  const fs::path bmp = mediatest::Folder() / "refused.bmp";
  ASSERT_EQ(det.put_Filename(mediatest::Media("audio.wma", [] {
    auto s = Spec(VideoCodec::None, AudioCodec::WMA1, 2);
    s.channels = 1, s.sampleRate = 22050;
    return s;
  }())), S_OK);
  EXPECT_EQ(det.WriteBitmapBits(0, 89, 68, bmp), VFW_E_INVALIDMEDIATYPE);
  ASSERT_EQ(det.put_Filename(AudioVideo()), S_OK);
  EXPECT_EQ(det.WriteBitmapBits(0, 0, 68, bmp), E_INVALIDARG);
  EXPECT_EQ(det.WriteBitmapBits(NAN, 89, 68, bmp), E_INVALIDARG);
  EXPECT_EQ(det.WriteBitmapBits(0, 89, 68, mediatest::Folder() / "no-such-folder" / "x.bmp"), E_FAIL);
  // The link points at a file that does not exist. Writing through it would create target.bmp, so
  // the grab has to fail and leave nothing there.
  fs::create_symlink(mediatest::Folder() / "target.bmp", mediatest::Folder() / "link.bmp");
  EXPECT_EQ(det.WriteBitmapBits(0, 89, 68, mediatest::Folder() / "link.bmp"), E_FAIL);
  EXPECT_FALSE(fs::exists(mediatest::Folder() / "target.bmp"));
  EXPECT_FALSE(fs::exists(bmp));
}

TEST(DetectorFailures, FilesThatAreNotMediaGiveFailingResults) {
  const std::string media = mediatest::ReadFile(AudioVideo());
  std::string garbled = media;
  // Keeps the first 30 bytes, so the file still begins like a real one, and overwrites the next
  // 570. The cast keeps the low byte: i = 37 gives 259, stored as 3.
  for (size_t i = 30; i < 600; ++i) garbled[i] = static_cast<char>(i * 7);
  const struct {
    const char* name;
    fs::path path;
  } cases[] = {
      {"missing", mediatest::Folder() / "missing.wmv"},
      {"empty", mediatest::WriteFile("empty.wmv", "")},
      {"text", mediatest::WriteFile("text.wmv", std::string(4000, 'x') + "not a media file\n")},
      {"truncated", mediatest::WriteFile("truncated.wmv", media.substr(0, 400))},
      {"garbled", mediatest::WriteFile("garbled.wmv", garbled)},
      {"folder", mediatest::Folder()},
      {"playlist without a local file",
       mediatest::WriteFile("remote.asx", "<asx version=\"3.0\"><entry><ref href=\"http://example.com/a.wmv\"/>"
                                          "</entry></asx>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaDet det;
    EXPECT_TRUE(FAILED(det.put_Filename(c.path)));
    // A failing call must leave its output alone, so the 7 has to survive.
    LONG count = 7;
    EXPECT_TRUE(FAILED(det.get_OutputStreams(&count)));
    EXPECT_EQ(count, 7);
    GUID major;
    EXPECT_TRUE(FAILED(det.get_StreamType(&major)));
    EXPECT_TRUE(FAILED(det.WriteBitmapBits(0, 89, 68, mediatest::Folder() / "never.bmp")));
  }
  EXPECT_FALSE(fs::exists(mediatest::Folder() / "never.bmp"));
  EXPECT_EQ(MediaDet().put_Filename(cases[0].path), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(DetectorSources, OnlyLocalFilesAreRead) {
  // A name that looks like another protocol is still a local file.
  const fs::path colon = mediatest::Folder() / "http:clip.wmv";
  fs::copy_file(AudioVideo(), colon);
  MediaDet det;
  EXPECT_EQ(det.put_Filename(colon), S_OK);
  // A playlist format whose entries point elsewhere opens nothing remote.
  const fs::path hls = mediatest::WriteFile(
      "remote.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/clip.ts\n#EXT-X-ENDLIST\n");
  EXPECT_TRUE(FAILED(det.put_Filename(hls)));
}

TEST(DetectorFailures, AFailedOpenForgetsThePreviousFile) {
  MediaDet det;
  ASSERT_EQ(det.put_Filename(AudioVideo()), S_OK);
  EXPECT_TRUE(FAILED(det.put_Filename(mediatest::Folder() / "missing.wmv")));
  LONG count = 0;
  EXPECT_TRUE(FAILED(det.get_OutputStreams(&count)));
}

// A damaged file's complaints reach the program's logger, in its line format,
// and nothing of libav's reaches the terminal by itself.
TEST(DetectorFailures, LibavComplaintsAboutADamagedFileGoThroughTheLogger) {
  std::string bytes = mediatest::ReadFile(AudioVideo());
  // The first 4096 bytes stay whole; from there one byte in every thousand is inverted, so 0x0F
  // becomes 0xF0.
  for (size_t i = 4096; i < bytes.size(); i += 1000) bytes[i] = static_cast<char>(~bytes[i]);
  const fs::path damaged = mediatest::WriteFile("damaged.wmv", bytes);
  testing::internal::CaptureStderr();
  {
    // The block destroys the detector before the capture ends, so messages printed while closing
    // are caught too.
    MediaDet det;
    if (det.put_Filename(damaged) == S_OK) det.WriteBitmapBits(1.0, 89, 68, mediatest::Folder() / "damaged.bmp");
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = 0; at < printed.size();) {
    const size_t end = printed.find('\n', at);
    const std::string line = printed.substr(at, end - at);
    // A libav message carries its context as "[wmv2 @ 0x55]". The logger puts its own bracket in
    // front, so the first ']' must be the one that starts "] [": "[x] [wmv2 @ 0x55]" gives 2 and
    // 2, while the bare form gives npos and 12.
    if (line.find(" @ 0x") != std::string::npos) {
      ++lines;
      EXPECT_EQ(line.find("] ["), line.find(']')) << "not a logger line: " << line;
    }
    at = end == std::string::npos ? printed.size() : end + 1;
  }
  // Without this the loop would also pass when nothing was printed.
  EXPECT_GT(lines, 0u) << "the damage was reported";
}
