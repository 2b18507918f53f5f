/*
 * Turns command-line words into transcoder settings through one table of options. ParseCommandLine
 * walks the arguments from left to right, finds the row for each option and hands it to
 * ApplyOption, which checks integers against the row's range and then either stores the value in a
 * member or calls a handler. SetOption enters the same path for presets. Order matters, since
 * handlers read what earlier ones left: files open when their argument is reached, crops shrink
 * the current frame, and the frame size option fits the picture to that frame.
 * SettleKeepAspectBands can recompute the bands once both aspect ratios are known.
 */
#include "M2V/option_table.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "M2V/grab_devices.h"
#include "M2V/help.h"
#include "M2V/transcode_context.h"
#include "M2V/transcoder.h"
#include "M2V/transcoder_log.h"
#include "platform/sys/machine_numbers.h"

namespace {

using S = TranscoderSettings;

// Old lambda and quantiser scales: one quantiser step is 118 lambda units.
constexpr int kQp2Lambda = 118;
// MacroblockLambda's upper limit in lambda units. Divided by kQp2Lambda it gives 277, the limit
// shown to the user.
constexpr int kLambdaMax = 32767;
constexpr int kMaxBFrames = 8;
// Used as the upper end of the "threads" row's range, so a larger count is refused before its
// setter runs.
constexpr int kMaxThreads = 64;
// The largest numerator or denominator of a frame rate given as a number.
constexpr int kMaxFrameRateTerm = 1001000;

// Sets the integer mark, without which CheckIntegerValue lets a row's value through unread. Both
// ends are included.
constexpr IntegerRange Range(long long low, long long high) { return {true, low, high}; }
// Accepts whatever fits an int, so the atoi that follows the check cannot overflow.
constexpr IntegerRange kAnyInteger = Range(INT_MIN, INT_MAX);
// For counts where zero is allowed but a negative number is not.
constexpr IntegerRange kCount = Range(0, INT_MAX);
// Values in kbit/s and kByte that are scaled to bit/s and bytes.
constexpr IntegerRange kKiloRate = Range(0, INT_MAX / 1000);
// OptBufferSize multiplies by 8192, so the top value is 262143, which gives 2147475456; 262144
// would no longer fit an int.
constexpr IntegerRange kBufferKiloBytes = Range(0, INT_MAX / 8192);

// The member is a template argument, so each table row gets its own plain function that fits
// OptionHandler. atoi reports no errors; the row's range has already refused bad text.
template <auto Member>
void SetInteger(TranscodeContext& c, const char* v) {
  c.settings.*Member = std::atoi(v);
}

// The rows that use this have no integer range, so the value reaches ReadNumber as it was typed.
template <auto Member>
void SetFloat(TranscodeContext& c, const char* v) {
  c.settings.*Member = static_cast<float>(ReadNumber(v));
}

// Stores a multiple of what was typed: "-b 1150" with a scale of 1000 becomes 1150000. The row
// must carry a range such as kKiloRate, or the product could overflow.
template <auto Member, int Scale>
void SetScaled(TranscodeContext& c, const char* v) {
  c.settings.*Member = std::atoi(v) * Scale;
}

// Stores the text without looking at it. For "gd" the order counts, because OptGrab reads the
// device name at the moment "-grab" is handled.
template <auto Member>
void SetText(TranscodeContext& c, const char* v) {
  c.settings.*Member = v;
}

// Both bounds are allowed values. The message is passed through "%s", so a percent sign in it
// would be printed as it stands.
int IntegerInRange(const char* v, int low, int high, const char* message) {
  const int n = std::atoi(v);
  if (n < low || n > high) TranscoderFatal("%s", message);
  return n;
}

// Gives microseconds from either plain seconds or a clock time: "90.5" becomes 90500000 and
// "00:01:30" becomes 90000000. A leading minus is accepted, so a caller that cannot use a negative
// time has to test for it, as OptRecordingTime does.
int64_t ParseDuration(const char* v) {
  int64_t us = 0;
  if (av_parse_time(&us, v, 1) < 0) TranscoderFatal("A>Invalid duration specification: %s\n", v);
  return us;
}

// A recording time below zero would end the run before its first packet.
void OptRecordingTime(TranscodeContext& c, const char* v) {
  const int64_t us = ParseDuration(v);
  // Zero passes this test; only times below it are refused.
  if (us < 0) TranscoderFatal("A>Invalid duration specification: %s\n", v);
  c.settings.recordingTime = us;
}

// Opens the file at once, so settings given after "-i" are not yet in place when this input is
// opened.
void OptInputFile(TranscodeContext& c, const char* v) { OpenInputFile(c, v); }
// A negative start is stored as given, unlike a negative recording time.
void OptStartTime(TranscodeContext& c, const char* v) { c.settings.startTime = ParseDuration(v); }
void OptInputTsOffset(TranscodeContext& c, const char* v) { c.settings.inputTsOffset = ParseDuration(v); }

// Reads a date, not a duration, hence the 0 passed to av_parse_time. The result counts
// microseconds from the Unix epoch and is kept in whole seconds: "1970-01-01T00:01:00Z" gives 60.
void OptTimestamp(TranscodeContext& c, const char* v) {
  int64_t us = 0;
  if (av_parse_time(&us, v, 0) < 0) TranscoderFatal("A>Invalid date specification: %s\n", v);
  c.settings.timestamp = us / 1000000;
}

// The option may precede an input or an output, so a name known on either side is accepted. An
// unknown name only prints a message and is stored all the same.
void OptFormat(TranscodeContext& c, const char* v) {
  const char* name = v;
  // This name is no longer looked up as a format; it becomes image2 plus a flag that remembers the
  // request.
  if (std::strcmp(v, "pgmyuv") == 0) {
    c.settings.pgmyuv = true;
    name = "image2";
  }
  c.settings.forcedFormat = name;
  if (!av_find_input_format(name) && !av_guess_format(name, nullptr, nullptr))
    TranscoderPrint("A>Unknown input or output format: %s\n", name);
}

// Answers each name with the message and changes no setting. The row still takes a value, so the
// argument after "-img" is not mistaken for an output file.
void OptImageFormat(TranscodeContext& c, const char* v) {
  // Today's libavformat keeps no separate list of image formats.
  TranscoderPrint("A>Unknown image format: '%s'\n", v);
}

// Two integers with base prefixes, separated by any one character.
std::pair<int, int> ParseIndexPair(const char* v) {
  // Base 0 lets the prefix choose the base, so "0x10" is 16 and "010" is 8. "0:1" gives {0, 1}; a
  // lone "1" gives {1, 0}, because the second read finds no digits.
  char* end = nullptr;
  const int first = static_cast<int>(std::strtol(v, &end, 0));
  // Steps over the separator only when there is one; at the end of the text it would move past the
  // terminator.
  if (*end) ++end;
  const int second = static_cast<int>(std::strtol(end, nullptr, 0));
  return {first, second};
}

// Adds to the list, so repeated "-map" options keep their command-line order.
void OptMap(TranscodeContext& c, const char* v) {
  auto [file, stream] = ParseIndexPair(v);
  c.settings.streamMaps.push_back({file, stream});
}

// The output index comes first here, whereas OptMap starts with the input file.
void OptMapMetaData(TranscodeContext& c, const char* v) {
  auto [output, input] = ParseIndexPair(v);
  c.settings.metaDataMaps.push_back({output, input});
}

// Takes effect at once, so messages from options further left were still printed under the old
// threshold.
void OptVerbose(TranscodeContext& c, const char* v) {
  c.settings.verbose = std::atoi(v);
  SetTranscoderLogThreshold(c.settings.verbose);
}

// A handler although it acts like a switch: the row's flags are 0x4, without the switch flag, so
// ApplyOption sends it here.
void OptBitExact(TranscodeContext& c, const char*) { c.settings.bitexact = 1; }

// libav reads a decimal rate with the C library's locale: a plain number is
// read here, as libav reads it in the "C" locale.
void OptFrameRate(TranscodeContext& c, const char* v) {
  AVRational rate;
  const char* end = nullptr;
  const double number = ReadNumber(v, &end);
  // Only a text that is a number to its very end is taken here: "29.97" becomes 2997/100, which
  // NormFromRate later recognises as NTSC. "30000/1001" stops at the slash and "ntsc" has no
  // number at all, so both go to libav's own parser.
  if (end != v && *end == '\0') {
    rate = av_d2q(number, kMaxFrameRateTerm);
  } else if (av_parse_video_rate(&rate, v) < 0) {
    // Makes a failed parse fail the test below, in the same way as a typed zero or negative rate.
    rate = {0, 0};
  }
  // A bad rate is reported but does not end the run; the rate set before stays in force.
  if (rate.num <= 0 || rate.den <= 0) {
    TranscoderPrint("A>Incorrect frame rate\n");
    return;
  }
  c.settings.frameRate = rate;
}

// Accepts "16:9", stored as about 1.7778, or a decimal number. ratio keeps its starting 0 when a
// colon form is incomplete or has a side that is zero or negative, as in "16:" or "16:0", and 0 is
// then treated as the error.
void OptAspect(TranscodeContext& c, const char* v) {
  double ratio = 0;
  if (std::strchr(v, ':')) {
    char* end = nullptr;
    const long w = std::strtol(v, &end, 10);
    const long h = *end == ':' ? std::strtol(end + 1, nullptr, 10) : 0;
    if (*end == ':' && w > 0 && h > 0) ratio = static_cast<double>(w) / h;
  } else {
    ratio = ReadNumber(v);
  }
  if (ratio == 0) TranscoderFatal("A>Incorrect aspect ratio specification.\n");
  c.settings.aspect = static_cast<float>(ratio);
  // Tells a ratio asked for by the user from the setting's initial value; SettleKeepAspectBands
  // does nothing without it.
  c.settings.aspectGiven = true;
}

// The messages for one side of the picture, so that the shared check can still name the band that
// was wrong.
struct BandCheck {
  const char* negative;
  const char* odd;
};

// Used for crops and pads alike. Zero is allowed. The sign is tested first, so -3 is reported as
// an incorrect size and not as an odd one.
int CheckedBand(const char* v, const BandCheck& check) {
  const int size = std::atoi(v);
  if (size < 0) TranscoderFatal("%s", check.negative);
  if (size % 2 != 0) TranscoderFatal("%s", check.odd);
  return size;
}

constexpr const char* kVerticalCropRange =
    "A>Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.\n";
constexpr const char* kHorizontalCropRange =
    "A>Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.\n";

// Takes the band off the current frame size, so crops of opposite sides are checked against what
// is left: on 576 lines a top crop of 16 leaves 560, and the bottom crop must then be below 560.
// The dimension must be known first; while it is 0, even a crop of 0 is refused.
template <auto Band, auto Dimension>
void CropBand(TranscodeContext& c, const char* v, const BandCheck& check, const char* range) {
  const int size = CheckedBand(v, check);
  // A band equal to the whole dimension is refused too, since no picture would remain.
  if (size >= c.settings.*Dimension) TranscoderFatal("%s", range);
  c.settings.*Band = size;
  c.settings.*Dimension -= size;
}

// Top and bottom both reduce frameHeight. A size option that follows with fixaspect on works from
// the cropped shape.
void OptCropTop(TranscodeContext& c, const char* v) {
  CropBand<&S::cropTop, &S::frameHeight>(
      c, v, {"A>Incorrect top crop size\n", "A>Top crop size must be a multiple of 2\n"}, kVerticalCropRange);
}
void OptCropBottom(TranscodeContext& c, const char* v) {
  CropBand<&S::cropBottom, &S::frameHeight>(
      c, v, {"A>Incorrect bottom crop size\n", "A>Bottom crop size must be a multiple of 2\n"},
      kVerticalCropRange);
}
// Left and right crops do the same to frameWidth.
void OptCropLeft(TranscodeContext& c, const char* v) {
  CropBand<&S::cropLeft, &S::frameWidth>(
      c, v, {"A>Incorrect left crop size\n", "A>Left crop size must be a multiple of 2\n"}, kHorizontalCropRange);
}
void OptCropRight(TranscodeContext& c, const char* v) {
  CropBand<&S::cropRight, &S::frameWidth>(
      c, v, {"A>Incorrect right crop size\n", "A>Right crop size must be a multiple of 2\n"},
      kHorizontalCropRange);
}

// Pads are stored without changing the frame size, unlike crops. A later size option with
// fixaspect on can replace all four of them.
void OptPadTop(TranscodeContext& c, const char* v) {
  c.settings.padTop = CheckedBand(v, {"A>Incorrect top pad size\n", "A>Top pad size must be a multiple of 2\n"});
}
void OptPadBottom(TranscodeContext& c, const char* v) {
  c.settings.padBottom =
      CheckedBand(v, {"A>Incorrect bottom pad size\n", "A>Bottom pad size must be a multiple of 2\n"});
}
void OptPadLeft(TranscodeContext& c, const char* v) {
  c.settings.padLeft = CheckedBand(v, {"A>Incorrect left pad size\n", "A>Left pad size must be a multiple of 2\n"});
}
void OptPadRight(TranscodeContext& c, const char* v) {
  c.settings.padRight =
      CheckedBand(v, {"A>Incorrect right pad size\n", "A>Right pad size must be a multiple of 2\n"});
}

// Reads RRGGBB in hex and stores one luma and two chroma values, using weights in 1024ths. FF0000
// gives 76, 85 and 255.
void OptPadColor(TranscodeContext& c, const char* v) {
  const long rgb = std::strtol(v, nullptr, 16);
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  // The luma weights add up to 1024, so white gives 255 and black 0, the full range; 512 is half a
  // step for rounding.
  c.settings.padColor[0] = (306 * r + 601 * g + 117 * b + 512) >> 10;
  // Each chroma row's weights add up to zero, so a grey gives 128. Rounding with 511 instead of
  // 512 keeps pure blue or red at 255; 512 would produce 256, which does not fit a byte.
  c.settings.padColor[1] = ((512 * b - 339 * g - 173 * r + 511) >> 10) + 128;
  c.settings.padColor[2] = ((512 * r - 429 * g - 83 * b + 511) >> 10) + 128;
}

// libav answers an unknown name with AV_PIX_FMT_NONE, and that is the value stored in such a case.
void OptPixelFormat(TranscodeContext& c, const char* v) { c.settings.pixelFormat = av_get_pix_fmt(v); }

// The vcd preset's 40 becomes 327680. The row's range keeps the product within an int.
void OptBufferSize(TranscodeContext& c, const char* v) { c.settings.bufferSize = std::atoi(v) * 8192; }

// Like the old codec list, decoders and encoders both count.
bool CodecNameExists(const char* name, AVMediaType type) {
  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it))
    if (codec->type == type && std::strcmp(codec->name, name) == 0) return true;
  return false;
}

