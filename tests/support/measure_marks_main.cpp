// measure_marks FILE: where the white pictures and the beeps of a marked
// source lie in a file, and the offset of each beep from its picture.
#include <cstdio>
#include <exception>

#include "tests/support/marks_checker.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: measure_marks FILE\n");
    return 2;
  }
  try {
    const marks::MarkTimes times = marks::MeasureMarks(argv[1]);
    std::printf("pictures %zu first %.3f end %.3f; sound first %.3f end %.3f\n", times.pictures.size(),
                times.firstPicture, times.pictureEnd, times.firstSound, times.soundEnd);
    const std::vector<double> offsets = marks::BeepOffsets(times);
    for (size_t i = 0; i < times.whitePictures.size(); ++i)
      std::printf("white %.3f beep offset %+.3f\n", times.whitePictures[i], i < offsets.size() ? offsets[i] : 0.0);
    for (const double beep : times.beeps) std::printf("beep %.3f\n", beep);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "measure_marks: %s\n", e.what());
    return 1;
  }
  return 0;
}
