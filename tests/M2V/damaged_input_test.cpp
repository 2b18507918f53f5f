// The transcoder on what users really hand it: damaged and truncated
// sources, odd option values, full disks, FIFOs, playlists and an output that
// is its own input. Every run ends either with outputs that mpeg2dec and
// liba52 decode to the expected length, or with exit status 1 and a message;
// never with an empty or cut output reported as a success.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "M2V/media_info.h"
#include "platform/libav/handles.h"
#include "tests/M2V/transcoder_runs.h"
#include "tests/support/elementary_checkers.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;
using testmedia::MediaSpec;

namespace {

using DamagedInputTest = TranscoderFolderTest;

std::vector<char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The run's time range from the source's description, when it has one.
std::vector<std::string> RunRange(const MediaInfoRecord* info) {
  if (!info) return {};
  return {"-t", std::to_string(info->duration), "-ss", std::to_string(info->startTime)};
}

// Where the readable packets of each kind end, read with libavformat.
struct SourceEnds {
  double firstPicture = -1;
  double video = 0, audio = 0;
};

SourceEnds ReadSourceEnds(const fs::path& source, double start) {
  SourceEnds ends;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, source.c_str(), nullptr, nullptr) < 0) return ends;
  InputFormatPtr input(raw);
  PacketPtr packet(av_packet_alloc());
  while (av_read_frame(raw, packet.get()) >= 0) {
    const AVStream* st = raw->streams[packet->stream_index];
    if (packet->pts != AV_NOPTS_VALUE) {
      const double end = (packet->pts + packet->duration) * av_q2d(st->time_base) - start;
      double& kind = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? ends.video : ends.audio;
      kind = std::max(kind, end);
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ends.firstPicture < 0)
        ends.firstPicture = packet->pts * av_q2d(st->time_base) - start;
    }
    av_packet_unref(packet.get());
  }
  return ends;
}

struct Damage {
  const char* name;
  void (*apply)(std::vector<char>& bytes);
};

void Truncate(std::vector<char>& bytes, int percent) { bytes.resize(bytes.size() * percent / 100); }

// Every 1000th byte past the header inverted: damaged packets all along.
void FlipBytes(std::vector<char>& bytes) {
  for (size_t i = 4096; i < bytes.size(); i += 1000) bytes[i] = static_cast<char>(~bytes[i]);
}

const Damage kDamages[] = {
    {"whole", [](std::vector<char>&) {}},
    {"cut10", [](std::vector<char>& b) { Truncate(b, 10); }},
    {"cut50", [](std::vector<char>& b) { Truncate(b, 50); }},
    {"cut99", [](std::vector<char>& b) { Truncate(b, 99); }},
    {"flipped", FlipBytes},
    {"header", [](std::vector<char>& b) { b[0] = static_cast<char>(~b[0]); }},  // the header object's GUID
    {"empty", [](std::vector<char>& b) { b.clear(); }},
};

TEST_F(DamagedInputTest, DamagedSourcesGiveWholeOutputsOrAFailure) {
  MediaSpec spec;
  spec.durationSeconds = 2;
  const fs::path clean = folder_ / "clean.wmv";
  testmedia::MakeTestMedia(clean, spec);
  const std::vector<char> bytes = ReadBytes(clean);
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    std::vector<char> damaged = bytes;
    damage.apply(damaged);
    const fs::path source = folder_ / (std::string(damage.name) + ".wmv");
    const fs::path m2v = folder_ / (std::string(damage.name) + ".m2v"), ac3 = folder_ / (std::string(damage.name) + ".ac3");
    WriteBytes(source, damaged);
    MediaInfoRecord info{};
    const bool described = GetMediaInfo(source.c_str(), &info);
    std::string printed;
    const int status = RunTranscodeMain(ApplicationArguments(source, RunRange(described ? &info : nullptr), m2v, ac3), &printed);
    if (status != 0) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(printed.find("A>"), std::string::npos) << printed;
      continue;
    }
    ASSERT_TRUE(described) << "a source the description refuses cannot transcode";
    // The outputs start at the first picture; the last picture lasts its
    // own frame, or on to the end of the sound; the sound ends with its
    // last AC-3 frame.
    const SourceEnds ends = ReadSourceEnds(source, info.startTime);
    const double videoSeconds = checkers::InspectMpeg2(m2v).pictureTypes.size() / 25.0;
    const checkers::Ac3Report audio = checkers::InspectAc3(ac3);
    const double pictureEnd = ends.video - ends.firstPicture, soundEnd = ends.audio - ends.firstPicture;
    EXPECT_GT(videoSeconds, 0);
    EXPECT_GE(videoSeconds, pictureEnd - 1 / 25.0);
    EXPECT_LE(videoSeconds, std::max(pictureEnd + 1.0 / spec.frameRateNum, soundEnd) + 1 / 25.0);
    EXPECT_TRUE(audio.wholeFile);
    EXPECT_EQ(checkers::DecodeAc3Frames(ac3), audio.frames);
    // A cut may also take the packet the audio decoder still needed for its
    // last frame.
    EXPECT_NEAR(audio.Seconds(), soundEnd, 1536.0 / 48000 + 2048.0 / 44100);
  }
}

