// Whole transcodes of generated Windows Media sources with the application's
// arguments, judged by mpeg2dec and liba52.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "M2V/media_info.h"
#include "M2V/progress.h"
#include "M2V/transcode_command.h"
#include "M2V/transcoder.h"
#include "platform/sys/message_pump.h"
#include "tests/M2V/transcoder_runs.h"
#include "tests/support/elementary_checkers.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;
using testmedia::AudioCodec;
using testmedia::MediaSpec;
using testmedia::VideoCodec;

namespace {

enum class TvSystem { Pal, Ntsc };

// The defaults describe a PAL 16:9 run that stretches the picture; a test changes only what
// differs. The seconds feed both the time range and the total that progress is measured against,
// so they must match the source's length.
struct Job {
  fs::path source, m2v, ac3;
  TvSystem tv = TvSystem::Pal;
  bool wide = true;
  bool keepAspect = false;
  double seconds = 0;
};

// Reports are copied by value, so a test can read them after the run without relying on the
// callback's pointer. RunApplicationJob clears the list first, so it holds the latest run only.
std::vector<ProgressInfo> g_reports;
void CollectReport(ProgressInfo* info, void*) { g_reports.push_back(*info); }

// The options in the order the run control adds them.
int RunApplicationJob(const Job& job, std::string* printed = nullptr) {
  CTranscodeCommand command;
  const int range = 1;
  command.ResetArguments();
  command.SetStartTimeAndEndTime(0, job.seconds, &range);
  command.SetSourceFile(job.source.c_str());
  command.SetFixAspect(job.keepAspect);
  const bool pal = job.tv == TvSystem::Pal;
  command.SetFrameSize(720, pal ? 576 : 480);
  command.SetFrameRate(pal ? 25 : 29.97);
  command.SetGopSize(pal ? 15 : 18);
  command.SetVideoBitRate(3000);
  command.SetAspectRatio(job.wide ? 169 : 43);
  // The range is set a second time so that it also stands before the video output; the first call
  // puts it before the input. ApplicationArguments repeats its range in the same two places.
  command.SetStartTimeAndEndTime(0, job.seconds, &range);
  command.AddOutputFile(job.m2v.c_str());
  command.SetAudioSampleRate(48000);
  command.SetAudioBitRate(224);
  command.AddOutputFile(job.ac3.c_str());
  // The total is set before the run because the reported percentage is measured against it. The
  // cast truncates: 20 seconds of PAL give 500, while 3 seconds of NTSC give 89 from 89.91.
  TranscodeTotalFrames = static_cast<int>(job.seconds * (pal ? 25 : 29.97));
  g_reports.clear();
  // GoogleTest allows one stderr capture at a time, so the capture spans just the run and is
  // always collected, even when the caller passes no string.
  testing::internal::CaptureStderr();
  const int status = command.Execute(CollectReport);
  const std::string err = testing::internal::GetCapturedStderr();
  if (printed) *printed = err;
  return status;
}

class TranscodeTest : public TranscoderFolderTest {
 protected:
  // Generates the source on disk at once and names the three files after the test's label. The TV
  // system, shape and aspect choice keep their defaults until the test sets them.
  Job MakeJob(const MediaSpec& spec, const std::string& name) {
    Job job;
    job.source = folder_ / (name + ".wmv");
    job.m2v = folder_ / (name + ".m2v");
    job.ac3 = folder_ / (name + ".ac3");
    job.seconds = spec.durationSeconds;
    testmedia::MakeTestMedia(job.source, spec);
    return job;
  }
};

// Codec, audio and channel settings are left at the MediaSpec defaults.
MediaSpec Source(int width, int height, int rateNum, int rateDen, double seconds) {
  MediaSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frameRateNum = rateNum;
  spec.frameRateDen = rateDen;
  spec.durationSeconds = seconds;
  return spec;
}

// Every picture is I or P, and an I picture opens every group of `gop`.
void ExpectGroupsOfPictures(const std::string& types, size_t gop) {
  ASSERT_FALSE(types.empty());
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(types[i], i % gop == 0 ? 'I' : 'P') << "picture " << i;
}

TEST_F(TranscodeTest, PalWideRunGivesDvdVideoAndAudioOfTheSameLength) {
  // The source runs at 30000/1001 pictures a second, so reaching 25 also exercises the rate
  // conversion: about 600 source pictures become 20 * 25 = 500.
  Job job = MakeJob(Source(640, 480, 30000, 1001, 20), "pal");
  std::string printed;
  ASSERT_EQ(RunApplicationJob(job, &printed), 0) << printed;

  const checkers::Mpeg2Report video = checkers::InspectMpeg2(job.m2v);
  EXPECT_EQ(video.width, 720);
  EXPECT_EQ(video.height, 576);
  EXPECT_DOUBLE_EQ(video.fps, 25);
  // Code 3 is 16:9 in an MPEG-2 sequence header and code 2 is 4:3. The pixel shape follows from
  // it: 16/9 * 576/720 = 64/45.
  EXPECT_EQ(video.aspectCode, 3);
  EXPECT_EQ(video.pixelAspect, "64x45");
  EXPECT_NE(video.log.find("MPEG2 MP@ML"), std::string::npos);
  EXPECT_NEAR(static_cast<double>(video.pictureTypes.size()), 500, 2);
  ExpectGroupsOfPictures(video.pictureTypes, 15);

  const checkers::Ac3Report audio = checkers::InspectAc3(job.ac3);
  EXPECT_TRUE(audio.wholeFile);
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_EQ(audio.bitRate, 224000);
  EXPECT_EQ(audio.channels, 2);
  // The sound is measured against the pictures really written, not the nominal 20 seconds, so the
  // two streams must agree with each other. One AC-3 frame at 48000 Hz lasts 1536 / 48000 = 0.032
  // seconds, so the tolerance is about three frames.
  EXPECT_NEAR(audio.Seconds(), video.pictureTypes.size() / 25.0, 0.1);
  // The frames counted in the file must all decode as well.
  EXPECT_EQ(checkers::DecodeAc3Frames(job.ac3), audio.frames);

  ASSERT_FALSE(g_reports.empty());
  // The picture count may fall short by two, and 498 * 100 / 500 truncates to 99, so 100 can't be
  // demanded.
  EXPECT_GE(g_reports.back().percent, 99);
  EXPECT_NE(std::string(g_reports.back().text).find("Finished"), std::string::npos);
}

TEST_F(TranscodeTest, NtscNarrowRunGivesItsRateGroupAndAspect) {
  Job job = MakeJob(Source(640, 480, 30000, 1001, 3), "ntsc");
  job.tv = TvSystem::Ntsc;
  job.wide = false;
  std::string printed;
  ASSERT_EQ(RunApplicationJob(job, &printed), 0) << printed;
  const checkers::Mpeg2Report video = checkers::InspectMpeg2(job.m2v);
  EXPECT_EQ(video.width, 720);
  EXPECT_EQ(video.height, 480);
  EXPECT_NEAR(video.fps, 29.97, 0.01);
  EXPECT_EQ(video.aspectCode, 2);
  // 3 seconds at 29.97 are 89.91 pictures, hence 90 with a tolerance of two. Groups of 18 then
  // open at pictures 0, 18, 36, 54 and 72.
  EXPECT_NEAR(static_cast<double>(video.pictureTypes.size()), 90, 2);
  ExpectGroupsOfPictures(video.pictureTypes, 18);
}

// The pointer to member lets one loop serve luma and both chroma planes. The caller passes the
// height because it depends on the plane: 576 luma lines, but 288 chroma lines.
double ColumnMean(const checkers::Mpeg2Picture& picture, int x, int (checkers::Mpeg2Picture::*sample)(int, int) const,
                  int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y) sum += (picture.*sample)(x, y);
  return sum / height;
}