// "copy" is not a codec name: it sets the stream copy flag and leaves videoCodec as it was. Other
// names must exist for video, so an audio codec's name is refused here. A name that exists only as
// a decoder passes this check.
void OptVideoCodec(TranscodeContext& c, const char* v) {
  if (std::strcmp(v, "copy") == 0) {
    c.settings.videoStreamCopy = 1;
    return;
  }
  if (!CodecNameExists(v, AVMEDIA_TYPE_VIDEO)) TranscoderFatal("A>Unknown video codec '%s'\n", v);
  c.settings.videoCodec = v;
}

// Follows the same steps as OptVideoCodec, with names looked up among the audio codecs.
void OptAudioCodec(TranscodeContext& c, const char* v) {
  if (std::strcmp(v, "copy") == 0) {
    c.settings.audioStreamCopy = 1;
    return;
  }
  if (!CodecNameExists(v, AVMEDIA_TYPE_AUDIO)) TranscoderFatal("A>Unknown audio codec '%s'\n", v);
  c.settings.audioCodec = v;
}

// Accepts a number or up to four characters. "0x31637661" and "avc1" give the same tag, because
// the first character goes into the lowest byte.
int ParseTag(const char* v) {
  char* end = nullptr;
  const int tag = static_cast<int>(std::strtol(v, &end, 0));
  // A text that is a number to its end is a number, so a tag made of digits alone cannot be given
  // as characters.
  if (!*end) return tag;
  unsigned char fourcc[4] = {};
  // Copies at most four bytes; a shorter text leaves the remaining ones zero.
  std::memcpy(fourcc, v, std::min<size_t>(4, std::strlen(v)));
  // The top byte is shifted as unsigned, since a byte of 0x80 or more would run into the sign bit
  // of an int.
  return static_cast<int>(fourcc[0] | fourcc[1] << 8 | fourcc[2] << 16 | static_cast<unsigned>(fourcc[3]) << 24);
}

