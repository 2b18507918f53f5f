/*
 * Turns a command line into a filled job with opened and recognised inputs. The constructor feeds
 * each scanned option to ParseOption, which tries two tables before its switch, then treats the
 * remaining arguments as input files. Each file is opened and offered to the stream probes in a
 * fixed order. Options have to be complete before the files are classified, because the buffer
 * defaults depend on the chosen profile and the per-stream parameters are matched to streams by
 * position. A refused option value ends in PrintUsageAndExit, which leaves by exception.
 */
#include "mux/mux_job.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mux/ac3_input.h"
#include "mux/dts_input.h"
#include "mux/lpcm_input.h"
#include "mux/mpeg_audio_input.h"
#include "mux/mux_types.h"
#include "mux/option_scanner.h"
#include "mux/video_input.h"
#include "platform/sys/fatal_error.h"
#include "platform/sys/logging.h"
#include "platform/sys/machine_numbers.h"

namespace {

// A colon marks a letter that takes a value. Each letter needs a row in one of the option tables
// or a case in ParseOption; without one it ends in the usage text.
constexpr const char* kOptionString = "o:b:r:O:v:f:l:s:S:p:W:L:VMh";

// Used as a printf format with one argument, the program name, so a literal percent sign must be
// doubled.
constexpr const char* kUsage =
    "mux version 2.0.0 (2.2.3)\n"
    "Usage: %s [params] -o <output filename pattern> <input file>... \n"
    "         %%d in the output file name is by segment count\n"
    "  where possible params are:\n"
    "--verbose|-v num\n"
    "  Level of verbosity. 0 = quiet, 1 = normal 2 = verbose/debug\n"
    "--format|-f fmt\n"
    "  Set defaults for particular MPEG profiles\n"
    "  [0 = Generic MPEG1, 1 = VCD, 2 = user-rate VCD, 3 = Generic MPEG2,\n"
    "   4 = SVCD, 5 = user-rate SVCD\n"
    "   6 = VCD Stills, 7 = SVCD Stills, 8 = DVD with NAV sectors, 9 = DVD]\n"
    "--mux-bitrate|-r num\n"
    "  Specify data rate of output stream in kbit/sec\n"
    "    (default 0=Compute from source streams)\n"
    "--video-buffer|-b num [, num...] \n"
    "  Specifies decoder buffers size in kB.  [ 20...2000]\n"
    "--lpcm-params | -L samppersec:chan:bits [, samppersec:chan:bits]\n"
    "--mux-limit|-l num\n"
    "  Multiplex only num seconds of material (default 0=multiplex all)\n"
    "--sync-offset|-O num ms|s|mpt\n"
    "  Specify offset of timestamps (video-audio) in mSec\n"
    "--sector-size|-s num\n"
    "  Specify sector size in bytes for generic formats [256..16384]\n"
    "--vbr|-V\n"
    "  Multiplex variable bit-rate video\n"
    "--packets-per-pack|-p num\n"
    "  Number of packets per pack generic formats [1..100]\n"
    "--system-headers|-h\n"
    "  Create System header in every pack in generic formats\n"
    "--max-segment-size|-S size\n"
    "  Maximum size of output file(s) in Mbyte (default: 0) (no limit)\n"
    "--split-segment|-M\n"
    "  Simply split a sequence across files rather than building run-out/run-in\n"
    "--workaround|-W workaround [, workaround ]\n"
    "--help|-?\n"
    "  Print this lot out!\n";

// Options whose value is one integer in a range. The segment size is held in
// bytes later, so it stops where MB << 20 would overflow.
struct RangeOption {
  char letter;
  int CMuxJob::*field;
  long minimum;
  long maximum;
  // Refuses an explicit 0 although the range includes it, as for -l, where 0 is the default that
  // stands for no limit.
  bool zeroRefused;
};
// For -S, 2047 << 20 is 2,146,435,072 and still fits an int; 2048 << 20 would be 2^31 and would
// not.
constexpr RangeOption kRangeOptions[] = {
    {'v', &CMuxJob::verbosity, 0, 2, false},         {'f', &CMuxJob::outputProfile, 0, 9, false},
    {'l', &CMuxJob::runOutLimit, INT_MIN, INT_MAX, true}, {'s', &CMuxJob::sectorSize, 256, 16384, false},
    {'S', &CMuxJob::maxSegmentSize, 0, 2047, false}, {'p', &CMuxJob::packetsPerPack, 1, 100, false},
};

struct FlagOption {
  char letter;
  bool CMuxJob::*field;
};
constexpr FlagOption kFlagOptions[] = {
    {'V', &CMuxJob::variableBitRate}, {'M', &CMuxJob::multiFileSegment}, {'h', &CMuxJob::systemHeaderInEveryPack}};

// Accepts the text only if the number fills it to the end, so "12k" and "" are refused. The value
// is written even on refusal, so callers must test the result first.
bool ParseInteger(const char* text, long minimum, long maximum, long& value) {
  // strtol reports overflow through errno but does not clear it on success, so an old error would
  // otherwise look like a new one.
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && value >= minimum && value <= maximum;
}

// Reads a decimal number; false when no digits are there.
bool ReadNumber(const char*& text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  if (end == text || errno != 0) return false;
  // The cursor moves only on success, which lets the list parsers carry on at the separator.
  text = end;
  return true;
}

// kbit/s into bytes per second, rounded up to a multiple of 50.
bool ParseDataRate(const char* text, int& rate) {
  long kbits = 0;
  // The limit of 4,294,967 keeps kbits * 1000 inside 32 bits; after the division by 8 the result
  // also fits an int.
  if (!ParseInteger(text, 0, static_cast<long>(UINT32_MAX / 1000), kbits)) return false;
  const uint32_t bytes = static_cast<uint32_t>(kbits) * 1000 / 8;
  // For 1411 kbit/s: 176,375 bytes, plus 49 is 176,424, which gives 3,528 fifties or 176,400. A
  // rate of 0 stays 0 and so still means that the rate is computed.
  rate = static_cast<int>((bytes + 49) / 50 * 50);
  return true;
}

struct ProbeEntry {
  bool (*probe)(CBitReader&);
  InputKind kind;
  const char* message;
};
// The order matters: ClassifyInputs takes the first probe that accepts, so an earlier row wins
// when several would. Each message is a format with one %s for the file name.
constexpr ProbeEntry kProbes[] = {
    {CLpcmInput::Probe, kLpcmInput, "File %s looks like an LPCM Audio stream."},
    {CMpegAudioInput::Probe, kMpegAudioInput, "File %s looks like an MPEG Audio stream."},
    {CAc3Input::Probe, kAc3Input, "File %s looks like an AC3 Audio stream."},
    {CDtsInput::Probe, kDtsInput, "File %s looks like a dts Audio stream."},
    {CVideoInput::IsMpegVideo, kMpegVideoInput, "File %s looks like an MPEG Video stream."},
};

}  // namespace

