// Helpers for the image-library tests: pictures as plain top-down pixel
// arrays, netpbm files written and parsed here, and the outside checkers
// (ImageMagick, netpbm, ...) run as programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/raster_image.h"

namespace picturetest {

// Top-down pixels, `channels` bytes each (1 grey, 3 RGB, 4 RGBA).
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> data;
  const std::uint8_t* at(int x, int y) const {
    return data.data() + (static_cast<std::size_t>(y) * width + x) * channels;
  }
};

// Runs a shell command; fails the test (and returns false) on a non-zero exit.
// `output` receives standard output when given.
bool RunCommand(const std::string& command, std::string* output = nullptr);
std::vector<std::uint8_t> RunBinary(const std::string& command);
// The program's path, or a test failure naming the package that holds it.
bool HaveTool(const std::string& program);
std::string Quote(const std::filesystem::path& path);

// Deterministic test pictures: smooth gradients with noise, so that every
// channel and position differs.
Pixels MakePattern(int width, int height, int channels, unsigned seed = 1);

// netpbm: P5 (grey), P6 (RGB) and P7 (RGB_ALPHA / GRAYSCALE) at maxval 255.
void WritePnm(const std::filesystem::path& path, const Pixels& pixels);
Pixels ParsePnm(const std::vector<std::uint8_t>& bytes);
// Grey pixels widened to RGB; other pictures as they are.
Pixels AsRgb(Pixels pixels);

// ImageMagick's decode of a file, as RGB (or RGBA when `alpha`).
Pixels ImageMagickPixels(const std::filesystem::path& path, bool alpha = false);

// The picture as top-down RGB (or RGBA from its alpha channel).
Pixels FromRaster(const RasterImage& image, bool alpha = false);
// A 24-bit picture (with an alpha channel for 4 channels) of the pixels.
void ToRaster(const Pixels& pixels, RasterImage& image);

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Largest channel difference; -1 when the sizes differ.
int MaxDifference(const Pixels& a, const Pixels& b);

}  // namespace picturetest