void OptVideoTag(TranscodeContext& c, const char* v) { c.settings.videoTag = ParseTag(v); }
void OptAudioTag(TranscodeContext& c, const char* v) { c.settings.audioTag = ParseTag(v); }

// The position matters, because OptMotionEstimation stores it plus one: "zero" is 1 and "epzs" is
// 5. Inserting a name in the middle would renumber the ones after it.
constexpr const char* kMotionMethods[] = {"zero", "full", "log", "phods", "epzs", "x1"};

void OptMotionEstimation(TranscodeContext& c, const char* v) {
  for (size_t i = 0; i < std::size(kMotionMethods); ++i)
    if (std::strcmp(v, kMotionMethods[i]) == 0) {
      c.settings.motionEstimation = static_cast<int>(i + 1);
      return;
    }
  TranscoderFatal("A>Unknown motion estimation method '%s'\n", v);
}

// The limits are tested on the double, before the value is narrowed to float.
void OptQscale(TranscodeContext& c, const char* v) {
  const double q = ReadNumber(v);
  if (q < 0.01 || q > 255) TranscoderFatal("A>qscale must be >= 0.01 and <= 255\n");
  c.settings.qscale = static_cast<float>(q);
}

// Checked against fixed limits only, without a look at qmax, so the two options can come in either
// order.
void OptQmin(TranscodeContext& c, const char* v) {
  c.settings.qmin = IntegerInRange(v, 1, 31, "A>qmin must be >= 1 and <= 31\n");
}
void OptQmax(TranscodeContext& c, const char* v) {
  c.settings.qmax = IntegerInRange(v, 1, 31, "A>qmax must be >= 1 and <= 31\n");
}
void OptQdiff(TranscodeContext& c, const char* v) {
  c.settings.qdiff = IntegerInRange(v, 0, 31, "A>qdiff must be >= 1 and <= 31\n");
}

// Both ends are allowed: 0 and 99 pass.
void OptQsquish(TranscodeContext& c, const char* v) {
  const double squish = ReadNumber(v);
  if (squish < 0.0 || squish > 99.0) TranscoderFatal("A>qsquish must be >= 0.0 and <= 99.0\n");
  c.settings.qsquish = static_cast<float>(squish);
}

// Converts a quantiser step to lambda units and drops the fraction: "2.5" gives 295.
int LambdaValue(const char* v) { return static_cast<int>(ReadNumber(v) * kQp2Lambda); }

// These two take the scaled value without a range check; the mblmin and mblmax options go through
// MacroblockLambda for that.
void OptLmin(TranscodeContext& c, const char* v) { c.settings.lmin = LambdaValue(v); }
void OptLmax(TranscodeContext& c, const char* v) { c.settings.lmax = LambdaValue(v); }

// The limit applies after scaling, while the message gives it in the user's scale. 277 becomes
// 32686 and passes, 278 becomes 32804 and fails. At the low end 0.005 scales to 0 and is refused.
int MacroblockLambda(const char* v, const char* name) {
  const int lambda = LambdaValue(v);
  if (lambda < 1 || lambda > kLambdaMax)
    TranscoderFatal("A>%s must be >= 1 and <= %d\n", name, kLambdaMax / kQp2Lambda);
  return lambda;
}

