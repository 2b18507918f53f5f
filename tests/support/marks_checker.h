// Where the time marks of a source made with `secondMarks` (a white picture
// and a beep at every whole second) lie in a file, read with libavformat and
// decoded with libavcodec: the judge of picture and sound staying in step.
#pragma once

#include <filesystem>
#include <vector>

namespace marks {

struct ShownPicture {
  double seconds;  // presentation time on the file's clock
  bool white;
};

struct MarkTimes {
  std::vector<ShownPicture> pictures;  // in presentation order
  std::vector<double> whitePictures;   // the first picture of each white run
  std::vector<double> beeps;           // the first loud sample of each beep
  double firstPicture = 0, firstSound = 0;
  double pictureEnd = 0, soundEnd = 0;  // the end of the last picture and of the last sample
};

// Throws std::runtime_error when the file cannot be read.
MarkTimes MeasureMarks(const std::filesystem::path& path);

// For each white picture, the time from it to the nearest beep.
std::vector<double> BeepOffsets(const MarkTimes& times);

}  // namespace marks