CMuxArgumentList::CMuxArgumentList() {
  entries_.reserve(100);
  Append("mux");
}

int CMuxArgumentList::Append(const char* text) {
  entries_.emplace_back(text);
  // Growth of entries_ can move the strings, and short ones keep their characters inside the
  // object, so the pointers are rebuilt each time. An array obtained from Slots() before this call
  // must not be used afterwards.
  slots_.clear();
  for (std::string& entry : entries_) slots_.push_back(entry.data());
  // Ends the array with null as argv does; Count() leaves it out.
  slots_.push_back(nullptr);
  return Count();
}

// The pointers lead into the inputs vector and become invalid when it grows.
std::vector<MuxInputRecord*> CMuxJob::SelectInputsByKind(InputKind kind) {
  std::vector<MuxInputRecord*> selected;
  for (MuxInputRecord& record : inputs)
    if (record.kind == kind) selected.push_back(&record);
  return selected;
}

void PrintUsageAndExit(const char* program) {
  std::fprintf(stderr, kUsage, program);
  throw FatalStageError("usage");
}

// Appends to the list, so repeated options add up and entries read before a bad one remain.
// "46,230" gives two entries; an empty text gives none and is accepted.
bool ParseVideoBuffers(const char* text, std::vector<VideoParams>& list) {
  while (*text) {
    long size = 0;
    if (!ReadNumber(text, size) || size < 20 || size > 4095) return false;
    list.push_back(VideoParams{static_cast<uint32_t>(size)});
    if (*text == ',') ++text;
  }
  return true;
}