void OptMblmin(TranscodeContext& c, const char* v) { c.settings.mblmin = MacroblockLambda(v, "mblmin"); }
void OptMblmax(TranscodeContext& c, const char* v) { c.settings.mblmax = MacroblockLambda(v, "mblmax"); }

// Negative thresholds are valid and have a meaning of their own, as the option's help text says.
void OptLumaElim(TranscodeContext& c, const char* v) {
  c.settings.lumaElim = IntegerInRange(v, -99, 99, "A>lelim must be >= -99 and <= 99\n");
}
void OptChromaElim(TranscodeContext& c, const char* v) {
  c.settings.chromaElim = IntegerInRange(v, -99, 99, "A>celim must be >= -99 and <= 99\n");
}

// Allows 1 to 8. Zero is refused, so B frames are left off by omitting the option.
void OptBFrames(TranscodeContext& c, const char* v) {
  const int frames = std::atoi(v);
  if (frames <= 0) TranscoderFatal("\nA>Number of B frames must be higher than 0\n");
  if (frames > kMaxBFrames)
    TranscoderFatal("\nA>Cannot have more than %d B frames, increase FF_MAX_B_FRAMES.\n", kMaxBFrames);
  c.settings.bFrames = frames;
}

void OptPass(TranscodeContext& c, const char* v) {
  const int pass = std::atoi(v);
  if (pass != 1 && pass != 2) TranscoderFatal("A>pass number can be only 1 or 2\n");
  c.settings.pass = pass;
}

// Reads 64 numbers separated by commas, in the order given; anything after the 64th is ignored.
std::vector<uint16_t> ParseMatrix(const char* v) {
  std::vector<uint16_t> matrix;
  const char* p = v;
  // The first number has no comma before it, so it is read ahead of the loop.
  matrix.push_back(static_cast<uint16_t>(std::atoi(p)));
  while (matrix.size() < 64) {
    p = std::strchr(p, ',');
    // The index is that of the last coefficient read: "8,16" stops with two values and reports
    // coeff 1.
    if (!p) TranscoderFatal("A>Syntax error in matrix \"%s\" at coeff %d\n", v, static_cast<int>(matrix.size() - 1));
    // Moves past the comma, otherwise the next search would find the same one again.
    ++p;
    matrix.push_back(static_cast<uint16_t>(std::atoi(p)));
  }
  return matrix;
}

void OptIntraMatrix(TranscodeContext& c, const char* v) { c.settings.intraMatrix = ParseMatrix(v); }
void OptInterMatrix(TranscodeContext& c, const char* v) { c.settings.interMatrix = ParseMatrix(v); }

// Kept in ProcessSettings(), not in the context passed in, so it is not part of that context's
// settings. The television standard below is stored there too.
void OptRcEq(TranscodeContext&, const char* v) { ProcessSettings().rcEq = v; }
void OptTvStandard(TranscodeContext&, const char* v) {
  ProcessSettings().tvStandard = v;
  ProcessSettings().tvStandardGiven = true;
}
// Takes the value and drops it, so a command line with "-vhook" still parses and the module name
// is not read as an output file.
void OptIgnored(TranscodeContext&, const char*) {}

// Base 0, so a channel may also be typed in hex with a 0x prefix.
void OptVideoChannel(TranscodeContext& c, const char* v) {
  c.settings.videoChannel = static_cast<int>(std::strtol(v, nullptr, 0));
}

// "-grab": a capture format of libavdevice, opened on the "-gd" device, or on
// the format's own default without one.
void OptGrab(TranscodeContext& c, const char* v) {
  // Refused before anything is stored. FindGrabFormat is the test here, whereas OptFormat lets an
  // unknown name through with a message.
  if (!FindGrabFormat(v)) TranscoderFatal("A>Unknown grab format '%s'\n", v);
  c.settings.forcedFormat = v;
  // A copy of its own, so the name passed on stays valid even if opening the input changes the
  // settings.
  const std::string device = c.settings.grabDevice;
  OpenInputFile(c, device.c_str());
}

// A whole decimal integer within the row's range; anything else ends the
// transcode before it can wrap or overflow a setting.
void CheckIntegerValue(const TranscoderOption& row, const char* value) {
  // Rows without an integer range and options without a value have nothing to check.
  if (!row.range.integer || !value) return;
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would make a good
  // number fail.
  errno = 0;
  char* end = nullptr;
  // Base 10 as in atoi, so the number checked is the number stored later: "010" is 10, and "0x10"
  // stops at the x and is refused. Blanks on either side are allowed, but "12k" is not.
  const long long n = std::strtoll(value, &end, 10);
  while (end != value && (*end == ' ' || *end == '\t')) ++end;
  if (end == value || *end || errno == ERANGE || n < row.range.low || n > row.range.high)
    TranscoderFatal("A>Invalid value '%s' for option '-%s': expected an integer from %lld to %lld\n", value, row.name,
                    row.range.low, row.range.high);
}

// Stores the value into its setting by the row's flags, or calls its handler.
void ApplyOption(TranscodeContext& context, const TranscoderOption& row, const char* value) {
  // The check comes first because the branches below and many handlers use atoi, which cannot
  // report bad text.
  CheckIntegerValue(row, value);
  // Flags and target must agree in the table: std::get throws when the row holds another kind of
  // member than the flag says. A row with none of these four flags must hold a handler, which gets
  // a null value if the option takes none.
  if (row.flags & OptionString)
    context.settings.*std::get<std::string S::*>(row.target) = value;
  else if (row.flags & OptionSwitch)
    context.settings.*std::get<int S::*>(row.target) = 1;
  else if (row.flags & OptionInteger)
    context.settings.*std::get<int S::*>(row.target) = std::atoi(value);
  else if (row.flags & OptionFloat)
    context.settings.*std::get<float S::*>(row.target) = static_cast<float>(ReadNumber(value));
  else
    std::get<OptionHandler>(row.target)(context, value);
}

// Compares whole names, case included, and returns the first match. The table must end with an
// empty name, or the search would run past its end.
const TranscoderOption* FindOption(const TranscoderOption* table, const char* name) {
  for (const TranscoderOption* row = table; row->name[0]; ++row)
    if (std::strcmp(row->name, name) == 0) return row;
  return nullptr;
}

}  // namespace