TEST_F(TranscodeTest, KeepAspectPillarboxesWithBlackBands) {
  Job job = MakeJob(Source(320, 240, 15, 1, 2), "letterbox");
  job.keepAspect = true;
  std::string printed;
  ASSERT_EQ(RunApplicationJob(job, &printed), 0) << printed;
  // A 4:3 picture on a 16:9 disc of 720x576: 540 columns with bands of 90.
  const checkers::Mpeg2Picture picture = checkers::DecodeMpeg2Picture(job.m2v, 10);
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.lumaHeight, 576);
  // Columns of whole band macroblocks are flat; the band columns that share a
  // macroblock with the picture are band on average.
  for (int x = 0; x < 720; ++x) {
    if (x >= 90 && x < 630) continue;
    // The band edges do not fall on the 16-pixel macroblock grid. Columns 80 to 95 form one
    // macroblock holding ten band columns and six picture columns, and 624 to 639 mirror it, so
    // coding error from the picture can spill into the band there. These columns are judged by
    // their mean alone.
    const bool sharesMacroblock = (x >= 80 && x < 90) || (x >= 630 && x < 640);
    // Luma 16 is black in the video range, and the tolerance of 2 leaves room for coding loss.
    for (int y = 0; y < 576 && !sharesMacroblock; ++y) ASSERT_NEAR(picture.Luma(x, y), 16, 2) << x << "," << y;
    EXPECT_NEAR(ColumnMean(picture, x, &checkers::Mpeg2Picture::Luma, 576), 16, 2) << "column " << x;
  }
  // The loop above would also pass if the bands were too wide, so the outermost picture columns
  // must be clearly brighter than black.
  EXPECT_GT(ColumnMean(picture, 90, &checkers::Mpeg2Picture::Luma, 576), 40) << "the picture starts at column 90";
  EXPECT_GT(ColumnMean(picture, 629, &checkers::Mpeg2Picture::Luma, 576), 40) << "the picture ends at column 629";
  // Chroma has half the luma resolution both ways, so every bound is halved: the picture spans
  // columns 45 to 314 of 360, and a macroblock is 8 samples wide. 128 is the neutral value that
  // keeps the bands free of colour.
  for (int x = 0; x < 360; ++x) {
    if (x >= 45 && x < 315) continue;
    const bool sharesMacroblock = (x >= 40 && x < 45) || (x >= 315 && x < 320);
    for (int y = 0; y < 288 && !sharesMacroblock; ++y) {
      ASSERT_NEAR(picture.ChromaU(x, y), 128, 2) << x << "," << y;
      ASSERT_NEAR(picture.ChromaV(x, y), 128, 2) << x << "," << y;
    }
    EXPECT_NEAR(ColumnMean(picture, x, &checkers::Mpeg2Picture::ChromaU, 288), 128, 2) << "chroma column " << x;
    EXPECT_NEAR(ColumnMean(picture, x, &checkers::Mpeg2Picture::ChromaV, 288), 128, 2) << "chroma column " << x;
  }
}

