// check_dvd_video FOLDER_OR_IMAGE: prints every fault, exits 1 when there is one.
#include <cstdio>

#include "tests/support/dvd_video_checker.h"

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, so a caller can tell a bad command line from a disc with
  // faults, which exits with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DVD_FOLDER_OR_IMAGE\n", argv[0]);
    return 2;
  }
  const dvdcheck::CheckResult result = dvdcheck::CheckDvdVideo(argv[1]);
  for (const std::string& fault : result.faults) std::printf("FAULT: %s\n", fault.c_str());
  std::printf("%d titles, %d VOBUs, %zu faults\n", result.titles, result.vobus, result.faults.size());
  return result.faults.empty() ? 0 : 1;
}
