// The command line: frame-size rule, value checks, defaults, help and presets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "M2V/encoder_binding.h"
#include "M2V/option_table.h"
#include "M2V/transcode_context.h"
#include "M2V/transcoder.h"
#include "platform/sys/fatal_error.h"
#include "tests/support/test_locale.h"

namespace {

// Feeds option lists to ParseCommandLine or to the whole TranscodeMain and checks the resulting
// settings, the printed text and how the run ended. Parse and RunMain both turn their strings into
// an Argv, which lays them out as the arguments of a C main. Parse builds a new context for each
// call, so one table row cannot affect the next, and hands back the settings for inspection.
// RunMain goes through the entry point and sees just its status and output. Both collect their
// captured streams before returning, because GoogleTest allows one open capture per stream.
struct Argv {
  explicit Argv(std::vector<std::string> args) : texts(std::move(args)) {
    // The first element takes the program name's place: {"-g", "5"} becomes three entries, and
    // count() returns 3.
    texts.insert(texts.begin(), "");
    // The pointers are taken after the insert, which may move the strings. From here on texts must
    // stay unchanged, and an Argv must not be copied, since the copy's pointers would still lead
    // to the source's strings.
    for (std::string& t : texts) pointers.push_back(t.data());
    // A C argument array ends with a null pointer; count() leaves it out because it counts texts.
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(texts.size()); }
  char** data() { return pointers.data(); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// Parses the options into a context whose input picture is w by h; returns
// what was printed and whether the parse ended the transcode.
struct ParseResult {
  TranscodeContext context;
  std::string printed;
  // True when the parser threw FatalStageError; the context then holds whatever was set before the
  // throw.
  bool ended = false;
};

ParseResult Parse(std::vector<std::string> args, int inputWidth = 0, int inputHeight = 0) {
  ParseResult result;
  result.context.settings.frameWidth = inputWidth;
  result.context.settings.frameHeight = inputHeight;
  Argv argv(std::move(args));
  // The catch below lets both outcomes reach the end of the capture. An exception of another type
  // would leave the capture open.
  testing::internal::CaptureStderr();
  try {
    ParseCommandLine(result.context, argv.count(), argv.data(), kTranscoderOptions);
  } catch (const FatalStageError&) {
    result.ended = true;
  }
  result.printed = testing::internal::GetCapturedStderr();
  return result;
}

// Where bands are expected, the picture plus its bands fills the requested size: 540 + 18 + 18 =
// 576.
struct FrameSizeCase {
  int inputWidth, inputHeight;
  std::vector<std::string> args;
  int width, height, padTop, padBottom, padLeft, padRight;
};

TEST(FrameSizeOption, KeepAspectMakesBandsOnlyForALaterSize) {
  // The picture is scaled to the largest size of its own shape that fits. For 640x480 into 720x576
  // the full width gives 720 * 480 / 640 = 540 lines, and the 36 left over split into 18 and 18.
  // For 720x480 those 540 lines are too many, so the height decides: 640 wide, with 40 on each
  // side. For 720x306 the 270 spare lines would halve to 135, and since bands stay even they
  // become 134 and 136.
  const FrameSizeCase cases[] = {
      {640, 480, {"-fixaspect", "-s", "720X480"}, 640, 480, 0, 0, 40, 40},  // pillarbox
      {640, 480, {"-s", "720X576", "-fixaspect"}, 720, 576, 0, 0, 0, 0},    // switch too late
      {640, 480, {"-fixaspect", "-s", "720X576"}, 720, 540, 18, 18, 0, 0},  // the application's PAL run
      {320, 240, {"-fixaspect", "-s", "720X576"}, 720, 540, 18, 18, 0, 0},
      {720, 304, {"-fixaspect", "-s", "720X576"}, 720, 304, 136, 136, 0, 0},
      {720, 306, {"-fixaspect", "-s", "720X576"}, 720, 306, 134, 136, 0, 0},  // odd pair goes to the bottom
      {720, 576, {"-fixaspect", "-s", "720X576"}, 720, 576, 0, 0, 0, 0},      // same shape
      {0, 0, {"-fixaspect", "-s", "720X576"}, 720, 576, 0, 0, 0, 0},          // no input yet
      {320, 240, {"-s", "720X576"}, 720, 576, 0, 0, 0, 0},
      {640, 480, {"-s", "ntsc"}, 720, 480, 0, 0, 0, 0},
  };
  for (const FrameSizeCase& c : cases) {
    ParseResult r = Parse(c.args, c.inputWidth, c.inputHeight);
    const TranscoderSettings& s = r.context.settings;
    // The first and last arguments tell apart rows that differ just in the order of -fixaspect and
    // -s.
    SCOPED_TRACE(std::to_string(c.inputWidth) + "x" + std::to_string(c.inputHeight) + " " + c.args[0] + " " +
                 c.args.back());
    // A failed ASSERT leaves the test, so the remaining rows are not run.
    ASSERT_FALSE(r.ended) << r.printed;
    EXPECT_EQ(s.frameWidth, c.width);
    EXPECT_EQ(s.frameHeight, c.height);
    EXPECT_EQ(s.padTop, c.padTop);
    EXPECT_EQ(s.padBottom, c.padBottom);
    EXPECT_EQ(s.padLeft, c.padLeft);
    EXPECT_EQ(s.padRight, c.padRight);
  }
}

struct CheckCase {
  std::vector<std::string> args;
  const char* message;
};

TEST(OptionChecks, BadValuesEndTheTranscodeWithTheirMessage) {
  // Many rows sit just outside a limit, such as 32 for a maximum of 31. In the matrix row the
  // message names coefficient 2, the last one present when counting from 0.
  const CheckCase cases[] = {
      {{"-s", "721X576"}, "A>Frame size must be a multiple of 2\n"},
      {{"-s", "big"}, "A>Incorrect frame size\n"},
      {{"-aspect", "0"}, "A>Incorrect aspect ratio specification.\n"},
      {{"-aspect", "16:0"}, "A>Incorrect aspect ratio specification.\n"},
      {{"-aspect", "x:9"}, "A>Incorrect aspect ratio specification.\n"},
      {{"-qscale", "0.001"}, "A>qscale must be >= 0.01 and <= 255\n"},
      {{"-qmin", "0"}, "A>qmin must be >= 1 and <= 31\n"},
      {{"-qmax", "32"}, "A>qmax must be >= 1 and <= 31\n"},
      {{"-qdiff", "32"}, "A>qdiff must be >= 1 and <= 31\n"},
      {{"-qsquish", "99.5"}, "A>qsquish must be >= 0.0 and <= 99.0\n"},
      {{"-mblmin", "0"}, "A>mblmin must be >= 1 and <= 277\n"},
      {{"-mblmax", "300"}, "A>mblmax must be >= 1 and <= 277\n"},
      {{"-lelim", "100"}, "A>lelim must be >= -99 and <= 99\n"},
      {{"-celim", "-100"}, "A>celim must be >= -99 and <= 99\n"},
      {{"-bf", "0"}, "\nA>Number of B frames must be higher than 0\n"},
      {{"-bf", "9"}, "\nA>Cannot have more than 8 B frames, increase FF_MAX_B_FRAMES.\n"},
      {{"-pass", "3"}, "A>pass number can be only 1 or 2\n"},
      {{"-croptop", "-2"}, "A>Incorrect top crop size\n"},
      {{"-cropbottom", "3"}, "A>Bottom crop size must be a multiple of 2\n"},
      {{"-cropleft", "640"},
       "A>Horizontal crop dimensions are outside the range of the original image.\n"
       "Remember to crop first and scale second.\n"},
      {{"-croptop", "480"},
       "A>Vertical crop dimensions are outside the range of the original image.\n"
       "Remember to crop first and scale second.\n"},
      {{"-padright", "5"}, "A>Right pad size must be a multiple of 2\n"},
      {{"-padtop", "-4"}, "A>Incorrect top pad size\n"},
      {{"-me", "hex"}, "A>Unknown motion estimation method 'hex'\n"},
      {{"-vcodec", "nonesuch"}, "A>Unknown video codec 'nonesuch'\n"},
      {{"-acodec", "nonesuch"}, "A>Unknown audio codec 'nonesuch'\n"},
      {{"-intra_matrix", "1,2,3"}, "A>Syntax error in matrix \"1,2,3\" at coeff 2\n"},
      {{"-target", "pal-cdi"}, "A>Unknown target: cdi\n"},
      {{"-nosuch"}, "A>: unrecognized option '-nosuch'\n"},
      {{"-b"}, "A>: missing argument for option '-b'\n"},
  };
  for (const CheckCase& c : cases) {
    // The crop rows need a picture to exceed: on 640x480, -cropleft 640 or -croptop 480 would
    // leave nothing of it.
    ParseResult r = Parse(c.args, 640, 480);
    SCOPED_TRACE(c.args[0]);
    EXPECT_TRUE(r.ended);
    // The whole text is compared, so a second message or a missing newline also fails.
    EXPECT_EQ(r.printed, c.message);
  }
}

// Gives "8,9,...,71". The first value stands outside the loop so that each comma has a number on
// both sides.
std::string SixtyFourValues() {
  std::string text = "8";
  for (int i = 1; i < 64; ++i) {
    text += ',';
    text += std::to_string(8 + i);
  }
  return text;
}

TEST(OptionChecks, AcceptedValuesAndTheirUnits) {
  // All options go through one parse, so this also shows that they do not disturb each other.
  ParseResult r = Parse({"-qdiff", "0", "-b", "3000", "-bufsize", "224", "-ab", "224", "-aspect", "16/9", "-padcolor",
                         "FFFFFF", "-vtag", "DX50", "-atag", "0x2000", "-t", "60.50", "-r", "no-rate", "-me", "x1",
                         "-lmin", "3", "-hq", "-intra_matrix", SixtyFourValues()});
  ASSERT_FALSE(r.ended) << r.printed;
  const TranscoderSettings& s = r.context.settings;
  // Unlike the bad values above, an unreadable rate is reported without ending the parse, and the
  // frame rate stays at 25.
  EXPECT_EQ(r.printed, "A>Incorrect frame rate\n");
  EXPECT_EQ(s.qdiff, 0);
  EXPECT_EQ(s.videoBitRate, 3000000);
  // The buffer size is given in units of 1024 bytes and stored in bits: 224 * 1024 * 8 = 1835008.
  // The bit rates use a factor of 1000 instead.
  EXPECT_EQ(s.bufferSize, 1835008);
  EXPECT_EQ(s.audioBitRate, 224000);
  // Only a colon forms a ratio: "16/9" is read as the number 16, while "16:9" further down gives
  // 1.78.
  EXPECT_FLOAT_EQ(s.aspect, 16.0f);
  // The RGB text is stored as luma followed by two chroma values; white has full luma and neutral
  // chroma, 128.
  EXPECT_EQ(s.padColor[0], 255);
  EXPECT_EQ(s.padColor[1], 128);
  EXPECT_EQ(s.padColor[2], 128);
  // The first character lands in the lowest byte, the usual FourCC layout. The audio tag below
  // shows that a hexadecimal number is accepted too.
  EXPECT_EQ(s.videoTag, 'D' | 'X' << 8 | '5' << 16 | '0' << 24);
  EXPECT_EQ(s.audioTag, 0x2000);
  // Times are stored in microseconds: 60.50 s is 60500000.
  EXPECT_EQ(s.recordingTime, 60500000);
  EXPECT_EQ(s.frameRate.num, 25);
  EXPECT_EQ(s.motionEstimation, 6);
  // Quantizer limits are stored in libavcodec's lambda units, FF_QP2LAMBDA = 118 to one step: 3 *
  // 118 = 354.
  EXPECT_EQ(s.lmin, 354);
  EXPECT_EQ(s.mbDecision, 1);
  EXPECT_EQ(s.intraMatrix.size(), 64u);

  ParseResult wide = Parse({"-aspect", "16:9", "-r", "29.97"});
  EXPECT_NEAR(wide.context.settings.aspect, 16.0 / 9.0, 1e-6);
  EXPECT_NEAR(av_q2d(wide.context.settings.frameRate), 29.97, 1e-9);
}

// The application runs with the user's locale; its arguments are written
// with '.' and must read so whatever the locale's decimal mark.
TEST(OptionChecks, NumbersReadAlikeUnderCommaLocales) {
  for (const char* name : testlocale::kCommaLocales) {
    testlocale::NumericLocale locale(name);
    // The skip leaves the whole test, so the first unavailable locale also ends the checks for
    // those after it.
    if (!locale.Available()) GTEST_SKIP() << locale.Why();
    SCOPED_TRACE(name);
    // The fractions matter: a reader that follows a comma locale stops at the '.', turning 7.07
    // into 7 and 0.25 into 0.
    ParseResult r = Parse({"-t", "7.07", "-ss", "1.50", "-r", "29.970000", "-aspect", "1.7778", "-qcomp", "0.25"});
    ASSERT_FALSE(r.ended) << r.printed;
    const TranscoderSettings& s = r.context.settings;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(s.recordingTime, 7070000);
    EXPECT_EQ(s.startTime, 1500000);
    // The rate is held as a reduced fraction, 29.97 = 2997/100, whatever zeros trail in the text.
    EXPECT_EQ(s.frameRate.num, 2997);
    EXPECT_EQ(s.frameRate.den, 100);
    EXPECT_FLOAT_EQ(s.aspect, 1.7778f);
    EXPECT_FLOAT_EQ(s.qcomp, 0.25f);
  }
}

TEST(OptionDefaults, SettingsOfOneRunDoNotLeakIntoTheNext) {
  ParseResult r = Parse({"-fixaspect", "-s", "720X576", "-g", "15", "-b", "3000", "-aspect", "16:9", "-ar", "48000",
                         "-ab", "224", "-t", "20", "-ss", "3", "-bf", "2", "-map", "0:1", "-title", "x", "-y"},
                        640, 480);
  ASSERT_FALSE(r.ended) << r.printed;
  // Without this check the final comparison would also pass if the parse had changed nothing.
  EXPECT_NE(r.context.settings, TranscoderSettings{});
  ResetTranscoderDefaults(r.context.settings);
  EXPECT_EQ(r.context.settings, TranscoderSettings{});
}

TEST(OptionDefaults, DefaultEncoderSettingsLeaveMpeg2VideoAsItIs) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  ASSERT_NE(codec, nullptr);
  // Both contexts come from the same encoder and hold its defaults, so a difference between them
  // can come only from the bindings applied to one.
  CodecContextPtr fresh(avcodec_alloc_context3(codec));
  CodecContextPtr bound(avcodec_alloc_context3(codec));
  ApplyEncoderBindings(TranscoderSettings{}, bound.get());
  // The flag words are compared whole, because the loop below looks only at plain fields and
  // private options.
  EXPECT_EQ(bound->flags, fresh->flags);
  EXPECT_EQ(bound->flags2, fresh->flags2);
  for (int i = 0; i < kEncoderBindingCount; ++i) {
    const EncoderBinding& b = kEncoderBindings[i];
    SCOPED_TRACE(b.option);
    if (b.kind == BindingKind::Field) {
      std::visit(
          [&](auto field) {
            // The variant holds pointers to members of differing types, and its empty alternative
            // cannot be used with ->*. The compile-time test drops the comparison for that
            // alternative.
            if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
              EXPECT_EQ(bound.get()->*field, fresh.get()->*field);
            }
          },
          b.field);
    } else if (b.kind == BindingKind::Private || b.kind == BindingKind::PrivateFlag) {
      uint8_t *a = nullptr, *f = nullptr;
      // The child search reaches options that live in the encoder's private data. Values come back
      // as newly allocated text, so options of different types compare alike and both strings must
      // be freed.
      ASSERT_GE(av_opt_get(bound.get(), b.privateOption, AV_OPT_SEARCH_CHILDREN, &a), 0);
      ASSERT_GE(av_opt_get(fresh.get(), b.privateOption, AV_OPT_SEARCH_CHILDREN, &f), 0);
      EXPECT_STREQ(reinterpret_cast<char*>(a), reinterpret_cast<char*>(f));
      av_free(a);
      av_free(f);
    }
  }
}

TEST(Presets, TargetsSetTheirGroupOfSettings) {
  ParseResult pal = Parse({"-target", "pal-dvd"});
  ASSERT_FALSE(pal.ended) << pal.printed;
  const TranscoderSettings& p = pal.context.settings;
  EXPECT_EQ(pal.printed, "");
  EXPECT_EQ(p.frameWidth, 720);
  EXPECT_EQ(p.frameHeight, 576);
  // The parentheses keep the macro from splitting the braces at their comma.
  EXPECT_EQ(p.frameRate, (AVRational{25, 1}));
  EXPECT_EQ(p.gopSize, 15);
  EXPECT_EQ(p.videoBitRate, 6000000);
  EXPECT_EQ(p.maxRate, 9000000);
  EXPECT_EQ(p.bufferSize, 1835008);
  EXPECT_EQ(p.audioBitRate, 448000);
  EXPECT_EQ(p.audioSampleRate, 48000);
  EXPECT_EQ(p.videoCodec, "mpeg2video");
  EXPECT_EQ(p.audioCodec, "ac3");
  EXPECT_EQ(p.muxPacketSize, 2048);
  EXPECT_EQ(p.muxRate, 10080000);

  // Without a prefix the target takes its norm from the rate already set, so -r has to come first.
  // The preset then replaces 29.97 with the exact 30000/1001.
  ParseResult ntsc = Parse({"-r", "29.97", "-target", "dvd"});
  EXPECT_EQ(ntsc.printed, "Assuming NTSC for target.\n");
  EXPECT_EQ(ntsc.context.settings.frameHeight, 480);
  EXPECT_EQ(ntsc.context.settings.frameRate, (AVRational{30000, 1001}));
  EXPECT_EQ(ntsc.context.settings.gopSize, 18);

  ParseResult film = Parse({"-target", "film-svcd"});
  EXPECT_EQ(film.context.settings.frameWidth, 480);
  EXPECT_EQ(film.context.settings.frameHeight, 480);
  EXPECT_EQ(film.context.settings.frameRate, (AVRational{24000, 1001}));
  EXPECT_EQ(film.context.settings.gopSize, 18);
  EXPECT_EQ(film.context.settings.scanOffset, 1);

  // A rate of 30 is not taken for NTSC's 29.97, so no norm is found and the parse ends.
  ParseResult unknown = Parse({"-r", "30", "-target", "dvd"});
  EXPECT_TRUE(unknown.ended);
  EXPECT_EQ(unknown.printed,
            "A>Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n"
            "A>Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n"
            "A>or set a framerate with \"-r xxx\".\n");
}

// Replaces the contents of both strings on each call, so callers can reuse them between runs.
int RunMain(std::vector<std::string> args, std::string* out, std::string* err) {
  Argv argv(std::move(args));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = TranscodeMain(argv.count(), argv.data());
  *out = testing::internal::GetCapturedStdout();
  *err = testing::internal::GetCapturedStderr();
  return status;
}

TEST(TranscodeMainSurface, FailuresEndOnlyTheTranscode) {
  std::string out, err;
  // The second round shows that a failed run returns to its caller and leaves nothing behind that
  // changes the next.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(RunMain({"-s", "721X576", "out.m2v"}, &out, &err), 1);
    EXPECT_EQ(err, "A>Frame size must be a multiple of 2\n");
  }
  // The option itself is valid; the run fails because no output name follows.
  EXPECT_EQ(RunMain({"-g", "5"}, &out, &err), 1);
  EXPECT_EQ(err, "A>Must supply at least one output file\n");
}