// The picture's extent inside its bands: lines and columns whose mean luma
// rises above the band's black.
struct PictureArea {
  int width = 0, height = 0;
};

// Adds one for each line or column whose mean exceeds 24, a threshold a little above black at 16.
// It counts rather than searching for edges, so a dark line inside the picture would reduce the
// result.
PictureArea FindPictureArea(const checkers::Mpeg2Picture& picture) {
  const int height = picture.lumaHeight, width = picture.width;
  auto rowMean = [&](int y) {
    double sum = 0;
    for (int x = 0; x < width; ++x) sum += picture.Luma(x, y);
    return sum / width;
  };
  PictureArea area;
  for (int y = 0; y < height; ++y) area.height += rowMean(y) > 24;
  for (int x = 0; x < width; ++x) area.width += ColumnMean(picture, x, &checkers::Mpeg2Picture::Luma, height) > 24;
  return area;
}

// Runs four source shapes through both TV systems and both disc shapes, sixteen transcodes in all.
// Each source is generated once, while shape.m2v and shape.ac3 are reused by every run, so the
// checks must finish before the next run starts.
TEST_F(TranscodeTest, KeepAspectShowsEverySourceShapeAsItIsOnEveryDisc) {
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {{320, 240}, {320, 180}, {376, 160}, {240, 240}};  // 4:3, 16:9, 2.35:1, 1:1
  for (const Shape& shape : shapes) {
    const MediaSpec spec = Source(shape.width, shape.height, 15, 1, 0.4);
    const fs::path source = folder_ / ("shape" + std::to_string(shape.width) + "x" + std::to_string(shape.height) + ".wmv");
    testmedia::MakeTestMedia(source, spec);
    for (const TvSystem tv : {TvSystem::Pal, TvSystem::Ntsc})
      for (const bool wide : {false, true}) {
        SCOPED_TRACE(source.filename().string() + (tv == TvSystem::Pal ? " PAL" : " NTSC") + (wide ? " 16:9" : " 4:3"));
        Job job;
        job.source = source;
        job.m2v = folder_ / "shape.m2v";
        job.ac3 = folder_ / "shape.ac3";
        job.tv = tv;
        job.wide = wide;
        job.keepAspect = true;
        job.seconds = 0.4;
        std::string printed;
        ASSERT_EQ(RunApplicationJob(job, &printed), 0) << printed;
        const checkers::Mpeg2Report report = checkers::InspectMpeg2(job.m2v);
        ASSERT_EQ(report.aspectCode, wide ? 3 : 2);
        const checkers::Mpeg2Picture picture = checkers::DecodeMpeg2Picture(job.m2v, 2);
        const PictureArea area = FindPictureArea(picture);
        const double disc = wide ? 16.0 / 9 : 4.0 / 3;
        // Converts the measured area back to the shape a viewer sees. For 320x240 on a wide PAL
        // disc the picture fills 540 of 720 columns and all 576 lines: 16/9 * 540/720 * 576/576 =
        // 4/3, the source's own shape. The 1% tolerance covers rounding to whole lines and
        // columns.
        const double shown = disc * area.width / picture.width * picture.lumaHeight / area.height;
        const double expected = static_cast<double>(shape.width) / shape.height;
        EXPECT_NEAR(shown / expected, 1.0, 0.01) << area.width << "x" << area.height;
      }
  }
}