bool ParseLpcmParams(const char* text, std::vector<LpcmParams>& list) {
  while (*text) {
    long rate = 0, channels = 0, bits = 0;
    // The cursor steps past the character even when it is no colon, but the function then returns
    // without reading further.
    if (!ReadNumber(text, rate) || *text++ != ':') return false;
    if (!ReadNumber(text, channels) || *text++ != ':') return false;
    // Negative numbers are refused before the casts below, which would turn them into large
    // unsigned values.
    if (!ReadNumber(text, bits) || rate < 0 || channels < 0 || bits < 0) return false;
    const std::optional<LpcmParams> checked =
        LpcmParams::Checked(static_cast<uint32_t>(rate), static_cast<uint32_t>(channels), static_cast<uint32_t>(bits));
    if (!checked) return false;
    list.push_back(*checked);
    if (*text == ',') ++text;
  }
  return true;
}

bool ParseTimeOffset(const char* text, int& videoOffset, int& audioOffset) {
  const char* end = nullptr;
  // Another overload than the list reader above: it reports where the number ended and leaves text
  // in place.
  const double number = ReadNumber(text, &end);
  if (end == text) return false;
  while (*end == ' ') ++end;
  double unitsPerSecond;
  if (*end == '\0' || std::strcmp(end, "ms") == 0)
    unitsPerSecond = 1000;
  else if (std::strcmp(end, "s") == 0)
    unitsPerSecond = 1;
  else if (std::strcmp(end, "mpt") == 0)
    unitsPerSecond = 90000;
  else
    return false;
  // "40ms" gives 27,000 * 40 = 1,080,000 ticks of video offset; "-20ms" gives -540,000, stored as
  // an audio offset of 540,000.
  const double offset = std::ceil(static_cast<double>(kTicksPerSecond) / unitsPerSecond * number);
  // Written as a negation so that NaN, which fails every comparison, is refused too. INT_MAX ticks
  // are about 79.5 seconds.
  if (!(std::fabs(offset) <= INT_MAX)) return false;
  if (offset >= 0) {
    videoOffset = static_cast<int>(offset);
  } else {
    audioOffset = static_cast<int>(-offset);
    videoOffset = 0;
  }
  return true;
}

bool ParseWorkarounds(const char* text) {
  while (*text == ' ' || *text == ',') ++text;
  // No work-around names are known, so just blanks and commas pass.
  if (*text == '\0') return true;
  LogError("Illegal work-around option: not one of ");
  return false;
}

CCommandLineMuxJob::CCommandLineMuxJob(int argc, char* const* argv) {
  const char* program = argv[0];
  OptionScanner scanner(argc, argv, kOptionString);
  for (int letter; (letter = scanner.Next()) != -1;) {
    if (letter == '?') PrintUsageAndExit(program);
    ParseOption(letter, scanner.Value(), program);
  }
  std::vector<std::string> files(argv + scanner.Index(), argv + argc);
  if (files.empty() || outputPattern.empty()) PrintUsageAndExit(program);
  // Set after the options are parsed, so that -v already governs the messages that follow.
  SetLogVerbosity(verbosity);
  LogInfo("mux version %s (%s %s)", "2.0.0", "2.2.3", "$Date: 2004/01/13 20:45:26 $");
  OpenInputs(files);
}

