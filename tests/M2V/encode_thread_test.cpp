// The video encoder on a thread of its own writes the same bytes as the
// single-threaded loop, for the application's runs over a table of sources
// and for a run stopped from inside the message pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "M2V/progress.h"
#include "M2V/video_encode_worker.h"
#include "platform/sys/message_pump.h"
#include "tests/M2V/transcoder_runs.h"
#include "tests/support/elementary_checkers.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;
using testmedia::AudioCodec;
using testmedia::MediaSpec;
using testmedia::VideoCodec;

namespace {

// Runs the same transcode with VideoEncodeWorker forbidden and then allowed, and requires equal
// bytes from both. Run does this for each row of a source table: it adjusts the application's
// arguments, installs the pump hook if the row asks for a stop, and reads the outputs back into
// memory. The permission, the hook and the pump counter are process-wide, so they are set or reset
// around the runs. Two further tests cover a file with both streams and a write error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outputs {
  int status = -1;
  std::string m2v, ac3, printed;
};

// Global because the hook is a free function; Run sets it to zero before each transcode.
int g_pumps = 0;
void StopAfterFiftyPumps() {
  // Equality makes the stop request go out once, at the fiftieth pump, so both modes are stopped
  // at the same count.
  if (++g_pumps == 50) StopTranscode();
}

struct SourceCase {
  const char* name;
  MediaSpec spec;
  // When not empty it needs three entries, since Run also takes the frame rate from the third.
  std::vector<std::string> size;  // "-s" and the aspect, when not PAL 16:9
  bool stopAfterFiftyPumps = false;
};

MediaSpec Spec(int width, int height, double seconds) {
  MediaSpec spec;
  spec.width = width;
  spec.height = height;
  spec.durationSeconds = seconds;
  return spec;
}

MediaSpec Mono() {
  MediaSpec spec = Spec(320, 240, 2);
  spec.video = VideoCodec::WMV1;
  spec.audio = AudioCodec::WMA1;
  spec.channels = 1;
  spec.sampleRate = 22050;
  spec.audioBitRate = 32000;
  return spec;
}

// The timestamps jump by 1.1 seconds halfway through.
MediaSpec Spliced() {
  MediaSpec spec = Spec(320, 240, 2);
  spec.gapAtSeconds = 1;
  spec.gapSeconds = 1.1;
  return spec;
}

MediaSpec VideoOnly() {
  MediaSpec spec = Spec(320, 240, 2);
  spec.audio = AudioCodec::None;
  return spec;
}

class EncodeThreadTest : public TranscoderFolderTest {
 protected:
  void TearDown() override {
    // The permission outlasts the test, so it is given back even when an assertion ended the test
    // early.
    VideoEncodeWorker::SetAllowed(true);
    TranscoderFolderTest::TearDown();
  }

  Outputs Run(const SourceCase& c, const fs::path& source, bool threaded) {
    VideoEncodeWorker::SetAllowed(threaded);
    const fs::path m2v = folder_ / "out.m2v", ac3 = folder_ / "out.ac3";
    // Both runs use the same names; without the removal, a run that wrote nothing would be
    // compared through the other's leftovers.
    fs::remove(m2v);
    fs::remove(ac3);
    std::vector<std::string> args = ApplicationArguments(source, {}, m2v, ac3);
    if (!c.size.empty()) {
      // Each search finds the option and index 1 is its value, so the arguments must already
      // contain the option.
      const auto s = std::find(args.begin(), args.end(), "-s");
      s[1] = c.size[0];
      std::find(args.begin(), args.end(), "-aspect")[1] = c.size[1];
      std::find(args.begin(), args.end(), "-r")[1] = c.size[2];
    }
    // A source without sound cannot feed the AC-3 output, so that file and the options before it,
    // the last five arguments, are dropped. Both runs then read an empty ac3 text.
    if (c.spec.audio == AudioCodec::None) args.erase(args.end() - 5, args.end());
    g_pumps = 0;
    const PumpMessagesHook previous = SetPumpMessagesHook(c.stopAfterFiftyPumps ? StopAfterFiftyPumps : nullptr);
    Outputs out;
    out.status = RunTranscodeMain(args, &out.printed);
    SetPumpMessagesHook(previous);
    out.m2v = ReadAll(m2v);
    out.ac3 = ReadAll(ac3);
    return out;
  }
};