// No channel count is requested by the job, so the single source channel must survive while the
// rate is converted from 22050 to 48000 Hz.
TEST_F(TranscodeTest, MonoSourceKeepsOneChannel) {
  MediaSpec spec;
  spec.video = VideoCodec::WMV1;
  spec.audio = AudioCodec::WMA1;
  spec.channels = 1;
  spec.sampleRate = 22050;
  spec.audioBitRate = 32000;
  spec.durationSeconds = 2;
  Job job = MakeJob(spec, "mono");
  std::string printed;
  ASSERT_EQ(RunApplicationJob(job, &printed), 0) << printed;
  const checkers::Ac3Report audio = checkers::InspectAc3(job.ac3);
  EXPECT_EQ(audio.channels, 1);
  EXPECT_EQ(audio.sampleRate, 48000);
  EXPECT_NEAR(audio.Seconds(), 2.0, 0.1);
}

TEST_F(TranscodeTest, VideoOnlySourceAskedForAudioFailsCleanly) {
  MediaSpec spec;
  spec.audio = AudioCodec::None;
  spec.durationSeconds = 1;
  Job job = MakeJob(spec, "silent");
  std::string printed;
  // The job always adds an AC-3 output, which a source without sound cannot feed, so the run must
  // report failure.
  EXPECT_NE(RunApplicationJob(job, &printed), 0);
  EXPECT_NE(printed.find("A>No audio or video streams available\n"), std::string::npos) << printed;
  // The engine is still usable afterwards.
  Job next = MakeJob(Source(320, 240, 15, 1, 1), "next");
  EXPECT_EQ(RunApplicationJob(next, &printed), 0) << printed;
}

int g_pumps = 0;
void StopAfterFiftyPumps() {
  // The comparison is for equality, so the stop is requested exactly once, from inside the running
  // transcode.
  if (++g_pumps == 50) StopTranscode();
}

