// Judges MPEG-2 video and AC-3 elementary streams with programs and libraries
// no one on the project wrote: libmpeg2's mpeg2dec and liba52.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace checkers {

struct Mpeg2Report {
  int width = 0, height = 0;
  double fps = 0;
  std::string pixelAspect;   // as mpeg2dec prints it, e.g. "64x45"
  std::string pictureTypes;  // one letter per picture in stream order
  int aspectCode = -1;       // from the first sequence header
  std::string log;           // everything mpeg2dec printed
};

// Runs "mpeg2dec -o null -v"; throws when mpeg2dec cannot be run.
Mpeg2Report InspectMpeg2(const std::filesystem::path& file);

// A decoded picture from "mpeg2dec -o pgm": the luma rows, then each chroma
// row as its U half followed by its V half.
struct Mpeg2Picture {
  int width = 0, lumaHeight = 0;
  std::vector<unsigned char> pixels;
  int Luma(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int ChromaU(int x, int y) const { return pixels[static_cast<size_t>(lumaHeight + y) * width + x]; }
  int ChromaV(int x, int y) const { return pixels[static_cast<size_t>(lumaHeight + y) * width + width / 2 + x]; }
};

// Decodes every picture into a scratch folder and returns picture `index`.
Mpeg2Picture DecodeMpeg2Picture(const std::filesystem::path& file, int index);

struct Ac3Report {
  int frames = 0;
  int sampleRate = 0;
  int bitRate = 0;
  int channels = 0;  // including the LFE channel
  bool wholeFile = false;  // every byte belongs to a frame
  double Seconds() const { return sampleRate ? frames * 1536.0 / sampleRate : 0; }
};

// Walks the file frame by frame with liba52's a52_syncinfo.
Ac3Report InspectAc3(const std::filesystem::path& file);

// Decodes the file with liba52, down-mixed to mono, and gives the peak level
// (0 to 1) of every 256-sample block in order.
std::vector<float> DecodeAc3BlockPeaks(const std::filesystem::path& file);

// Runs "a52dec -o null" and returns the number of frames it decoded.
int DecodeAc3Frames(const std::filesystem::path& file);

}  // namespace checkers