class ChosenSourceTest : public DamagedInputTest {
 protected:
  void SetUp() override {
    DamagedInputTest::SetUp();
    MediaSpec spec;
    spec.durationSeconds = 1;
    source_ = folder_ / "clip.wmv";
    testmedia::MakeTestMedia(source_, spec);
  }
  fs::path source_;
};

struct OptionCase {
  std::vector<std::string> options;  // between the input and the output
  const char* message;               // a failure's message; nullptr for a success
};

// Values that used to wrap, overflow, hang or give empty files with status 0.
TEST_F(ChosenSourceTest, OptionValuesOutsideTheirRangeFailWithAMessage) {
  const OptionCase cases[] = {
      {{"-b", "999999999"}, "A>Invalid value '999999999' for option '-b': expected an integer from 0 to 2147483\n"},
      {{"-threads", "100000"}, "A>Invalid value '100000' for option '-threads': expected an integer from 1 to 64\n"},
      {{"-g", "99999999999999999999"}, "for option '-g'"},
      {{"-ab", "12x"}, "for option '-ab'"},
      {{"-vframes", "-1"}, "for option '-vframes'"},
      {{"-fs", "-5"}, "for option '-fs'"},
      {{"-t", "-2"}, "A>Invalid duration specification: -2\n"},
      {{"-qmin", "4000000000"}, "for option '-qmin'"},
      {{"-qmin", "40"}, "A>qmin must be >= 1 and <= 31\n"},
      {{"-ss", "30"}, "A>Nothing was written to output stream #0.0 of "},  // past the end
      {{"-cmp", "99"}, "A>Error while encoding output stream #0.0\n"},     // the encoder refuses every frame
      {{"-vframes", "0"}, nullptr},                                          // nothing was asked for
      {{"-threads", "2", "-b", "2147483"}, nullptr},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    std::vector<std::string> args = {"-i", source_.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back((folder_ / "out.m2v").string());
    std::string printed;
    const int status = RunTranscodeMain(args, &printed);
    if (!c.message) {
      EXPECT_EQ(status, 0) << printed;
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}

// A disk that fills during the run: a file-size limit makes every write past
// it fail, as a full disk does, without a disk to fill.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(ChosenSourceTest, WriteErrorsEndTheTranscodeWithTheirReason) {
  std::string printed;
  const fs::path m2v = folder_ / "full.m2v";
  {
    const FileSizeLimit limit(16 * 1024);
    EXPECT_EQ(RunTranscodeMain({"-v", "0", "-i", source_.string(), "-b", "3000", m2v.string()}, &printed), 1);
  }
  EXPECT_NE(printed.find("A>Error writing '" + m2v.string() + "': File too large\n"), std::string::npos) << printed;

  EXPECT_EQ(RunTranscodeMain({"-i", source_.string(), "-y", "-f", "mpeg2video", "/dev/full"}, &printed), 1);
  EXPECT_NE(printed.find("A>Error writing '/dev/full': No space left on device\n"), std::string::npos) << printed;
  EXPECT_EQ(RunTranscodeMain({"-i", source_.string(), (folder_ / "v.m2v").string(), "-y", "-f", "ac3", "/dev/full"},
                          &printed),
            1);
  EXPECT_NE(printed.find("A>Error writing '/dev/full': No space left on device\n"), std::string::npos) << printed;
}

TEST_F(ChosenSourceTest, InputsThatAreNoFilesFailAtOnce) {
  const fs::path fifo = folder_ / "fifo.wmv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path copy = folder_ / "copy.wmv";
  fs::copy_file(source_, copy);
  const uintmax_t size = fs::file_size(copy);
  const fs::path playlist = folder_ / "list.asx";
  std::ofstream(playlist) << "<asx version=\"3.0\"><entry><ref href=\"http://example.com/a.wmv\"/></entry>"
                             "<entry><ref href=\"clip.wmv\"/></entry></asx>";
  const fs::path remote = folder_ / "remote.asx";
  std::ofstream(remote) << "<asx version=\"3.0\"><entry><ref href=\"http://example.com/a.wmv\"/></entry></asx>";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-i", fifo.string(), (folder_ / "a.m2v").string()}, "not a regular file\n"},
      {{"-i", "/dev/zero", (folder_ / "b.m2v").string()}, "A>/dev/zero: not a regular file\n"},
      {{"-i", copy.string(), "-y", "-f", "mpeg2video", copy.string()}, "is an input file\n"},
      {{"-i", remote.string(), (folder_ / "c.m2v").string()}, "the playlist names no local media file\n"},
      {{"-i", playlist.string(), (folder_ / "d.m2v").string()}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::string printed;
    const int status = RunTranscodeMain(c.args, &printed);
    if (!c.message) {
      EXPECT_EQ(status, 0) << printed;
      EXPECT_GT(checkers::InspectMpeg2(c.args.back()).pictureTypes.size(), 10u);
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
  EXPECT_EQ(fs::file_size(copy), size) << "the source is untouched";
}

}  // namespace