TEST_F(TranscodeTest, StopFromInsideThePumpEndsWithCompleteShorterOutputs) {
  Job job = MakeJob(Source(320, 240, 15, 1, 6), "stopped");
  g_pumps = 0;
  const PumpMessagesHook previous = SetPumpMessagesHook(StopAfterFiftyPumps);
  std::string printed;
  const int status = RunApplicationJob(job, &printed);
  // The earlier hook is put back before the first ASSERT, because a failing ASSERT leaves the test
  // at once and would leave this hook installed for later tests.
  SetPumpMessagesHook(previous);
  ASSERT_EQ(status, 0) << printed;
  // A count of exactly 50 shows that the messages are not pumped again once the stop is requested.
  EXPECT_EQ(g_pumps, 50);

  const checkers::Mpeg2Report video = checkers::InspectMpeg2(job.m2v);
  EXPECT_GT(video.pictureTypes.size(), 0u);
  // A full run would give 150 pictures, so fewer than 75 proves that it ended before the halfway
  // point. The audio limit of 3 seconds is the same half.
  EXPECT_LT(video.pictureTypes.size(), 6u * 25 / 2);
  ExpectGroupsOfPictures(video.pictureTypes, 15);
  const checkers::Ac3Report audio = checkers::InspectAc3(job.ac3);
  EXPECT_TRUE(audio.wholeFile);
  EXPECT_GT(audio.frames, 0);
  EXPECT_LT(audio.Seconds(), 3.0);
  EXPECT_EQ(checkers::DecodeAc3Frames(job.ac3), audio.frames);
  ASSERT_FALSE(g_reports.empty()) << "the final report arrives";
  // The last percentage must reflect the pictures really written against the planned 150,
  // truncated: 60 pictures would give 40.
  EXPECT_EQ(g_reports.back().percent, static_cast<int>(video.pictureTypes.size() * 100 / (6 * 25)));
}

TEST_F(TranscodeTest, DescriptionNamesContainerSizeRateDurationAndStreams) {
  Job job = MakeJob(Source(320, 240, 15, 1, 3), "described");
  MediaInfoRecord record;
  // The filler makes any field the call leaves unwritten show up as a wrong value.
  std::memset(&record, 0x55, sizeof record);
  ASSERT_TRUE(GetMediaInfo(job.source.c_str(), &record));
  EXPECT_STREQ(record.formatName, "asf");
  EXPECT_STREQ(record.fileName, job.source.c_str());
  EXPECT_EQ(record.width, 320);
  EXPECT_EQ(record.height, 240);
  EXPECT_NEAR(record.frameRate, 15, 0.01);
  EXPECT_NEAR(record.duration, 3.0, 0.1);
  // The size is in whole units of 1024 bytes, since the integer division comes before the cast:
  // 10000 bytes give 9.
  EXPECT_FLOAT_EQ(record.size, static_cast<float>(fs::file_size(job.source) / 1024));
  EXPECT_EQ(record.streamCount, 2);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // further text may follow.
  EXPECT_EQ(std::string(record.streamTexts[0]).rfind("Video: wmv2, 320X240, 15.00 fps", 0), 0u) << record.streamTexts[0];
  EXPECT_EQ(std::string(record.streamTexts[1]).rfind("Audio: wmav2, 44100 Hz, stereo, 64 kb/s", 0), 0u)
      << record.streamTexts[1];
  EXPECT_EQ(record.streamTexts[2][0], '\0');

  MediaInfoRecord untouched;
  std::memset(&untouched, 0x55, sizeof untouched);
  EXPECT_FALSE(GetMediaInfo((folder_ / "none.wmv").c_str(), &untouched));
  // Four filler bytes read as one int, so this shows that a failed call leaves the width as it
  // was.
  EXPECT_EQ(untouched.width, 0x55555555);
}

TEST(StreamDescription, TextsAreCutAndTerminated) {
  AVCodecParameters* par = avcodec_parameters_alloc();
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_WMAV2;
  par->sample_rate = 44100;
  av_channel_layout_default(&par->ch_layout, 6);
  par->bit_rate = 128000;
  char text[16];
  std::memset(text, 'x', sizeof text);
  DescribeStream(text, sizeof text, par, AVRational{0, 1}, nullptr, false);
  // Sixteen bytes hold 15 characters and the terminator, so the text is cut inside the sample
  // rate.
  EXPECT_STREQ(text, "Audio: wmav2, 4");
  char whole[128];
  DescribeStream(whole, sizeof whole, par, AVRational{0, 1}, nullptr, false);
  EXPECT_STREQ(whole, "Audio: wmav2, 44100 Hz, 5:1, 128 kb/s");
  avcodec_parameters_free(&par);
}

}  // namespace

