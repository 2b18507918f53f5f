/*
 * Measures MPEG-2 and AC-3 elementary streams for tests. Facts about video come mostly from the
 * log and picture files of the mpeg2dec command, started through Run, and the aspect code straight
 * from the bytes. AC-3 is walked frame by frame with liba52, while DecodeAc3Frames takes its count
 * from the a52dec command.
 */
#include "tests/support/elementary_checkers.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

extern "C" {
#include <a52dec/a52.h>
}

namespace fs = std::filesystem;

namespace checkers {
namespace {

// Run passes its command to a shell, so each quote inside the path closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Run(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0 && out.find("libmpeg2") == std::string::npos && out.find("a52dec") == std::string::npos)
    throw std::runtime_error("'" + command + "' failed (is it installed?): " + out);
  return out;
}

std::vector<unsigned char> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int ChannelsOf(int flags) {
  static const int byMode[] = {2, 1, 2, 3, 3, 4, 4, 5};
  const int mode = flags & A52_CHANNEL_MASK;
  // Modes 0 to 7 index the table and anything above counts as two channels. Mode 7 has five, and
  // the LFE flag makes it six.
  const int channels = mode < 8 ? byMode[mode] : 2;
  return channels + ((flags & A52_LFE) ? 1 : 0);
}

}  // namespace

Mpeg2Report InspectMpeg2(const fs::path& file) {
  Mpeg2Report report;
  report.log = Run("mpeg2dec -o null -v " + Quote(file));
  std::smatch m;
  static const std::regex sequence(R"(SEQUENCE \S+ \S+ \S+ (\d+)x(\d+) .*fps ([0-9.]+) .* pixel (\d+x\d+))");
  if (std::regex_search(report.log, m, sequence)) {
    report.width = std::stoi(m[1]);
    report.height = std::stoi(m[2]);
    report.fps = std::stod(m[3]);
    report.pixelAspect = m[4];
  }
  static const std::regex picture(R"(PICTURE ([IPB]) )");
  for (auto it = std::sregex_iterator(report.log.begin(), report.log.end(), picture); it != std::sregex_iterator(); ++it)
    report.pictureTypes += (*it)[1].str();
  const std::vector<unsigned char> bytes = ReadAll(file);
  // Finds the first sequence header, 00 00 01 B3; the upper four bits of its byte 7 hold the
  // aspect code, so 0x33 gives 3.
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
      report.aspectCode = bytes[i + 7] >> 4;
      break;
    }
  return report;
}

Mpeg2Picture DecodeMpeg2Picture(const fs::path& file, int index) {
  const fs::path folder = fs::temp_directory_path() / ("mpeg2-pictures-" + std::to_string(::getpid()));
  // Leftovers of an earlier run with the same process id would otherwise pass for pictures of this
  // one.
  fs::remove_all(folder);
  fs::create_directories(folder);
  Run("cd " + Quote(folder) + " && mpeg2dec -o pgm " + Quote(fs::absolute(file)));
  const std::vector<unsigned char> bytes = ReadAll(folder / (std::to_string(index) + ".pgm"));
  fs::remove_all(folder);
  Mpeg2Picture picture;
  int height = 0, maxValue = 0, consumed = 0;
  if (bytes.size() < 16 ||
      std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P5 %d %d %d%n", &picture.width, &height, &maxValue,
                  &consumed) != 3)
    throw std::runtime_error("mpeg2dec wrote no picture " + std::to_string(index) + " of " + file.string());
  // The PGM stacks the half-height chroma under the luma, so 864 rows mean 576 of luma.
  picture.lumaHeight = height * 2 / 3;
  // consumed ends after the maximum value; the one whitespace byte that follows is skipped too.
  picture.pixels.assign(bytes.begin() + consumed + 1, bytes.end());
  return picture;
}

Ac3Report InspectAc3(const fs::path& file) {
  std::vector<unsigned char> bytes = ReadAll(file);
  Ac3Report report;
  size_t at = 0;
  // a52_syncinfo needs seven bytes. The walk stops at the first bad or cut-off frame, which leaves
  // wholeFile false; an empty file gives no frames and wholeFile true.
  while (at + 7 <= bytes.size()) {
    int flags = 0, rate = 0, bitRate = 0;
    const int length = a52_syncinfo(bytes.data() + at, &flags, &rate, &bitRate);
    if (length <= 0 || at + static_cast<size_t>(length) > bytes.size()) break;
    if (report.frames == 0) {
      report.sampleRate = rate;
      report.bitRate = bitRate;
      report.channels = ChannelsOf(flags);
    }
    ++report.frames;
    at += static_cast<size_t>(length);
  }
  report.wholeFile = at == bytes.size();
  return report;
}

std::vector<float> DecodeAc3BlockPeaks(const fs::path& file) {
  std::vector<unsigned char> bytes = ReadAll(file);
  std::vector<float> peaks;
  a52_state_t* state = a52_init(0);
  if (!state) throw std::runtime_error("a52_init failed");
  size_t at = 0;
  while (at + 7 <= bytes.size()) {
    int flags = 0, rate = 0, bitRate = 0;
    const int length = a52_syncinfo(bytes.data() + at, &flags, &rate, &bitRate);
    if (length <= 0 || at + static_cast<size_t>(length) > bytes.size()) break;
    // Asks for a mono downmix, so each block yields a single run of 256 samples and one peak.
    flags = A52_MONO;
    sample_t level = 1, bias = 0;
    if (a52_frame(state, bytes.data() + at, &flags, &level, bias) != 0) break;
    // A frame holds six blocks, so a whole one adds six peaks covering 1536 samples.
    for (int block = 0; block < 6; ++block) {
      if (a52_block(state) != 0) break;
      const sample_t* samples = a52_samples(state);
      float peak = 0;
      for (int i = 0; i < 256; ++i) peak = std::max(peak, static_cast<float>(std::fabs(samples[i])));
      peaks.push_back(peak);
    }
    at += static_cast<size_t>(length);
  }
  a52_free(state);
  return peaks;
}

int DecodeAc3Frames(const fs::path& file) {
  const std::string out = Run("a52dec -o null " + Quote(file));
  std::smatch m;
  static const std::regex decoded(R"((\d+) frames decoded)");
  return std::regex_search(out, m, decoded) ? std::stoi(m[1]) : 0;
}

}  // namespace checkers
