// The DVD program streams the multiplexer writes, judged by mpegdemux,
// extract_mpeg2, psreport, mediainfo and the P-STD checker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "mux/multiplexer.h"
#include "tests/mux/mux_test_support.h"
#include "tests/support/elementary_media.h"
#include "tests/support/pstd_checker.h"

namespace {

namespace fs = std::filesystem;
using muxtest::RunCommand;

struct Sources {
  fs::path folder;
  fs::path pal, ntsc, small;
  fs::path ac3Pal, ac3Tail, ac3Long, ac3Ntsc;
};

// Builds the media on the first call and returns the same set from then on, since a static local
// is initialised once. The inputs are shared, so a test that changes one must work on a copy.
const Sources& TestSources() {
  static const Sources sources = [] {
    Sources s;
    s.folder = muxtest::ScratchFolder("sources");
    testmedia::Mpeg2VideoSpec pal;
    pal.width = 720;
    pal.height = 576;
    pal.bitRate = 5000000;
    s.pal = s.folder / "pal.m2v";
    testmedia::MakeMpeg2Video(s.pal, pal);
    testmedia::Mpeg2VideoSpec ntsc = pal;
    ntsc.height = 480;
    ntsc.frameRateNum = 30000;
    ntsc.frameRateDen = 1001;
    ntsc.durationSeconds = 4;
    ntsc.gopSize = 18;
    s.ntsc = s.folder / "ntsc.m2v";
    testmedia::MakeMpeg2Video(s.ntsc, ntsc);
    testmedia::Mpeg2VideoSpec small;
    small.durationSeconds = 2;
    small.bitRate = 800000;
    s.small = s.folder / "small.m2v";
    testmedia::MakeMpeg2Video(s.small, small);
    testmedia::Ac3Spec audio;
    s.ac3Pal = s.folder / "pal.ac3";
    testmedia::MakeAc3Audio(s.ac3Pal, audio);
    // One Ac3Spec is reused and only its duration changes. The lengths are tied to the job table
    // below: against the ten-second PAL video, 10.3 leaves 0.3 s of sound and 12 leaves 2.0 s.
    audio.durationSeconds = 10.3;
    s.ac3Tail = s.folder / "tail.ac3";
    testmedia::MakeAc3Audio(s.ac3Tail, audio);
    audio.durationSeconds = 12;
    s.ac3Long = s.folder / "long.ac3";
    testmedia::MakeAc3Audio(s.ac3Long, audio);
    audio.durationSeconds = 4;
    s.ac3Ntsc = s.folder / "ntsc.ac3";
    testmedia::MakeAc3Audio(s.ac3Ntsc, audio);
    return s;
  }();
  return sources;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs the mux program; returns its log.
std::string RunMux(const std::string& arguments, int* status) {
  return RunCommand(std::string(VP_MUX_PROGRAM) + " " + arguments + " 2>&1", status);
}

// Members of Sources are named by pointer rather than by path because the job table is built when
// the suite is registered; the media files are made only when a running test first asks for them.
// audioBeyondVideo must match the durations set in TestSources, since the expected number of
// navigation sectors is derived from it.
struct JobCase {
  const char* name;
  fs::path Sources::*video;
  fs::path Sources::*audio;  // nullptr: none
  double audioBeyondVideo;   // seconds of audio after the video ends
};

// A navigation sector is told by its contents: exactly two packets of stream 0xBF in the one pack.
// Each call walks the whole packet list, and an index past the last pack simply yields false.
bool IsNavPack(const pstd::Layout& layout, size_t pack) {
  int privateStream2 = 0;
  for (const pstd::Packet& packet : layout.packets)
    if (packet.pack == pack && packet.streamId == 0xBF) ++privateStream2;
  return privateStream2 == 2;
}

class DvdProgramStream : public ::testing::TestWithParam<JobCase> {};

TEST_P(DvdProgramStream, IsWhatDvdPlayersRead) {
  // Without one of these tools the test returns before any check and so counts as passed.
  for (const char* program : {"mpegdemux", "extract_mpeg2", "psreport", "mediainfo", "mpeg2dec"})
    if (!muxtest::HaveProgram(program)) return;
  const JobCase& c = GetParam();
  const Sources& sources = TestSources();
  const fs::path folder = muxtest::ScratchFolder(std::string("dvd_") + c.name);
  const fs::path vob = folder / "out.vob";
  const fs::path video = sources.*c.video;
  std::string arguments = "-f 8 -o " + Quoted(vob) + " " + Quoted(video);
  if (c.audio) arguments += " " + Quoted(sources.*c.audio);
  int status = -1;
  const std::string log = RunMux(arguments, &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.rfind("INFO: [???] MUX STATUS: no under-runs detected.\n"), std::string::npos);
  // The message has 48 characters with its newline; dropping the first 8 leaves the 40 that are
  // compared with the tail of the log, so nothing may be printed after it.
  EXPECT_EQ(log.substr(log.size() - 40), std::string("INFO: [???] MUX STATUS: no under-runs detected.\n").substr(8));

  // The elementary streams come back byte for byte.
  RunCommand("extract_mpeg2 " + Quoted(vob) + " > " + Quoted(folder / "video.m2v"));
  EXPECT_EQ(muxtest::ReadFile(folder / "video.m2v"), muxtest::ReadFile(video));
  if (c.audio) {
    RunCommand("mpegdemux -d -a -s 0xbd -p 0x80 " + Quoted(vob) + " " + Quoted(folder / "audio.ac3"));
    EXPECT_EQ(muxtest::ReadFile(folder / "audio.ac3"), muxtest::ReadFile(sources.*c.audio));
  }

  // Every pack is one 2,048-byte sector at mux rate 25,200.
  const auto size = static_cast<int64_t>(fs::file_size(vob));
  ASSERT_EQ(size % 2048, 0);
  const std::string report = RunCommand("psreport -v " + Quoted(vob));
  // Group 1 is the pack's offset in the file, group 2 the SCR and group 5 the mux rate, which
  // counts in units of 50 bytes a second: 25,200 is 1,260,000 bytes a second.
  const std::regex packLine(R"((\d+): Pack header: SCR (\d+) \((\d+)/(\d+)\) mux rate (\d+))");
  int64_t packs = 0;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), packLine); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(std::stoll((*it)[1]), packs * 2048);
    EXPECT_EQ((*it)[5], "25200");
    ++packs;
  }
  // Needed besides the checks in the loop, which would pass unnoticed if the pattern matched no
  // line at all.
  EXPECT_EQ(packs, size / 2048);

  // The SCR rises strictly and the last pack ends with the program end code.
  const pstd::Layout layout = pstd::ListStream(vob);
  ASSERT_EQ(static_cast<int64_t>(layout.packs.size()), size / 2048);
  for (size_t i = 1; i < layout.packs.size(); ++i) ASSERT_LT(layout.packs[i - 1].scr, layout.packs[i].scr) << i;
  EXPECT_EQ(layout.endCodes, 1);
  EXPECT_EQ(layout.endCodeOffset, size - 4);

  // A navigation sector first and in front of every I picture; after the
  // video, one about every 0.5 s of audio that outlasts the last picture by
  // more than that, so an audio tail shorter than that leaves no VOBU
  // without video.
  EXPECT_TRUE(IsNavPack(layout, 0));
  int iPictures = 0, navPacks = 0, navAfterVideo = 0;
  size_t lastVideoPack = 0;
  for (const pstd::Packet& packet : layout.packets)
    if (packet.streamId == 0xE0) lastVideoPack = packet.pack;
  // One element more than there are packs keeps timed[i + 1] in range when the last pack is a
  // navigation sector; that element stays false, and the check then fails.
  std::vector<bool> timed(layout.packs.size() + 1, false);
  for (const pstd::Packet& packet : layout.packets)
    if (packet.pts >= 0) timed[packet.pack] = true;
  for (size_t i = 0; i < layout.packs.size(); ++i) {
    if (!IsNavPack(layout, i)) continue;
    ++navPacks;
    // The authoring times a VOBU by the first packet behind its navigation sector.
    EXPECT_TRUE(timed[i + 1]) << "navigation sector " << i << " of " << layout.packs.size();
  }
  std::vector<int64_t> audioAfterNav;
  for (const pstd::Packet& packet : layout.packets) {
    if (packet.streamId == 0xE0 && packet.dts >= 0) {
      ++iPictures;
      EXPECT_TRUE(IsNavPack(layout, packet.pack - 1)) << "I picture at " << packet.offset;
    }
    // A navigation sector holds two 0xBF packets, and just the first begins at 38, after the
    // 14-byte pack header and the 24-byte system header, so each sector counts once.
    if (packet.pack > lastVideoPack && packet.streamId == 0xBF && packet.offset % 2048 == 38) ++navAfterVideo;
    if (packet.pack > lastVideoPack && packet.streamId == 0xBD && packet.pts >= 0 && IsNavPack(layout, packet.pack - 1))
      audioAfterNav.push_back(packet.pts);
  }
  const std::vector<muxtest::DecodedPicture> pictures = muxtest::Mpeg2decPictures(video);
  EXPECT_EQ(iPictures, std::count_if(pictures.begin(), pictures.end(), [](auto& p) { return p.type == 'I'; }));
  EXPECT_EQ(navPacks, iPictures + navAfterVideo);
  if (c.audioBeyondVideo >= 0.5) {
    // The first half second stays with the last picture.
    const int expected = static_cast<int>(std::ceil(c.audioBeyondVideo / 0.5)) - 1;
    EXPECT_GE(navAfterVideo, expected - 1);
    EXPECT_LE(navAfterVideo, expected + 1);
    // Half a second is 45,000 ticks of the 90 kHz clock and an AC-3 frame of 1,536 samples at 48
    // kHz is 2,880, so neighbouring stamps may lie 36,360 to 53,640 ticks apart. With fewer than
    // two stamps there is nothing to compare.
    for (size_t i = 1; i < audioAfterNav.size(); ++i) {
      // The packet after a navigation sector is timed by the first frame that
      // starts in it, up to three frames after the one that was due.
      EXPECT_GE(audioAfterNav[i] - audioAfterNav[i - 1], 45000 - 3 * 2880);
      EXPECT_LE(audioAfterNav[i] - audioAfterNav[i - 1], 45000 + 3 * 2880);
    }
  } else {
    EXPECT_EQ(navAfterVideo, 0);
  }

  // mediainfo names the DVD muxing mode on the AC-3 track and recognises the
  // navigation packs as a DVD-Video menu.
  const std::string facts = RunCommand("mediainfo " + Quoted(vob));
  if (c.audio) {
    EXPECT_NE(facts.find("Muxing mode                              : DVD-Video"), std::string::npos);
  }
  EXPECT_NE(facts.find("Menu\nFormat                                   : DVD-Video"), std::string::npos);

  // No byte after its decoding time, no buffer over its declared size.
  const pstd::Report timing = pstd::CheckStream(vob, folder);
  EXPECT_EQ(timing.video.bufferSize, 237568);
  EXPECT_EQ(timing.video.accessUnits, static_cast<int>(pictures.size()));
  EXPECT_EQ(timing.video.late, 0) << ::testing::PrintToString(timing.video.problems);
  EXPECT_EQ(timing.video.overflows, 0) << ::testing::PrintToString(timing.video.problems);
  // A peak above zero shows that the checker did put video bytes into its buffer; without it, zero
  // late units and zero overflows could come from an empty run.
  EXPECT_GT(timing.video.peakFullness, 0);
  if (c.audio) {
    EXPECT_EQ(timing.audio.bufferSize, 16384);
    EXPECT_EQ(timing.audio.late, 0) << ::testing::PrintToString(timing.audio.problems);
    EXPECT_EQ(timing.audio.overflows, 0) << ::testing::PrintToString(timing.audio.problems);
  }
}

