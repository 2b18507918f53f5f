// The main road without the window: generated Windows Media sources go
// through the transcoder, the multiplexer and the authoring with the
// arguments and calls of the run control, into one VIDEO_TS folder that DVD
// readers no one here wrote must accept.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/sys/byte_order.h"
#include "authoring/dvd_author.h"
#include "authoring/vob_writer.h"
#include "tests/authoring/disc_road.h"
#include "tests/support/temp_folder.h"
#include "tests/authoring/test_files.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/elementary_checkers.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;

namespace {

struct Source {
  std::string name;
  int width, height, rateNum, rateDen;
  double seconds;
};

class MainRoadTest : public ::testing::Test {
 protected:
  // The run control's road for a list of sources: returns the DVD folder.
  void RunRoad(const std::vector<Source>& sources, bool pal, bool wide) {
    for (const Source& s : sources) jobs_.push_back(MakeJob(s));
    for (const RoadJob& job : jobs_) TranscodeAsTheRunDoes(job, pal, wide);
    for (const RoadJob& job : jobs_) MultiplexAsTheRunDoes(job);
    AuthorTitles(jobs_, dvd_);
  }

  RoadJob MakeJob(const Source& s) {
    testmedia::MediaSpec spec;
    spec.width = s.width;
    spec.height = s.height;
    spec.frameRateNum = s.rateNum;
    spec.frameRateDen = s.rateDen;
    spec.durationSeconds = s.seconds;
    spec.videoBitRate = 200000;
    spec.stillPicture = s.seconds > 60;
    const fs::path source = folder_.path() / (s.name + ".wmv");
    testmedia::MakeTestMedia(source, spec);
    return DescribeSource(source, folder_.path() / s.name);
  }

  fs::path VideoTs() const { return fs::path(dvd_) / "VIDEO_TS"; }

  void ExpectCheckerAccepts(int titles) {
    const dvdcheck::CheckResult check = dvdcheck::CheckDvdVideo(dvd_);
    for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(check.titles, titles);
  }

  struct ListedTitle {
    double seconds;
    int chapters;
  };

  std::vector<ListedTitle> ListTitles(const std::string& listing) {
    std::vector<ListedTitle> titles;
    const std::regex line(R"(Title: (\d+), Length: (\d+):(\d+):(\d+)\.(\d+) Chapters: (\d+))");
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it) {
      const std::smatch& m = *it;
      titles.push_back({std::stoi(m[2]) * 3600.0 + std::stoi(m[3]) * 60.0 + std::stoi(m[4]) + std::stoi(m[5]) / 1000.0,
                        std::stoi(m[6])});
    }
    return titles;
  }