namespace {

// The picture of `picture` lines or columns centred in a frame of `frame`:
// the odd pair goes to the bottom or right band.
void SetBands(int frame, int picture, int* pictureSize, int* first, int* second) {
  // Dividing by 4 and doubling keeps the first band even: a gap of 6 gives 2 and 4, and a gap of
  // 174 gives 86 and 88. The second band takes the rest, so the bands and the picture always add
  // up to the frame.
  const int d = frame - picture;
  *first = d / 4 * 2;
  *second = d - *first;
  *pictureSize = picture;
}

// Fills the full width and puts bands above and below. The side pads are cleared because an
// earlier fit may have set them. Afterwards frameHeight is the height of the picture without its
// bands.
void LetterboxBands(S& s, int w, int h, int picture) {
  s.padLeft = s.padRight = 0;
  s.frameWidth = w;
  SetBands(h, picture, &s.frameHeight, &s.padTop, &s.padBottom);
}

// The same fit turned sideways: full height, bands left and right, and frameWidth becomes the
// picture's width alone.
void PillarboxBands(S& s, int w, int h, int picture) {
  s.padTop = s.padBottom = 0;
  s.frameHeight = h;
  SetBands(w, picture, &s.frameWidth, &s.padLeft, &s.padRight);
}

int EvenRound(double value) { return static_cast<int>(std::lround(value / 2)) * 2; }

}  // namespace

// Sets the output size, or with fixaspect fits the current picture into it and makes up the rest
// with pad bands. The current frame size serves as the source shape, so crops before this option
// count. Without fixaspect the pads are left alone.
void HandleFrameSizeOption(TranscodeContext& c, const char* v) {
  int w = 0, h = 0;
  if (av_parse_video_size(&w, &h, v) < 0) TranscoderFatal("A>Incorrect frame size\n");
  if (w % 2 != 0 || h % 2 != 0) TranscoderFatal("A>Frame size must be a multiple of 2\n");
  S& s = c.settings;
  const int wi = s.frameWidth, hi = s.frameHeight;
  // Remembers the full frame asked for, because frameWidth and frameHeight may end up holding only
  // the picture inside it. SettleKeepAspectBands starts again from this.
  s.keepAspectFrame = {s.fixAspect && hi != 0, w, h};
  // Cross-multiplying compares the two shapes exactly, and long long keeps the products from
  // overflowing. The test for a height of 0 also protects the divisions below.
  if (hi == 0 || !s.fixAspect || static_cast<long long>(wi) * h == static_cast<long long>(w) * hi) {
    s.frameWidth = w;
    s.frameHeight = h;
    return;
  }
  // Shapes in thousandths, rounded down. Nearly equal shapes can meet here although the exact test
  // above told them apart: 1920x1080 and 3554x2000 both give 1777, and the frame is then filled
  // without bands.
  const long long ri = wi * 1000LL / hi, r = w * 1000LL / h;
  if (r < ri) {
    // The source is wider than the frame. For 1280x720 into 720x576 the ratios are 1777 and 1250;
    // the picture height is 720 * 720 / 1280 = 405, cut to the even 404, with bands of 86 above
    // and below. The division by wi cannot be by zero, since ri is greater than r here.
    LetterboxBands(s, w, h, static_cast<int>(static_cast<long long>(hi) * w / wi / 2 * 2));
  } else if (r > ri) {
    // The source is narrower. For 640x480 into 720x480 the picture stays 640 wide and each side
    // gets 40 columns.
    PillarboxBands(s, w, h, static_cast<int>(static_cast<long long>(wi) * h / hi / 2 * 2));
  } else {
    s.frameWidth = w;
    s.frameHeight = h;
  }
}

// Redoes the bands with display aspect ratios, where HandleFrameSizeOption had only pixel counts
// to go by. It needs a size option given with fixaspect, an aspect option and a known source
// aspect; without any one of these the earlier bands stand.
void SettleKeepAspectBands(TranscoderSettings& s) {
  const S::KeepAspectFrame& frame = s.keepAspectFrame;
  if (!frame.pending || !s.aspectGiven || s.aspect <= 0 || s.sourceAspect <= 0) return;
  const double ratio = s.sourceAspect / s.aspect;  // below 1: the source is narrower than the disc
  // A 16:9 source on a 4:3 disc frame of 720x576 has a ratio of about 1.333, so w is 960 and h is
  // 432: letterbox with 72 lines above and below. A 4:3 source on a 16:9 disc has 0.75, so w is
  // 540 and each side gets 90 columns.
  const int w = EvenRound(frame.width * ratio), h = EvenRound(frame.height / ratio);
  // A ratio below 1 can shrink only the width and one above 1 only the height, so at most one of
  // the two tests is true.
  if (w < frame.width) {
    PillarboxBands(s, frame.width, frame.height, w);
  } else if (h < frame.height) {
    LetterboxBands(s, frame.width, frame.height, h);
  } else {
    // The shapes agree once rounded, for example 720 * 0.999 rounds back to 720. Bands from the
    // earlier size option have to go, or they would be added around a full frame.
    s.padTop = s.padBottom = s.padLeft = s.padRight = 0;
    s.frameWidth = frame.width;
    s.frameHeight = frame.height;
  }
}

// Only prints; ending the run is left to the caller. The codes are libav's negative error values
// plus kMissingNumberPattern, which has to differ from the others listed here for the switch to
// compile.
void PrintOpenError(const char* name, int code) {
  switch (code) {
    case AVERROR(EIO):
    case AVERROR_EOF:
      TranscoderPrint("A>%s: I/O error occured\nUsually that means that input file is truncated and/or corrupted.\n", name);
      break;
    case kMissingNumberPattern:
      // The text is a format string, so each percent sign meant for the user is doubled.
      TranscoderPrint(
          "A>%s: Incorrect image filename syntax.\nUse '%%d' to specify the image number:\n"
          "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
          "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.\n",
          name);
      break;
    case AVERROR_INVALIDDATA:
      TranscoderPrint("A>%s: Error while parsing header\n", name);
      break;
    case AVERROR(ENOMEM):
      TranscoderPrint("A>%s: memory allocation error occured\n", name);
      break;
    case AVERROR_DEMUXER_NOT_FOUND:
      TranscoderPrint("A>%s: Unknown format\n", name);
      break;
    default:
      TranscoderPrint("A>%s: Error while opening file\n", name);
      break;
  }
}

// Entry for code that sets options by name, such as ApplyTargetPreset. It uses the same range
// checks and handlers as the command line, so "b" with "1150" ends up as 1150000. A name that is
// not in the table is skipped without a message. The value may be null for a switch.
void SetOption(TranscodeContext& context, const char* name, const char* value) {
  const TranscoderOption* row = FindOption(kTranscoderOptions, name);
  if (row) ApplyOption(context, *row, value);
}

