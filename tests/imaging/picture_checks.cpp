/*
 * Turns pictures from several sources into one form, top-down bytes, so that tests can compare
 * them directly. Outside programs are run through a shell and their standard output is parsed as
 * netpbm; library pictures are converted pixel by pixel, with rows flipped and channels reordered.
 * Problems with a command or its output are recorded as non-fatal test failures, and the function
 * still returns, perhaps with an empty or partial result.
 */
#include "picture_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace picturetest {

// Single quotes make the shell take spaces and characters such as $ literally.
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

std::vector<std::uint8_t> RunBinary(const std::string& command) {
  std::vector<std::uint8_t> out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run: " << command;
    return out;
  }
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  int status = pclose(pipe);
  // The number shown is the wait status, not the bare exit code; on Linux an exit code of 1
  // appears as 256.
  if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command;
  return out;
}

bool RunCommand(const std::string& command, std::string* output) {
  int before = ::testing::Test::HasFailure();
  std::vector<std::uint8_t> out = RunBinary(command);
  if (output) output->assign(out.begin(), out.end());
  return ::testing::Test::HasFailure() == before;
}

bool HaveTool(const std::string& program) {
  // The shell does the lookup and its exit status is the answer. A missing program counts as a
  // failure, not a skip, so a run without the checkers cannot pass quietly.
  std::string command = "command -v " + program + " > /dev/null 2>&1";
  if (std::system(command.c_str()) == 0) return true;
  ADD_FAILURE() << "checker program '" << program
                << "' is missing; scripts/test.sh installs it from deps/test-imaging.txt";
  return false;
}

Pixels MakePattern(int width, int height, int channels, unsigned seed) {
  Pixels p{width, height, channels, {}};
  p.data.resize(static_cast<std::size_t>(width) * height * channels);
  // The generator depends on the seed alone and relies on unsigned wrap-around. It advances once
  // per byte, so changing the loop order changes every picture.
  unsigned state = seed * 2654435761u + 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        state = state * 1103515245u + 12345;
        // Channel 0 rises with x, channel 1 with y, channel 2 along the diagonal and channel 3
        // with a mix of both; each gets noise of 0 to 31 from the better-mixed upper bits. For
        // width 7, x = 3 gives 3 * 255 / 6 = 127 before noise. The max() keeps a picture one pixel
        // wide or high from dividing by zero.
        int v = (x * 255 / std::max(1, width - 1)) * (c == 0) + (y * 255 / std::max(1, height - 1)) * (c == 1) +
                ((x + y) * 7) * (c == 2) + ((state >> 16) & 31) + (c == 3 ? x * 13 + y * 5 : 0);
        // Sums above 255 wrap: 255 plus noise 31 is stored as 30.
        p.data[(static_cast<std::size_t>(y) * width + x) * channels + c] = static_cast<std::uint8_t>(v);
      }
  return p;
}

void WritePnm(const fs::path& path, const Pixels& p) {
  std::ofstream out(path, std::ios::binary);
  if (p.channels == 1)
    out << "P5\n" << p.width << " " << p.height << "\n255\n";
  else if (p.channels == 3)
    out << "P6\n" << p.width << " " << p.height << "\n255\n";
  else
    out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH " << p.channels
        << "\nMAXVAL 255\nTUPLTYPE " << (p.channels == 4 ? "RGB_ALPHA" : "GRAYSCALE_ALPHA")
        << "\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(p.data.data()), static_cast<std::streamsize>(p.data.size()));
}

namespace {

// Reads the next whitespace-separated token of a netpbm header.
std::string Token(const std::vector<std::uint8_t>& b, std::size_t& pos) {
  while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#')) {
    if (b[pos] == '#')
      while (pos < b.size() && b[pos] != '\n') ++pos;
    else
      ++pos;
  }
  std::string t;
  while (pos < b.size() && !std::isspace(b[pos])) t += static_cast<char>(b[pos++]);
  return t;
}

}  // namespace