  void ExpectListing(const std::vector<Source>& sources, int height, const char* aspect) {
    const std::string listing = RunCommand("lsdvd -x '" + dvd_ + "'");
    const std::vector<ListedTitle> titles = ListTitles(listing);
    ASSERT_EQ(titles.size(), sources.size()) << listing;
    for (size_t i = 0; i < titles.size(); ++i) {
      EXPECT_NEAR(titles[i].seconds, sources[i].seconds, 1.0) << sources[i].name << "\n" << listing;
      EXPECT_EQ(titles[i].chapters, sources[i].seconds > 600 ? 2 : 1) << sources[i].name;
    }
    const std::string picture = "Width: 720, Height: " + std::to_string(height);
    size_t pictures = 0, audio = 0;
    for (size_t at = listing.find(picture); at != std::string::npos; at = listing.find(picture, at + 1)) ++pictures;
    for (size_t at = listing.find("Format: ac3, Frequency: 48000"); at != std::string::npos;
         at = listing.find("Format: ac3, Frequency: 48000", at + 1))
      ++audio;
    EXPECT_EQ(pictures, sources.size()) << listing;
    EXPECT_EQ(audio, sources.size()) << listing;
    EXPECT_NE(listing.find(std::string("Aspect ratio: ") + aspect), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Audio streams: 02"), std::string::npos) << listing;
  }

  void ExpectCopiesAndBackupsEqual() {
    const std::string copy = folder_ / "copy";
    RunCommand("dvdbackup -M -n COPY -i '" + dvd_ + "' -o '" + copy + "'");
    for (const auto& entry : fs::directory_iterator(VideoTs())) {
      const fs::path copied = fs::path(copy) / "COPY/VIDEO_TS" / entry.path().filename();
      ASSERT_TRUE(fs::exists(copied)) << copied;
      EXPECT_TRUE(SameContents(copied, entry.path())) << entry.path().filename();
    }
    EXPECT_TRUE(SameContents(VideoTs() / "VIDEO_TS.IFO", VideoTs() / "VIDEO_TS.BUP"));
    EXPECT_TRUE(SameContents(VideoTs() / "VTS_01_0.IFO", VideoTs() / "VTS_01_0.BUP"));
  }

  // The time of the last frame before each restart of mpv's clock, which
  // happens where libdvdnav leaves a title.
  std::vector<double> TitleEndsPlayed(const std::string& url, int frames) {
    const std::string played = RunCommand("mpv --no-config --untimed --vo=null --ao=null --term-status-msg= "
                                          "--dvd-device='" + dvd_ + "' " + url + " --frames=" + std::to_string(frames));
    std::vector<double> ends;
    const std::regex restart(R"(Invalid video timestamp: ([0-9.]+) -> )");
    for (std::sregex_iterator it(played.begin(), played.end(), restart), end; it != end; ++it)
      ends.push_back(std::stod((*it)[1]));
    EXPECT_FALSE(ends.empty()) << played.substr(0, 4000);
    return ends;
  }

  int PicturesOf(int job) { return static_cast<int>(checkers::InspectMpeg2(jobs_[job].m2v).pictureTypes.size()); }

  TempFolder folder_;
  std::string dvd_ = folder_ / "DVD Movie";
  std::vector<RoadJob> jobs_;
};

TEST_F(MainRoadTest, ThreePalSourcesBecomeOneDvdVideoFolder) {
  const std::vector<Source> sources = {
      {"clip", 640, 480, 30000, 1001, 4},
      {"full", 720, 576, 25, 1, 3},
      {"long", 160, 120, 15, 1, 610},
  };
  RunRoad(sources, true, true);
  ExpectCheckerAccepts(3);
  ExpectListing(sources, 576, "16/9");
  ExpectCopiesAndBackupsEqual();

  // Three titles of one title set without menus: TT_SRPT at sector 1 and
  // VTS_ATRT at sector 2, so the IFO ends at 2 and the manager's set at 5.
  const std::vector<uint8_t> vmg = ReadFile(VideoTs() / "VIDEO_TS.IFO");
  ASSERT_GE(vmg.size(), 3u * 2048);
  EXPECT_EQ(GetBE32(&vmg[0x1C]), 2u);
  EXPECT_EQ(GetBE32(&vmg[0x0C]), 5u);
  EXPECT_EQ(GetBE32(&vmg[0x80]), 0x4FBu);
  for (int t = 0; t < 3; ++t) EXPECT_EQ(GetBE32(&vmg[2048 + 8 + 12 * t + 8]), 6u) << t;

  // Title 1 (4 s) plays every picture of its stream to the end and jumps to
  // title 2 (3 s): mpv's clock restarts after each title's last frame.
  const int first = PicturesOf(0), second = PicturesOf(1);
  const std::vector<double> ends = TitleEndsPlayed("dvd://0", first + second + 10);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_NEAR(ends[0], (first - 1) / 25.0, 0.02) << first;
  EXPECT_NEAR(ends[1], (second - 1) / 25.0, 0.02) << second;
}

TEST_F(MainRoadTest, TwoNtscSourcesBecomeOneDvdVideoFolder) {
  const std::vector<Source> sources = {
      {"small", 320, 240, 15, 1, 3},
      {"large", 720, 576, 25, 1, 2},
  };
  RunRoad(sources, false, false);
  ExpectCheckerAccepts(2);

  // What the scan detects in a program stream of the multiplexer.
  VideoObjectSet set;
  set.objects.push_back(std::make_unique<VideoObject>());
  set.objects[0]->fileName = jobs_[1].vob.string();
  fs::create_directory(folder_.path() / "scan");
  ::testing::internal::CaptureStderr();
  WriteVobs(folder_ / "scan/VTS_01", set, kDomainTitles, {});
  ResolveStreamAttributes(set, kDomainTitles);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(set.video.mpegVersion, 2);
  EXPECT_EQ(set.video.tvSystem, kTvNtsc);
  EXPECT_EQ(set.video.resolution, 1);
  EXPECT_EQ(set.video.aspect, kAspect4x3);
  EXPECT_EQ(set.video.frameRate, 4);
  ASSERT_EQ(set.audio.size(), 1u);
  EXPECT_EQ(set.audio[0].attributes.format, kAudioAc3);
  EXPECT_EQ(set.audio[0].attributes.samplingRate, 1);
  EXPECT_EQ(set.audio[0].attributes.channels, 2);

  ExpectListing(sources, 480, "4/3");
  ExpectCopiesAndBackupsEqual();
}

// The audio outlasts the video's last sector by about half a second, so the
// multiplexer's time-based navigation sectors reach the last audio sector,
// which holds only the tail of a frame: a VOBU there could not be timed.
TEST_F(MainRoadTest, AudioTailAfterTheVideoLeavesEveryVobuTimed) {
  const std::vector<Source> sources = {{"ten", 320, 240, 15, 1, 10}};
  RunRoad(sources, true, true);
  ExpectCheckerAccepts(1);
  ExpectListing(sources, 576, "16/9");
}

}  // namespace
