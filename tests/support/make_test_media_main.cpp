// make_test_media OUT.wmv [--size WxH] [--rate N[/D]] [--seconds S]
//   [--video wmv1|wmv2|mp43|none] [--audio wma1|wma2|none] [--channels N] [--sample-rate HZ]
//   [--start S] [--gap AT:SECONDS] [--silent-until S] [--marks 0|1]
//   [--audio-delay S] [--audio-extra S] [--spacing S] [--stated S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/support/test_media.h"

using namespace testmedia;

namespace {

// Returns the exit code 2, so main can print the help and leave in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: make_test_media OUT.wmv [--size WxH] [--rate N[/D]] [--seconds S]\n"
               "       [--video wmv1|wmv2|mp43|none] [--audio wma1|wma2|none] [--channels N]\n"
               "       [--sample-rate HZ] [--audio-streams N] [--start S] [--gap AT:SECONDS]\n"
               "       [--silent-until S] [--marks 0|1] [--audio-delay S] [--audio-extra S]\n"
               "       [--spacing S] [--stated S]\n");
  return 2;
}

// Stores the value in the spec first and tests it afterwards, so false can leave a refused value
// behind; main stops at the first false and never uses that spec. Text that is not a number reads
// as 0, which fails where the value must be above zero, as for --seconds, and counts as 0 where
// zero is allowed, as for --start.
bool ParseOption(MediaSpec& spec, const std::string& name, const char* value) {
  if (name == "--size") return std::sscanf(value, "%dx%d", &spec.width, &spec.height) == 2;
  if (name == "--rate") {
    // Reset first, so that "--rate 25" means 25/1 whatever the spec held before. sscanf then
    // returns 1 for "25" and 2 for "30000/1001", and both pass.
    spec.frameRateDen = 1;
    return std::sscanf(value, "%d/%d", &spec.frameRateNum, &spec.frameRateDen) >= 1;
  }
  if (name == "--seconds") return (spec.durationSeconds = std::atof(value)) > 0;
  if (name == "--channels") return (spec.channels = std::atoi(value)) > 0;
  if (name == "--sample-rate") return (spec.sampleRate = std::atoi(value)) > 0;
  if (name == "--audio-streams") return (spec.audioStreams = std::atoi(value)) > 0;
  if (name == "--start") return (spec.startSeconds = std::atof(value)) >= 0;
  // Both numbers are required: "3:0.5" sets a gap of 0.5 seconds at second 3, while "3" alone is
  // refused.
  if (name == "--gap") return std::sscanf(value, "%lf:%lf", &spec.gapAtSeconds, &spec.gapSeconds) == 2;
  if (name == "--silent-until") return (spec.silentUntilSeconds = std::atof(value)) >= 0;
  // The comma makes the result true for any value; a number other than zero turns the marks on.
  if (name == "--marks") return (spec.secondMarks = std::atoi(value) != 0), true;
  if (name == "--audio-delay") return (spec.audioDelaySeconds = std::atof(value)) >= 0;
  if (name == "--audio-extra") return (spec.audioExtraSeconds = std::atof(value)) >= 0;
  if (name == "--spacing") return (spec.pictureSpacingSeconds = std::atof(value)) >= 0;
  if (name == "--stated") return (spec.statedSeconds = std::atof(value)) >= 0;
  if (name == "--video") {
    // Any word other than wmv1, mp43 and none selects WMV2.
    spec.video = !std::strcmp(value, "wmv1")   ? VideoCodec::WMV1
                 : !std::strcmp(value, "mp43") ? VideoCodec::MP43
                 : !std::strcmp(value, "none") ? VideoCodec::None
                                               : VideoCodec::WMV2;
    return true;
  }
  if (name == "--audio") {
    spec.audio = !std::strcmp(value, "wma1") ? AudioCodec::WMA1
                 : !std::strcmp(value, "none") ? AudioCodec::None : AudioCodec::WMA2;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name, the output and the option pairs make an even count: 2 without options, 4
  // with one. An odd count means an option lacks its value.
  if (argc < 2 || argc % 2 != 0) return Usage();
  MediaSpec spec;
  for (int i = 2; i + 1 < argc; i += 2)
    if (!ParseOption(spec, argv[i], argv[i + 1])) return Usage();
  try {
    MakeTestMedia(argv[1], spec);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_test_media: %s\n", e.what());
    return 1;
  }
  return 0;
}