Pixels ParsePnm(const std::vector<std::uint8_t>& b) {
  Pixels p;
  std::size_t pos = 0;
  std::string magic = Token(b, pos);
  if (magic == "P5" || magic == "P6") {
    p.width = std::stoi(Token(b, pos));
    p.height = std::stoi(Token(b, pos));
    // The maximum value is read past and not checked; samples are taken as one byte each.
    std::stoi(Token(b, pos));
    p.channels = magic == "P5" ? 1 : 3;
  } else if (magic == "P7") {
    // An empty token means that the header was cut off, and ends the loop as ENDHDR does. Keys not
    // needed here, such as MAXVAL, have their value skipped.
    for (std::string t = Token(b, pos); t != "ENDHDR" && !t.empty(); t = Token(b, pos)) {
      if (t == "WIDTH") p.width = std::stoi(Token(b, pos));
      else if (t == "HEIGHT") p.height = std::stoi(Token(b, pos));
      else if (t == "DEPTH") p.channels = std::stoi(Token(b, pos));
      else Token(b, pos);
    }
  } else {
    ADD_FAILURE() << "not a netpbm picture";
    return p;
  }
  // Exactly one whitespace byte ends the header. Skipping more could eat pixels, since a sample of
  // 10 or 32 looks like whitespace.
  ++pos;
  std::size_t n = static_cast<std::size_t>(p.width) * p.height * p.channels;
  if (pos + n > b.size()) {
    ADD_FAILURE() << "short netpbm picture";
    return p;
  }
  p.data.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos + n));
  return p;
}

Pixels ImageMagickPixels(const fs::path& path, bool alpha) {
  // The [0] picks the first picture of a file that holds several.
  std::string command = "convert-im6.q16 " + Quote(path) + "[0] -depth 8 " +
                        (alpha ? "-alpha on -type TrueColorAlpha pam:-" : "-alpha off -type TrueColor ppm:-");
  Pixels p = ParsePnm(RunBinary(command));
  return alpha ? p : AsRgb(std::move(p));
}

Pixels AsRgb(Pixels p) {
  if (p.channels != 1) return p;
  Pixels rgb{p.width, p.height, 3, {}};
  for (std::uint8_t v : p.data) rgb.data.insert(rgb.data.end(), {v, v, v});
  return rgb;
}

Pixels FromRaster(const RasterImage& image, bool alpha) {
  Pixels p{image.Width(), image.Height(), alpha ? 4 : 3, {}};
  // Raster row 0 is the bottom one, so walking down from the last row yields top-down order.
  for (int y = image.Height() - 1; y >= 0; --y)
    for (int x = 0; x < image.Width(); ++x) {
      RGBQUAD q = image.PixelColorAt(x, y);
      p.data.insert(p.data.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
      if (alpha) p.data.push_back(image.AlphaAt(x, y));
    }
  return p;
}

void ToRaster(const Pixels& p, RasterImage& image) {
  // A failed ASSERT leaves this function but not the calling test, which goes on with the picture
  // as it is.
  ASSERT_TRUE(image.Allocate(p.width, p.height, 24, 0));
  if (p.channels == 4) ASSERT_TRUE(image.CreateAlphaChannel());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* s = p.at(x, y);
      int row = p.height - 1 - y;
      if (p.channels == 1) {
        image.SetPixelColorAt(x, row, RGBQUAD{s[0], s[0], s[0], 0});
        continue;
      }
      // RGBQUAD starts with blue, so the RGB bytes go in reversed.
      image.SetPixelColorAt(x, row, RGBQUAD{s[2], s[1], s[0], 0});
      if (p.channels == 4) image.SetAlphaAt(x, row, s[3]);
    }
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int MaxDifference(const Pixels& a, const Pixels& b) {
  // The data sizes are compared as well, because a picture that failed to parse may carry its
  // dimensions but no pixels.
  if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.data.size() != b.data.size())
    return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i) worst = std::max(worst, std::abs(a.data[i] - b.data[i]));
  return worst;
}

}  // namespace picturetest