namespace {

// One row runs the options with a single output file; the extension decides whether the picture
// count or the length and channels are checked.
struct CommandLineCase {
  std::vector<std::string> options;  // before the output name
  const char* output;                // "m2v" or "ac3"
  double pictures;                   // expected, for an m2v output
  double seconds;                    // expected, for an ac3 output
  int channels = 2;                  // expected, for an ac3 output
};

TEST_F(TranscodeTest, CommandLineOptionsShapeTheOutputs) {
  const Job source = MakeJob(Source(320, 240, 15, 1, 5), "source");
  const std::string in = source.source.string();
  // The source has 5 seconds at 15 pictures a second. Starting at 2 leaves 3 * 15 = 45 pictures, a
  // 2-second limit gives 30, and conversion to 25 gives 125. The audio rows keep the full 5
  // seconds, and a request for 8 channels ends up as 6.
  const CommandLineCase cases[] = {
      {{"-ss", "2", "-i", in}, "m2v", 45, 0},             // the seek point starts the output
      {{"-i", in, "-ss", "2"}, "m2v", 45, 0},             // pictures before the start time are not written
      {{"-i", in, "-t", "2"}, "m2v", 30, 0},              // recording time
      {{"-i", in, "-vframes", "10"}, "m2v", 10, 0},       // frame limit
      {{"-i", in, "-r", "25", "-deinterlace"}, "m2v", 125, 0},
      {{"-i", in, "-ar", "48000", "-async", "2"}, "ac3", 0, 5},
      {{"-i", in, "-ar", "48000", "-vol", "50"}, "ac3", 0, 5},
      {{"-i", in, "-ar", "48000", "-ac", "8"}, "ac3", 0, 5, 6},  // AC-3 holds at most 5.1
  };
  int n = 0;
  for (const CommandLineCase& c : cases) {
    std::vector<std::string> args = c.options;
    const fs::path out = folder_ / ("case" + std::to_string(n++) + "." + c.output);
    args.push_back(out.string());
    SCOPED_TRACE(out.filename().string() + ": " + c.options[0] + " " + c.options[1] + " " + c.options.back());
    std::string printed;
    ASSERT_EQ(RunTranscodeMain(args, &printed), 0) << printed;
    if (std::string(c.output) == "m2v") {
      EXPECT_NEAR(static_cast<double>(checkers::InspectMpeg2(out).pictureTypes.size()), c.pictures, 2);
    } else {
      const checkers::Ac3Report audio = checkers::InspectAc3(out);
      EXPECT_TRUE(audio.wholeFile);
      EXPECT_NEAR(audio.Seconds(), c.seconds, 0.1);
      EXPECT_EQ(audio.channels, c.channels);
    }
  }
}

}  // namespace

namespace {

TEST_F(TranscodeTest, SetUpFailuresEndTheTranscodeWithAFailure) {
  const Job source = MakeJob(Source(320, 240, 15, 1, 1), "source");
  const std::string in = source.source.string(), out = (folder_ / "mapped.m2v").string();
  // The source has stream 0 for video and stream 1 for audio. So 0:7 names no stream, 0:1 offers
  // sound to a video output, and two maps exceed the one stream an m2v output has.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-i", in, "-map", "0:7", out}, "A>Could not find input stream #0.7\n"},
      {{"-i", in, "-map", "0:1", out}, "A>Codec type mismatch for mapping #0.1 -> #0.0\n"},
      {{"-i", in, "-map", "0:0", "-map", "0:1", out}, "A>Number of stream maps must match number of output streams\n"},
  };
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_EQ(RunTranscodeMain(c.args, &printed), 1) << c.message;
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}

}  // namespace
