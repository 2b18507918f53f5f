// make_elementary_media m2v|ac3 OUT [--seconds S] [--size WxH] [--rate N[/D]] [--b-frames N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/support/elementary_media.h"

using namespace testmedia;

// Returns 2 for a command line it cannot use, 1 when making the stream throws, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "m2v") != 0 && std::strcmp(argv[1], "ac3") != 0)) {
    std::fprintf(stderr, "usage: make_elementary_media m2v|ac3 OUT [--seconds S] [--size WxH] [--rate N[/D]] "
                         "[--b-frames N]\n");
    return 2;
  }
  Mpeg2VideoSpec video;
  Ac3Spec audio;
  // Options are read as name and value pairs from the third argument on. "--rate 30000/1001" fills
  // both parts of the rate, while "--rate 24" sets the numerator alone and leaves the denominator
  // as it was.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    // The duration goes into both specs because the stream kind is chosen only after the loop; the
    // other options touch the video spec alone.
    if (name == "--seconds") video.durationSeconds = audio.durationSeconds = std::atof(value);
    else if (name == "--size") std::sscanf(value, "%dx%d", &video.width, &video.height);
    else if (name == "--rate") std::sscanf(value, "%d/%d", &video.frameRateNum, &video.frameRateDen);
    else if (name == "--b-frames") video.bFrames = std::atoi(value);
    else return std::fprintf(stderr, "unknown option %s\n", name.c_str()), 2;
  }
  try {
    if (std::strcmp(argv[1], "m2v") == 0) MakeMpeg2Video(argv[2], video);
    else MakeAc3Audio(argv[2], audio);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_elementary_media: %s\n", e.what());
    return 1;
  }
  return 0;
}