void CCommandLineMuxJob::ParseOption(int letter, const char* value, const char* program) {
  for (const FlagOption& option : kFlagOptions)
    if (option.letter == letter) {
      this->*option.field = true;
      return;
    }
  for (const RangeOption& option : kRangeOptions)
    if (option.letter == letter) {
      long number = 0;
      if (!ParseInteger(value, option.minimum, option.maximum, number) || (option.zeroRefused && number == 0))
        PrintUsageAndExit(program);
      this->*option.field = static_cast<int>(number);
      return;
    }
  // A case returns once its value is accepted; a break means refusal and leads to the usage exit
  // below.
  switch (letter) {
    case 'o':
      outputPattern = value;
      return;
    case 'r':
      if (!ParseDataRate(value, dataRate)) PrintUsageAndExit(program);
      return;
    case 'b':
      if (ParseVideoBuffers(value, videoParams)) return;
      LogError("Illegal video decoder buffer size(s): %s", value);
      break;
    case 'O':
      if (ParseTimeOffset(value, videoOffset, audioOffset)) return;
      LogError("Time offset units if specified must: ms|s|mpt");
      break;
    case 'W':
      if (ParseWorkarounds(value)) return;
      break;
    case 'L':
      if (ParseLpcmParams(value, lpcmParams)) return;
      LogError("Illegal LPCM option(s): %s", value);
      break;
  }
  PrintUsageAndExit(program);
}

void CCommandLineMuxJob::OpenInputs(const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<CFileBitReader>> readers;
  for (const std::string& name : names) readers.push_back(std::make_unique<CFileBitReader>(name, CBitReader::kReadChunk));
  ClassifyInputs(std::move(readers));
}

void CCommandLineMuxJob::ClassifyInputs(std::vector<std::unique_ptr<CFileBitReader>> readers) {
  bool failed = false;
  for (std::unique_ptr<CFileBitReader>& reader : readers) {
    const CBitReader::State start = reader->SaveState();
    const ProbeEntry* accepted = nullptr;
    for (const ProbeEntry& entry : kProbes) {
      // A probe consumes input, so each one starts again from the saved position. The restore
      // after the loop lets the multiplex read the stream from its beginning.
      reader->RestoreState(start);
      if (entry.probe(*reader)) {
        accepted = &entry;
        break;
      }
    }
    reader->RestoreState(start);
    if (!accepted) {
      LogError("File %s unrecogniseable!", reader->Name().c_str());
      reader.reset();
      // Recorded instead of ending at once, so that every unrecognised file is named before the
      // exit.
      failed = true;
      continue;
    }
    LogInfo(accepted->message, reader->Name().c_str());
    if (accepted->kind == kMpegVideoInput) {
      ++videoInputs;
    } else {
      ++audioInputs;
      // An LPCM stream counts twice, as audio and as LPCM, because lpcmParams has entries for LPCM
      // streams alone.
      if (accepted->kind == kLpcmInput) ++lpcmInputs;
    }
    inputs.push_back(MuxInputRecord{std::move(reader), accepted->kind});
  }
  if (failed) LogErrorAndExit("Unrecogniseable file(s)... exiting.");
  while (static_cast<int>(videoParams.size()) < videoInputs) videoParams.push_back(VideoParams::ForProfile(outputProfile));
  while (static_cast<int>(lpcmParams.size()) < lpcmInputs) lpcmParams.push_back(LpcmParams{});
  // The lists were topped up above, so the index is in range. With profile 1, a size of 100 given
  // by -b becomes 46 here.
  for (int j = 0; j < videoInputs; ++j)
    if (videoParams[j].ForceProfileVideoBuffer(outputProfile))
      LogInfo("Video stream %d: profile %d selected - ignoring non-standard options!", j, outputProfile);
  LogInfo("Found %d audio streams and %d video streams", audioInputs, videoInputs);
}