// Each argument acts before the next one is read. An output file is therefore opened with the
// settings made to its left, and an error further right comes after the earlier ones have taken
// effect.
void ParseCommandLine(TranscodeContext& context, int argc, char** argv, const TranscoderOption* table) {
  // argv[0] may be absent or null, and the name is needed for the messages below.
  const char* program = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Anything without a leading dash is an output name, and so is a lone "-", which would
    // otherwise be looked up as an option with an empty name.
    if (arg[0] != '-' || arg[1] == '\0') {
      OpenOutputFile(context, arg);
      continue;
    }
    const TranscoderOption* row = FindOption(table, arg + 1);
    if (!row) TranscoderFatal("A>%s: unrecognized option '%s'\n", program, arg);
    const char* value = nullptr;
    if (row->flags & OptionTakesValue) {
      if (i + 1 >= argc) TranscoderFatal("A>%s: missing argument for option '%s'\n", program, arg);
      // The next argument is taken whatever it looks like, so a negative value as in "-itsoffset
      // -1.5" works. Advancing i keeps the loop from reading the value again as an option or an
      // output file.
      value = argv[++i];
    }
    ApplyOption(context, *row, value);
  }
}

// clang-format off
const TranscoderOption kTranscoderOptions[] = {
    {"L", 0x0, ShowLicence, "show license", ""},
    {"h", 0x0, ShowHelp, "show help", ""},
    {"version", 0x0, ShowVersion, "show version", ""},
    {"formats", 0x0, ListFormats, "show available formats, codecs, protocols, ...", ""},
    {"f", 0x1, OptFormat, "force format", "fmt"},
    {"img", 0x1, OptImageFormat, "force image format", "img_fmt"},
    {"i", 0x1, OptInputFile, "input file name", "filename"},
    {"y", 0x2, &S::overwrite, "overwrite output files", ""},
    {"map", 0x5, OptMap, "set input stream mapping", "file:stream"},
    {"map_meta_data", 0x5, OptMapMetaData, "set meta data information of outfile from infile", "outfile:infile"},
    {"t", 0x1, OptRecordingTime, "set the recording time", "duration"},
    {"fs", 0x81, &S::limitFileSize, "set the limit file size", "limit_size", kCount},
    {"ss", 0x1, OptStartTime, "set the start time offset", "time_off"},
    {"itsoffset", 0x1, OptInputTsOffset, "set the input ts offset", "time_off"},
    {"title", 0x9, &S::title, "set the title", "string"},
    {"timestamp", 0x1, OptTimestamp, "set the timestamp", "time"},
    {"author", 0x9, &S::author, "set the author", "string"},
    {"copyright", 0x9, &S::copyright, "set the copyright", "string"},
    {"comment", 0x9, &S::comment, "set the comment", "string"},
    {"debug", 0x5, SetInteger<&S::debug>, "print specific debug info", "", kAnyInteger},
    {"vismv", 0x5, SetInteger<&S::vismv>, "visualize motion vectors", "", kAnyInteger},
    {"benchmark", 0x6, &S::benchmark, "add timings for benchmarking", ""},
    {"dump", 0x6, &S::dump, "dump each input packet", ""},
    {"hex", 0x6, &S::hex, "when dumping packets, also dump the payload", ""},
    {"bitexact", 0x4, OptBitExact, "only use bit exact algorithms (for codec testing)", ""},
    {"re", 0x6, &S::rateEmulate, "read input at native frame rate", ""},
    {"loop", 0x6, &S::loop, "loop (current only works with images)", ""},
    {"v", 0x1, OptVerbose, "control amount of logging", "verbose", kAnyInteger},
    {"target", 0x1, ApplyTargetPreset,
     "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\", \"pal-vcd\", \"ntsc-svcd\", ...)", "type"},
    {"threads", 0x5, SetInteger<&S::threads>, "thread count", "count", Range(1, kMaxThreads)},
    {"vsync", 0x85, &S::vsync, "video sync method", "", kAnyInteger},
    {"async", 0x85, &S::async, "audio sync method", "", kCount},
    {"copyts", 0x6, &S::copyTs, "copy timestamps", ""},
    {"shortest", 0x6, &S::shortest, "finish encoding within shortest input", ""},
    {"b", 0x11, SetScaled<&S::videoBitRate, 1000>, "set video bitrate (in kbit/s)", "bitrate", kKiloRate},
    {"vframes", 0x91, &S::maxVideoFrames, "set the number of video frames to record", "number", kCount},
    {"aframes", 0xa1, &S::maxAudioFrames, "set the number of audio frames to record", "number", kCount},
    {"dframes", 0x81, &S::maxDataFrames, "set the number of data frames to record", "number", kCount},
    {"r", 0x11, OptFrameRate, "set frame rate (Hz value, fraction or abbreviation)", "rate"},
    {"s", 0x11, HandleFrameSizeOption, "set frame size (WxH or abbreviation)", "size"},
    {"aspect", 0x11, OptAspect, "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect"},
    {"fixaspect", 0x12, &S::fixAspect, "fix aspect ratio", ""},
    {"pix_fmt", 0x15, OptPixelFormat, "set pixel format", "format"},
    {"croptop", 0x11, OptCropTop, "set top crop band size (in pixels)", "size", kAnyInteger},
    {"cropbottom", 0x11, OptCropBottom, "set bottom crop band size (in pixels)", "size", kAnyInteger},
    {"cropleft", 0x11, OptCropLeft, "set left crop band size (in pixels)", "size", kAnyInteger},
    {"cropright", 0x11, OptCropRight, "set right crop band size (in pixels)", "size", kAnyInteger},
    {"padtop", 0x11, OptPadTop, "set top pad band size (in pixels)", "size", kAnyInteger},
    {"padbottom", 0x11, OptPadBottom, "set bottom pad band size (in pixels)", "size", kAnyInteger},
    {"padleft", 0x11, OptPadLeft, "set left pad band size (in pixels)", "size", kAnyInteger},
    {"padright", 0x11, OptPadRight, "set right pad band size (in pixels)", "size", kAnyInteger},
    {"padcolor", 0x11, OptPadColor, "set color of pad bands (Hex 000000 thru FFFFFF)", "color"},
    {"g", 0x15, SetInteger<&S::gopSize>, "set the group of picture size", "gop_size", kCount},
    {"intra", 0x16, &S::intraOnly, "use only intra frames", ""},
    {"vn", 0x12, &S::videoDisable, "disable video", ""},
    {"qscale", 0x15, OptQscale, "use fixed video quantiser scale (VBR)", "q"},
    {"qmin", 0x15, OptQmin, "min video quantiser scale (VBR)", "q", kAnyInteger},
    {"qmax", 0x15, OptQmax, "max video quantiser scale (VBR)", "q", kAnyInteger},
    {"lmin", 0x15, OptLmin, "min video lagrange factor (VBR)", "lambda"},
    {"lmax", 0x15, OptLmax, "max video lagrange factor (VBR)", "lambda"},
    {"mblmin", 0x15, OptMblmin, "min macroblock quantiser scale (VBR)", "q"},
    {"mblmax", 0x15, OptMblmax, "max macroblock quantiser scale (VBR)", "q"},
    {"qdiff", 0x15, OptQdiff, "max difference between the quantiser scale (VBR)", "q", kAnyInteger},
    {"qblur", 0x15, SetFloat<&S::qblur>, "video quantiser scale blur (VBR)", "blur"},
    {"qsquish", 0x15, OptQsquish,
     "how to keep quantiser between qmin and qmax (0 = clip, 1 = use differentiable function)", "squish"},
    {"qcomp", 0x15, SetFloat<&S::qcomp>, "video quantiser scale compression (VBR)", "compression"},
    {"rc_init_cplx", 0x15, SetFloat<&S::rcInitCplx>, "initial complexity for 1-pass encoding", "complexity"},
    {"b_qfactor", 0x15, SetFloat<&S::bQfactor>, "qp factor between p and b frames", "factor"},
    {"i_qfactor", 0x15, SetFloat<&S::iQfactor>, "qp factor between p and i frames", "factor"},
    {"b_qoffset", 0x15, SetFloat<&S::bQoffset>, "qp offset between p and b frames", "offset"},
    {"i_qoffset", 0x15, SetFloat<&S::iQoffset>, "qp offset between p and i frames", "offset"},
    {"ibias", 0x15, SetInteger<&S::ibias>, "intra quant bias", "bias", kAnyInteger},
    {"pbias", 0x15, SetInteger<&S::pbias>, "inter quant bias", "bias", kAnyInteger},
    {"rc_eq", 0x15, OptRcEq, "set rate control equation", "equation"},
    {"rc_override", 0x15, SetText<&S::rcOverride>, "rate control override for specific intervals", "override"},
    {"bt", 0x11, SetScaled<&S::videoBitRateTolerance, 1000>, "set video bitrate tolerance (in kbit/s)", "tolerance", kKiloRate},
    {"maxrate", 0x11, SetScaled<&S::maxRate, 1000>, "set max video bitrate tolerance (in kbit/s)", "bitrate", kKiloRate},
    {"minrate", 0x11, SetScaled<&S::minRate, 1000>, "set min video bitrate tolerance (in kbit/s)", "bitrate", kKiloRate},
    {"bufsize", 0x11, OptBufferSize, "set ratecontrol buffer size (in kByte)", "size", kBufferKiloBytes},
    {"vcodec", 0x11, OptVideoCodec, "force video codec ('copy' to copy stream)", "codec"},
    {"me", 0x15, OptMotionEstimation, "set motion estimation method", "method"},
    {"dct_algo", 0x15, SetInteger<&S::dctAlgo>, "set dct algo", "algo", kAnyInteger},
    {"idct_algo", 0x15, SetInteger<&S::idctAlgo>, "set idct algo", "algo", kAnyInteger},
    {"me_threshold", 0x15, SetInteger<&S::meThreshold>, "motion estimaton threshold", "", kAnyInteger},
    {"mb_threshold", 0x15, SetInteger<&S::mbThreshold>, "macroblock threshold", "", kAnyInteger},
    {"er", 0x15, SetInteger<&S::errorResilience>, "set error resilience", "n", kAnyInteger},
    {"ec", 0x15, SetInteger<&S::errorConcealment>, "set error concealment", "bit_mask", kAnyInteger},
    {"bf", 0x15, OptBFrames, "use 'frames' B frames", "frames", kAnyInteger},
    {"hq", 0x2, &S::mbDecision, "activate high quality settings", ""},
    {"mbd", 0x15, SetInteger<&S::mbDecision>, "macroblock decision", "mode", kAnyInteger},
    {"mbcmp", 0x15, SetInteger<&S::mbCmp>, "macroblock compare function", "cmp function", kAnyInteger},
    {"ildctcmp", 0x15, SetInteger<&S::ildctCmp>, "ildct compare function", "cmp function", kAnyInteger},
    {"subcmp", 0x15, SetInteger<&S::subCmp>, "subpel compare function", "cmp function", kAnyInteger},
    {"cmp", 0x15, SetInteger<&S::cmp>, "fullpel compare function", "cmp function", kAnyInteger},
    {"precmp", 0x15, SetInteger<&S::preCmp>, "pre motion estimation compare function", "cmp function", kAnyInteger},
    {"preme", 0x15, SetInteger<&S::preMe>, "pre motion estimation", "", kAnyInteger},
    {"lelim", 0x15, OptLumaElim,
     "single coefficient elimination threshold for luminance (negative values also consider DC coefficient)", "elim", kAnyInteger},
    {"celim", 0x15, OptChromaElim,
     "single coefficient elimination threshold for chrominance (negative values also consider DC coefficient)", "elim", kAnyInteger},
    {"lumi_mask", 0x15, SetFloat<&S::lumiMask>, "luminance masking", ""},
    {"dark_mask", 0x15, SetFloat<&S::darkMask>, "darkness masking", ""},
    {"scplx_mask", 0x15, SetFloat<&S::scplxMask>, "spatial complexity masking", ""},
    {"tcplx_mask", 0x15, SetFloat<&S::tcplxMask>, "temporal complexity masking", ""},
    {"p_mask", 0x15, SetFloat<&S::pMask>, "inter masking", ""},
    {"4mv", 0x16, &S::use4mv, "use four motion vector by macroblock (MPEG4)", ""},
    {"obmc", 0x16, &S::useObmc, "use overlapped block motion compensation (h263+)", ""},
    {"lf", 0x16, &S::useLoopFilter, "use loop filter (h263+)", ""},
    {"part", 0x16, &S::usePart, "use data partitioning (MPEG4)", ""},
    {"bug", 0x15, SetInteger<&S::workaroundBugs>, "workaround not auto detected encoder bugs", "param", kAnyInteger},
    {"ps", 0x5, SetInteger<&S::packetSize>, "set packet size in bits", "size", kAnyInteger},
    {"error", 0x5, SetInteger<&S::errorRate>, "error rate", "rate", kAnyInteger},
    {"strict", 0x15, SetInteger<&S::strict>, "how strictly to follow the standards", "strictness", kAnyInteger},
    {"sameq", 0x12, &S::sameQuant, "use same video quality as source (implies VBR)", ""},
    {"pass", 0x11, OptPass, "select the pass number (1 or 2)", "n", kAnyInteger},
    {"passlogfile", 0x19, &S::passLogFile, "select two pass log file name", "file"},
    {"deinterlace", 0x16, &S::deinterlace, "deinterlace pictures", ""},
    {"ildct", 0x16, &S::interlacedDct, "force interlaced dct support in encoder (MPEG2/MPEG4)", ""},
    {"ilme", 0x16, &S::interlacedMe, "force interlaced me support in encoder (MPEG2/MPEG4)", ""},
    {"psnr", 0x16, &S::psnr, "calculate PSNR of compressed frames", ""},
    {"vstats", 0x16, &S::vstats, "dump video coding statistics to file", ""},
    {"vhook", 0x15, OptIgnored, "insert video processing module", "module"},
    {"aic", 0x16, &S::aic, "enable Advanced intra coding (h263+)", ""},
    {"aiv", 0x16, &S::aiv, "enable Alternative inter vlc (h263+)", ""},
    {"umv", 0x16, &S::umv, "enable Unlimited Motion Vector (h263+)", ""},
    {"ssm", 0x16, &S::ssm, "enable Slice Structured mode (h263+)", ""},
    {"alt", 0x16, &S::alternateScan, "enable alternate scantable (MPEG2/MPEG4)", ""},
    {"qprd", 0x16, &S::qprd, "use rate distortion optimization for qp selection", ""},
    {"cbp", 0x16, &S::cbp, "use rate distortion optimization for cbp", ""},
    {"trell", 0x16, &S::trellis, "enable trellis quantization", ""},
    {"mv0", 0x16, &S::mv0, "try to encode each MB with MV=<0,0> and choose the better one (has no effect if mbd=0)", ""},
    {"naq", 0x16, &S::naq, "normalize adaptive quantization", ""},
    {"cgop", 0x16, &S::closedGop, "closed gop", ""},
    {"sgop", 0x16, &S::strictGop, "strict gop", ""},
    {"noout", 0x16, &S::noOutput, "skip bitstream encoding", ""},
    {"scan_offset", 0x16, &S::scanOffset, "enable SVCD Scan Offset placeholder", ""},
    {"qpel", 0x16, &S::qpel, "enable 1/4-pel", ""},
    {"intra_matrix", 0x15, OptIntraMatrix, "specify intra matrix coeffs", "matrix"},
    {"inter_matrix", 0x15, OptInterMatrix, "specify inter matrix coeffs", "matrix"},
    {"top", 0x15, SetInteger<&S::topFieldFirst>, "top=1/bottom=0/auto=-1 field first", "", kAnyInteger},
    {"nr", 0x15, SetInteger<&S::noiseReduction>, "noise reduction", "", kAnyInteger},
    {"qns", 0x15, SetInteger<&S::qns>, "quantization noise shaping", "", kAnyInteger},
    {"sc_threshold", 0x15, SetInteger<&S::scThreshold>, "scene change threshold", "threshold", kAnyInteger},
    {"me_range", 0x15, SetInteger<&S::meRange>, "limit motion vectors range (1023 for DivX player)", "range", kAnyInteger},
    {"dc", 0x95, &S::dcPrecision, "intra_dc_precision", "precision", kAnyInteger},
    {"coder", 0x95, &S::coder, "coder type", "", kAnyInteger},
    {"context", 0x95, &S::context, "context model", "", kAnyInteger},
    {"pred", 0x95, &S::predictionMethod, "prediction method", "", kAnyInteger},
    {"vprofile", 0x95, &S::videoProfile, "profile", "", kAnyInteger},
    {"vlevel", 0x95, &S::videoLevel, "level", "", kAnyInteger},
    {"nssew", 0x95, &S::nssew, "weight", "", kAnyInteger},
    {"subq", 0x95, &S::subq, "subpel motion estimation quality", "", kAnyInteger},
    {"lowres", 0x95, &S::lowres, "decode at 1= 1/2, 2=1/4, 3=1/8 resolutions", "", kAnyInteger},
    {"vtag", 0x15, OptVideoTag, "force video tag/fourcc", "fourcc/tag"},
    {"skip_threshold", 0x95, &S::skipThreshold, "frame skip threshold", "threshold", kAnyInteger},
    {"skip_factor", 0x95, &S::skipFactor, "frame skip factor", "factor", kAnyInteger},
    {"skip_exp", 0x95, &S::skipExp, "frame skip exponent", "exponent", kAnyInteger},
    {"skip_cmp", 0x95, &S::skipCmp, "frame skip compare function", "compare function", kAnyInteger},
    {"ab", 0x21, SetScaled<&S::audioBitRate, 1000>, "set audio bitrate (in kbit/s)", "bitrate", kKiloRate},
    {"ar", 0x21, SetInteger<&S::audioSampleRate>, "set audio sampling rate (in Hz)", "rate", Range(1, INT_MAX)},
    {"ac", 0x21, SetInteger<&S::audioChannels>, "set number of audio channels", "channels", Range(1, 64)},
    {"an", 0x22, &S::audioDisable, "disable audio", ""},
    {"acodec", 0x21, OptAudioCodec, "force audio codec ('copy' to copy stream)", "codec"},
    {"atag", 0x25, OptAudioTag, "force audio tag/fourcc", "fourcc/tag"},
    {"vol", 0xa1, &S::volume, "change audio volume (100=normal)", "volume", Range(0, 65536)},
    {"vd", 0x55, SetText<&S::videoDevice>, "set video grab device", "device"},
    {"vc", 0x55, OptVideoChannel, "set video grab channel (DV1394 only)", "channel"},
    {"tvstd", 0x55, OptTvStandard, "set television standard (NTSC, PAL (SECAM))", "standard"},
    {"ad", 0x65, SetText<&S::audioDevice>, "set audio device", "device"},
    {"grab", 0x45, OptGrab, "request grabbing using", "format"},
    {"gd", 0x55, SetText<&S::grabDevice>, "set grab device", "device"},
    {"muxrate", 0x85, &S::muxRate, "set mux rate", "rate", kAnyInteger},
    {"packetsize", 0x85, &S::muxPacketSize, "set packet size", "size", kAnyInteger},
    {"muxdelay", 0x105, &S::muxMaxDelay, "set the maximum demux-decode delay", "seconds"},
    {"muxpreload", 0x105, &S::muxPreload, "set the initial demux-decode delay", "seconds"},
    {"muxab", 0x5, SetScaled<&S::muxAudioBitRate, 1000>, "set the audio bitrate in mux tag (in kbit/s)", "bitrate", kKiloRate},
    {"muxvb", 0x5, SetScaled<&S::muxVideoBitRate, 1000>, "set the video bitrate in mux tag (in kbit/s)", "bitrate", kKiloRate},
    {"", 0, OptionHandler{nullptr}, "", ""},
};
// clang-format on