// The name of a job also names its scratch folder, so it must be unique as well as valid in a test
// name. short_tail stays under the half second and must get no navigation sector after the video;
// long_audio goes past it.
INSTANTIATE_TEST_SUITE_P(Jobs, DvdProgramStream,
                         ::testing::Values(JobCase{"pal", &Sources::pal, &Sources::ac3Pal, 0},
                                           JobCase{"ntsc", &Sources::ntsc, &Sources::ac3Ntsc, 0},
                                           JobCase{"video_only", &Sources::pal, nullptr, 0},
                                           JobCase{"short_tail", &Sources::pal, &Sources::ac3Tail, 0.3},
                                           JobCase{"long_audio", &Sources::pal, &Sources::ac3Long, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The checker's own check: a rate below what the video needs makes data late.
TEST(MuxProgram, TooLowARateIsReportedAndCaught) {
  if (!muxtest::HaveProgram("mpegdemux") || !muxtest::HaveProgram("mpeg2dec")) return;
  const fs::path folder = muxtest::ScratchFolder("slow");
  int status = -1;
  // The rate is given in kbit/s, so 1000 is a fifth of the 5,000,000 bits a second the video was
  // made for. The program still ends with status 0: under-runs are reported in the log, not by the
  // exit status.
  const std::string log = RunMux("-f 8 -r 1000 -o " + Quoted(folder / "slow.vob") + " " + Quoted(TestSources().pal) +
                                     " " + Quoted(TestSources().ac3Pal),
                                 &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("Target data rate lower than computed requirement!"), std::string::npos);
  EXPECT_NE(log.find("data will arrive too late"), std::string::npos);
  EXPECT_EQ(log.find("no under-runs detected"), std::string::npos);
  const pstd::Report timing = pstd::CheckStream(folder / "slow.vob", folder);
  EXPECT_GT(timing.video.late, 0);
}

TEST(MuxProgram, VcdProfileWritesMpeg1PacksOf2324Bytes) {
  if (!muxtest::HaveProgram("mpegdemux")) return;
  const fs::path folder = muxtest::ScratchFolder("vcd");
  int status = -1;
  const std::string log =
      RunMux("-f 1 -o " + Quoted(folder / "vcd.mpg") + " " + Quoted(TestSources().small), &status);
  ASSERT_EQ(status, 0) << log;
  const pstd::Layout layout = pstd::ListStream(folder / "vcd.mpg");
  ASSERT_GT(layout.packs.size(), 10u);
  for (size_t i = 0; i < layout.packs.size(); ++i) EXPECT_EQ(layout.packs[i].offset, static_cast<int64_t>(i) * 2324);
  EXPECT_NE(RunCommand("mpegdemux -l " + Quoted(folder / "vcd.mpg")).find("pack[0]: type=1"), std::string::npos);
  EXPECT_EQ(fs::file_size(folder / "vcd.mpg") % 2324, 0u);
}

// Navigation sectors belong to DVD streams alone: sound that outlasts the
// picture in an SVCD or a plain MPEG-2 stream gets none.
TEST(MuxProgram, OtherProfilesGetNoNavigationSectorsAfterTheVideo) {
  // Two seconds of picture against twelve of sound leave ten seconds uncovered, where the DVD
  // count of ceil(10 / 0.5) - 1 would give 19 sectors; the zero expected here is thus a telling
  // result.
  const fs::path folder = muxtest::ScratchFolder("no_nav");
  for (const char* profile : {"-f 4", "-f 3 -r 10000"}) {
    SCOPED_TRACE(profile);
    const fs::path out = folder / "out.mpg";
    int status = -1;
    const std::string log = RunMux(std::string(profile) + " -o " + Quoted(out) + " " + Quoted(TestSources().small) +
                                       " " + Quoted(TestSources().ac3Long),
                                   &status);
    ASSERT_EQ(status, 0) << log;
    const pstd::Layout layout = pstd::ListStream(out);
    EXPECT_EQ(std::count_if(layout.packets.begin(), layout.packets.end(),
                            [](const pstd::Packet& packet) { return packet.streamId == 0xBF; }),
              0);
  }
}

TEST(MuxProgram, SegmentsOfAboutOneMegabyteEachStartWithAPack) {
  const fs::path folder = muxtest::ScratchFolder("segments");
  int status = -1;
  // The %d in the output name is replaced by the segment number, counted from 1, and the loop
  // below walks those names until one is missing.
  const std::string log = RunMux("-f 8 -S 1 -o " + Quoted(folder / "part%d.vob") + " " + Quoted(TestSources().pal) +
                                     " " + Quoted(TestSources().ac3Pal),
                                 &status);
  ASSERT_EQ(status, 0) << log;
  uintmax_t total = 0;
  int segments = 0;
  for (int i = 1; fs::exists(folder / ("part" + std::to_string(i) + ".vob")); ++i) {
    const fs::path part = folder / ("part" + std::to_string(i) + ".vob");
    const std::vector<uint8_t> bytes = muxtest::ReadFile(part);
    ASSERT_GE(bytes.size(), 2048u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xBA}));
    const bool last = !fs::exists(folder / ("part" + std::to_string(i + 1) + ".vob"));
    // A full segment passes 1,048,576 bytes before it is cut and has 262,144 to spare for the cut,
    // so it ends below 1,310,720. The last segment holds what is left and is bound only by the
    // one-sector minimum above.
    if (!last) {
      EXPECT_GT(bytes.size(), 1u << 20);
      EXPECT_LT(bytes.size(), (1u << 20) + 256 * 1024);
    }
    total += bytes.size();
    ++segments;
  }
  EXPECT_GE(segments, 3);
  EXPECT_GT(total, fs::file_size(TestSources().pal));
}

TEST(MuxProgram, FailuresEndTheRunWithStatusOne) {
  const fs::path folder = muxtest::ScratchFolder("failures");
  // A lone sequence header: enough to be taken for video, yet with no picture, so the run gets as
  // far as looking for an access unit and fails there.
  const fs::path headerOnly = muxtest::WriteFile(folder / "header.m2v", {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13,
                                                                          0x13, 0x88, 0x23, 0x80});
  const fs::path fifo = folder / "fifo.ac3";
  // A FIFO without a writer would hold up an ordinary open for reading indefinitely, so the
  // program has to turn it down by its file type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"-f 8 -o " + Quoted(folder / "x.vob") + " " + Quoted(headerOnly), "holds no complete access unit"},
      {"-f 8 -o " + Quoted(folder / "x.vob") + " " + Quoted(folder / "missing.m2v"), "Unable to open file"},
      {"-f 8 " + Quoted(TestSources().small), "Usage: "},
      {"-f 8 -o " + Quoted(folder / "nofolder" / "x.vob") + " " + Quoted(TestSources().small),
       "Could not open for writing"},
      {"-f 8 -o " + Quoted(folder / "x.vob") + " " + Quoted(TestSources().small) + " " + Quoted(headerOnly.string() + "x"),
       "Unable to open file"},
      {"-f 8 -o " + Quoted(folder / "x.vob") + " " + Quoted(TestSources().small) + " " + Quoted(fifo),
       "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    int status = -1;
    const std::string log = RunMux(c.arguments, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

std::vector<double> g_progress;
// The callback is given nothing but the seconds, so what it records has to live in a global; a
// test clears g_progress before it starts a run.
void RecordProgress(double seconds) { g_progress.push_back(seconds); }

fs::path g_shrinking;
// Cuts the file to a quarter of its size on the first call only: clearing the path turns later
// calls into no-ops, so the size is not quartered again.
void CutInputShort(double) {
  if (!g_shrinking.empty()) fs::resize_file(g_shrinking, fs::file_size(g_shrinking) / 4);
  g_shrinking.clear();
}

// An input cut short by someone else while the multiplex reads it ends the
// run with a read error; it must never take the process down with a signal.
TEST(MultiplexFiles, AnInputCutShortDuringTheRunIsAReadErrorNotASignal) {
  const fs::path folder = muxtest::ScratchFolder("shrinking");
  const fs::path video = folder / "video.m2v", audio = folder / "audio.ac3";
  fs::copy_file(TestSources().pal, video);
  fs::copy_file(TestSources().ac3Pal, audio);
  // The run takes place in a child process, so that a signal would end the child and be read from
  // its status instead of ending the test program. The path and callback set there do not reach
  // the parent either.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_shrinking = video;
    MuxProgressCallback = CutInputShort;
    // _exit passes the result on as the exit status without running the exit handlers and stream
    // flushes inherited from the test program.
    _exit(MultiplexFiles(video.c_str(), audio.c_str(), nullptr, (folder / "out.vob").c_str()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(MultiplexFiles, TakesTheOutputNameLiterallyAndReportsProgress) {
  const fs::path folder = muxtest::ScratchFolder("literal") / "100%done";
  fs::create_directories(folder);
  // Folder and file name both contain %d, which the -o option would treat as a segment number;
  // here the name has to appear on disk unchanged.
  const fs::path vob = folder / "100%done%d.vob";
  MuxProgressCallback = RecordProgress;
  g_progress.clear();
  EXPECT_EQ(MultiplexFiles(TestSources().small.c_str(), TestSources().ac3Ntsc.c_str(), nullptr, vob.c_str()), 0);
  MuxProgressCallback = nullptr;
  EXPECT_TRUE(fs::exists(vob));
  EXPECT_FALSE(fs::exists(folder / "100%done1.vob"));
  ASSERT_FALSE(g_progress.empty());
  EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
  EXPECT_EQ(g_progress.front(), 0.0);
  // Progress follows the picture: the video lasts 2 s and the audio 4 s, and the last value is 2.
  EXPECT_EQ(g_progress.back(), 2.0);
  for (double seconds : g_progress) EXPECT_EQ(seconds, static_cast<int>(seconds));
}

std::vector<char> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The picture bytes go out by reference to the input buffer, which must not
// take new input over them while the writer thread is still behind: a FIFO
// drained slowly keeps it behind for the whole run.
TEST(MultiplexFiles, AWriterFallingBehindGetsTheSameBytes) {
  const fs::path folder = muxtest::ScratchFolder("behind");
  const fs::path file = folder / "file.vob", fifo = folder / "fifo.vob";
  ASSERT_EQ(MultiplexFiles(TestSources().pal.c_str(), TestSources().ac3Pal.c_str(), nullptr, file.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<char> drained;
  // The reader needs a thread of its own, started before the run: opening a FIFO for writing
  // blocks until someone opens it for reading, and the other way round.
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    std::vector<char> block(65536);
    // When the last block is short, read fails although gcount is above zero; the second condition
    // keeps those bytes.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
      drained.insert(drained.end(), block.begin(), block.begin() + in.gcount());
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  const int status = MultiplexFiles(TestSources().pal.c_str(), TestSources().ac3Pal.c_str(), nullptr, fifo.c_str());
  // The reader thread writes to drained until it is joined, so the comparison must come after.
  reader.join();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(drained == FileBytes(file));
}

TEST(MultiplexFiles, MissingNamesAndFailedRuns) {
  const fs::path folder = muxtest::ScratchFolder("entry");
  // A missing first input or output name gives -1 before anything is written; a run that starts
  // and fails gives 1.
  EXPECT_EQ(MultiplexFiles(nullptr, nullptr, nullptr, (folder / "a.vob").c_str()), -1);
  EXPECT_EQ(MultiplexFiles(TestSources().small.c_str(), nullptr, nullptr, nullptr), -1);
  EXPECT_FALSE(fs::exists(folder / "a.vob"));
  EXPECT_EQ(MultiplexFiles((folder / "missing.m2v").c_str(), nullptr, nullptr, (folder / "a.vob").c_str()), 1);
  // Audio only has no navigation sectors and no progress.
  g_progress.clear();
  MuxProgressCallback = RecordProgress;
  EXPECT_EQ(MultiplexFiles(TestSources().ac3Ntsc.c_str(), nullptr, nullptr, (folder / "audio.vob").c_str()), 0);
  MuxProgressCallback = nullptr;
  EXPECT_TRUE(std::all_of(g_progress.begin(), g_progress.end(), [](double s) { return s == 0; }));
  const std::vector<uint8_t> bytes = muxtest::ReadFile(folder / "audio.vob");
  for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048) ASSERT_NE(bytes[at + 14 + 3], 0xBF);
}

}  // namespace