TEST_F(EncodeThreadTest, OutputsAreTheSameBytesAsOnOneThread) {
  const SourceCase cases[] = {
      {"pal", Spec(640, 480, 3), {}},
      {"ntsc", Spec(640, 480, 3), {"720X480", "4:3", "29.97"}},
      {"letterbox", Spec(320, 180, 2), {}},
      {"pillarbox", Spec(320, 240, 2), {}},
      {"video-only", VideoOnly(), {}},
      {"mono", Mono(), {}},
      {"spliced", Spliced(), {}},
      {"stopped", Spec(320, 240, 6), {}, true},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = folder_ / (std::string(c.name) + ".wmv");
    testmedia::MakeTestMedia(source, c.spec);
    const Outputs single = Run(c, source, false);
    // The threaded run comes last, so the files and the pump count checked below for a stopped run
    // are its own.
    const Outputs threaded = Run(c, source, true);
    ASSERT_EQ(single.status, 0) << single.printed;
    ASSERT_EQ(threaded.status, 0) << threaded.printed;
    EXPECT_GT(single.m2v.size(), 0u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes instead of the binary
    // contents.
    EXPECT_TRUE(single.m2v == threaded.m2v) << single.m2v.size() << " against " << threaded.m2v.size() << " bytes";
    EXPECT_TRUE(single.ac3 == threaded.ac3) << single.ac3.size() << " against " << threaded.ac3.size() << " bytes";
    if (c.stopAfterFiftyPumps) {
      // Exactly 50 shows that the loop did not pump again after the stop.
      EXPECT_EQ(g_pumps, 50);
      // The whole source would give 6 * 25 = 150 pictures; fewer than 75 proves that the run ended
      // early.
      EXPECT_LT(checkers::InspectMpeg2(folder_ / "out.m2v").pictureTypes.size(), 6u * 25 / 2);
      EXPECT_TRUE(checkers::InspectAc3(folder_ / "out.ac3").wholeFile);
    }
  }
}

// A file that holds both picture and sound is written by the loop alone, as
// its muxer takes packets from one thread only.
TEST_F(EncodeThreadTest, AFileOfPictureAndSoundIsTheSameAsOnOneThread) {
  const fs::path source = folder_ / "clip.wmv", out = folder_ / "out.mpg";
  testmedia::MakeTestMedia(source, Spec(640, 480, 4));
  std::string bytes[2];
  for (const bool threaded : {false, true}) {
    VideoEncodeWorker::SetAllowed(threaded);
    std::string printed;
    ASSERT_EQ(RunTranscodeMain({"-i", source.string(), "-y", "-f", "vob", "-vcodec", "mpeg2video", "-acodec", "ac3",
                                out.string()},
                               &printed),
              0)
        << printed;
    // The flag is the index: bytes[0] comes from the single thread, bytes[1] from the run with the
    // worker allowed.
    bytes[threaded] = ReadAll(out);
  }
  EXPECT_GT(bytes[0].size(), 0u);
  EXPECT_TRUE(bytes[0] == bytes[1]) << bytes[0].size() << " against " << bytes[1].size() << " bytes";
}

// An error on the encoder's thread ends the run once, with its message.
TEST_F(EncodeThreadTest, AWriteErrorOnTheEncoderThreadEndsTheRun) {
  const fs::path source = folder_ / "clip.wmv";
  testmedia::MakeTestMedia(source, Spec(320, 240, 1));
  VideoEncodeWorker::SetAllowed(true);
  std::string printed;
  // Linux's /dev/full refuses every write with "no space left", so the picture output fails while
  // the sound output is an ordinary file.
  EXPECT_EQ(RunTranscodeMain({"-i", source.string(), "-y", "-f", "mpeg2video", "/dev/full", (folder_ / "a.ac3").string()},
                             &printed),
            1);
  const std::string message = "A>Error writing '/dev/full': No space left on device\n";
  ASSERT_NE(printed.find(message), std::string::npos) << printed;
  // The second search starts one character past the first match, so it finds only a repeated
  // message.
  EXPECT_EQ(printed.find(message, printed.find(message) + 1), std::string::npos) << "reported once";
}

}  // namespace
