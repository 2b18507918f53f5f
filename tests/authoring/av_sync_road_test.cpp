// Picture and sound in step on the disc: sources that mark every whole
// second with a white picture and a beep go the whole road (the run's
// transcoder options, the multiplexer, the authoring), and libavcodec finds
// the marks again in each title's program stream; lsdvd gives the titles'
// lengths and libdvdread walks the disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "tests/authoring/disc_road.h"
#include "tests/support/temp_folder.h"
#include "tests/authoring/test_files.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/marks_checker.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPal = 1 / 25.0, kNtsc = 1001 / 30000.0;
// A title lasts as long as its source, within one frame.
constexpr double kTitleTail = kPal;

struct MarkedSource {
  const char* name;
  int rateNum, rateDen;
  double seconds = 4;
  double audioDelay = 0;
};

// The marks after the first second: the start itself holds the codecs'
// priming, not a mark that can be timed.
std::vector<double> TimedOffsets(const marks::MarkTimes& times) {
  marks::MarkTimes later = times;
  later.whitePictures.clear();
  for (const double white : times.whitePictures)
    if (white > times.firstPicture + 0.5) later.whitePictures.push_back(white);
  return marks::BeepOffsets(later);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Worst(const std::vector<double>& values) {
  double worst = 0;
  for (const double v : values) worst = std::max(worst, std::fabs(v));
  return worst;
}

std::vector<double> Magnitudes(std::vector<double> values) {
  for (double& v : values) v = std::fabs(v);
  return values;
}

class AvSyncRoadTest : public ::testing::Test {
 protected:
  RoadJob Road(const testmedia::MediaSpec& spec, const std::string& name, bool pal) {
    const fs::path source = folder_.path() / (name + ".wmv");
    testmedia::MakeTestMedia(source, spec);
    RoadJob job = DescribeSource(source, folder_.path() / name);
    TranscodeAsTheRunDoes(job, pal, true);
    MultiplexAsTheRunDoes(job);
    return job;
  }

  static testmedia::MediaSpec Marked(const MarkedSource& s) {
    testmedia::MediaSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.frameRateNum = s.rateNum;
    spec.frameRateDen = s.rateDen;
    spec.durationSeconds = s.seconds;
    spec.secondMarks = true;
    spec.audioDelaySeconds = s.audioDelay;
    return spec;
  }

  // The titles' lengths as lsdvd lists them.
  std::vector<double> TitleSeconds(const std::string& dvd) {
    const std::string listing = RunCommand("lsdvd '" + dvd + "'");
    std::vector<double> seconds;
    const std::regex line(R"(Title: (\d+), Length: (\d+):(\d+):(\d+)\.(\d+))");
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it) {
      const std::smatch& m = *it;
      seconds.push_back(std::stoi(m[2]) * 3600.0 + std::stoi(m[3]) * 60.0 + std::stoi(m[4]) + std::stoi(m[5]) / 1000.0);
    }
    return seconds;
  }

  void ExpectDiscWalked(const std::string& dvd, int titles) {
    const dvdcheck::CheckResult check = dvdcheck::CheckDvdVideo(dvd);
    for (const std::string& fault : check.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(check.titles, titles);
  }

  TempFolder folder_;
};

const MarkedSource kSources[] = {
    {"r15", 15, 1}, {"r24", 24, 1}, {"r25", 25, 1}, {"r2997", 30000, 1001}, {"r30", 30, 1}, {"r50", 50, 1},
    // A real WMV2 file's sound starts 85 ms after its picture.
    {"late85", 25, 1, 4, 0.085},
};

// Each white picture and its beep within 20 ms at the median and 40 ms at
// worst, beyond what the source itself has between them (a 29.97 source has
// no picture on the second: its white one starts up to a frame early).
TEST_F(AvSyncRoadTest, EveryRateKeepsPictureAndSoundTogetherOnPalAndNtsc) {
  for (const bool pal : {true, false}) {
    std::vector<RoadJob> jobs;
    for (const MarkedSource& s : kSources) {
      SCOPED_TRACE(std::string(s.name) + (pal ? " PAL" : " NTSC"));
      jobs.push_back(Road(Marked(s), std::string(s.name) + (pal ? "p" : "n"), pal));
      const std::vector<double> source = TimedOffsets(marks::MeasureMarks(jobs.back().source));
      const marks::MarkTimes shown = marks::MeasureMarks(jobs.back().vob);
      const double frame = pal ? kPal : kNtsc;
      EXPECT_NEAR(static_cast<double>(shown.pictures.size()) * frame, s.seconds, frame + 0.001);
      const std::vector<double> disc = TimedOffsets(shown);
      ASSERT_GE(disc.size(), static_cast<size_t>(s.seconds) - 1);
      EXPECT_LE(Median(Magnitudes(disc)), 0.020 + Median(Magnitudes(source)));
      EXPECT_LE(Worst(disc), 0.040 + Worst(source));
    }
    const std::string dvd = folder_ / (pal ? "PAL" : "NTSC");
    AuthorTitles(jobs, dvd);
    ExpectDiscWalked(dvd, static_cast<int>(jobs.size()));
    const std::vector<double> lengths = TitleSeconds(dvd);
    ASSERT_EQ(lengths.size(), std::size(kSources));
    for (size_t i = 0; i < lengths.size(); ++i)
      EXPECT_NEAR(lengths[i], kSources[i].seconds, kTitleTail + 0.001) << kSources[i].name;
  }
}

// Both streams pause 1.1 s at 2 s: the white picture after the pause shows
// no earlier than its source time, and the sound stays with the picture
// before and after it.
TEST_F(AvSyncRoadTest, APauseInBothStreamsHoldsThePictureBeforeIt) {
  testmedia::MediaSpec spec = Marked({"spliced", 25, 1, 5});
  spec.gapAtSeconds = 2;
  spec.gapSeconds = 1.1;
  const RoadJob job = Road(spec, "spliced", true);
  const marks::MarkTimes source = marks::MeasureMarks(job.source), disc = marks::MeasureMarks(job.vob);
  auto firstWhiteAfter = [](const marks::MarkTimes& t, double seconds) {
    for (const double white : t.whitePictures)
      if (white - t.firstPicture > seconds) return white - t.firstPicture;
    return -1.0;
  };
  const double due = firstWhiteAfter(source, 2.5);
  ASSERT_GT(due, 3);
  const double shown = firstWhiteAfter(disc, 2.5);
  EXPECT_GE(shown, due - 0.001);
  EXPECT_LE(shown, due + kPal + 0.001);
  const std::vector<double> offsets = TimedOffsets(disc);
  EXPECT_GE(offsets.size(), 4u);
  EXPECT_LE(Worst(offsets), 0.040);
}

// Two pictures a second apart in a 2 s source: each is shown for its second.
// A sound 3 s longer than the picture keeps the last picture on screen, so
// that every navigation unit has video.
TEST_F(AvSyncRoadTest, SparsePicturesAndALongerSoundFillTheirTitles) {
  testmedia::MediaSpec sparse = Marked({"sparse", 25, 1, 2});
  sparse.video = testmedia::VideoCodec::MP43;
  sparse.pictureSpacingSeconds = 1;
  testmedia::MediaSpec longer = Marked({"longer", 25, 1, 3});
  longer.audioExtraSeconds = 3;
  const std::vector<RoadJob> jobs = {Road(sparse, "sparse", true), Road(longer, "longer", true)};

  const marks::MarkTimes shown = marks::MeasureMarks(jobs[0].vob);
  ASSERT_EQ(shown.pictures.size(), 50u);
  for (size_t i = 0; i < shown.pictures.size(); ++i) EXPECT_EQ(shown.pictures[i].white, i < 25) << i;

  const std::string dvd = folder_ / "DVD";
  AuthorTitles(jobs, dvd);
  ExpectDiscWalked(dvd, 2);
  const std::vector<double> lengths = TitleSeconds(dvd);
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_NEAR(lengths[0], 2.0, kTitleTail + 0.001);
  EXPECT_NEAR(lengths[1], 6.0, kTitleTail + 0.001);
}

}  // namespace