TEST(TranscodeMainSurface, ServerFeedOutputsSayWhyTheyCannotBeWritten) {
  // The format is chosen by -f in the first row and by the file extension in the second.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-f", "ffm", "http://127.0.0.1:9/feed1.ffm"}, "http://127.0.0.1:9/feed1.ffm"},
      {{"feed.ffm"}, "feed.ffm"},
  };
  for (const auto& [args, name] : cases) {
    std::string out, err;
    EXPECT_EQ(RunMain(args, &out, &err), 1);
    EXPECT_NE(err.find("A>" + std::string(name) +
                       ": the ffm server format cannot be written: FFmpeg removed its muxer in version 4\n"),
              std::string::npos)
        << err;
  }
}

TEST(TranscodeMainSurface, HelpListsTheSevenGroupsInOrder) {
  std::string out, err;
  // Help also returns 1; the usage lines go to standard error and the option list to standard
  // output.
  EXPECT_EQ(RunMain({"-h"}, &out, &err), 1);
  EXPECT_NE(err.find("usage: m2v [[infile options] -i infile]... {[outfile options] outfile}...\n"
                     "DVD audio and video encoder\n"),
            std::string::npos);
  // The leading newline keeps "Video options:" from matching inside "Advanced Video options:".
  const char* headings[] = {"Main options:\n",          "\nVideo options:\n", "\nAdvanced Video options:\n",
                            "\nAudio options:\n",       "\nAdvanced Audio options:\n",
                            "\nAudio/Video grab options:\n", "\nAdvanced options:\n"};
  size_t at = 0;
  for (const char* heading : headings) {
    const size_t found = out.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    // Searching on from just past the last match makes the loop fail if the headings are out of
    // order.
    at = found + 1;
  }
  const size_t video = out.find("\nVideo options:\n"), advanced = out.find("\nAdvanced Video options:\n");
  const size_t fix = out.find("\n-fixaspect          fix aspect ratio\n");
  EXPECT_GT(fix, video);
  // A missing -fixaspect line is caught here: npos is the largest size_t, so it passes the check
  // above but not this one.
  EXPECT_LT(fix, advanced);
  EXPECT_NE(out.find("\n-s size             set frame size (WxH or abbreviation)\n"), std::string::npos);
}

TEST(TranscodeMainSurface, VersionNamesTheRealLibraries) {
  std::string out, err;
  EXPECT_EQ(RunMain({"-version"}, &out, &err), 1);
  // The expected version comes from the libavcodec headers this test was compiled with.
  const std::string codec = "libavcodec " + std::to_string(LIBAVCODEC_VERSION_MAJOR) + "." +
                            std::to_string(LIBAVCODEC_VERSION_MINOR) + "." + std::to_string(LIBAVCODEC_VERSION_MICRO);
  EXPECT_NE(err.find(codec), std::string::npos) << err;
}

}  // namespace
