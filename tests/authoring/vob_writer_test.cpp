/*
 * Runs WriteVobs on generated program streams in a temporary folder and checks the VOB files, the
 * VOBU tables and the log. AddInput writes a stream and registers it as an object of the set;
 * Write then joins the inputs into the parts of one domain. The scan results stay in set_, where
 * the tests read them and where ResolveStreamAttributes takes them up after the writing. With the
 * streams made by Spec, a VOBU has 20 sectors, from which the expected sizes and sector numbers
 * follow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/program_stream.h"
#include "authoring/vob_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/authoring/test_files.h"
#include "tests/support/program_stream_fixture.h"

namespace fs = std::filesystem;

namespace {

class VobWriterTest : public ::testing::Test {
 protected:
  // The output base lies in this folder, so it is made before any write.
  void SetUp() override { fs::create_directory(folder_.path() / "VIDEO_TS"); }

  // The count of objects so far makes the file name unique; the order of the calls is the order of
  // the inputs in the output.
  void AddInput(const testps::StreamSpec& spec) {
    const std::string name = folder_ / ("in" + std::to_string(set_.objects.size()) + ".vob");
    testps::WriteSectors(name, testps::MakeProgramStream(spec));
    set_.objects.push_back(std::make_unique<VideoObject>());
    set_.objects.back()->fileName = name;
  }

  // Returns what was logged. When the writer throws there is no return value, so the log goes to
  // log_ and the exception passes on.
  std::string Write(VobWriteOptions options = {}) {
    ::testing::internal::CaptureStderr();
    try {
      WriteVobs(base_, set_, kDomainTitles, options);
    } catch (...) {
      // The capture must be ended here too, because gtest allows one at a time and the next start
      // would abort.
      log_ = ::testing::internal::GetCapturedStderr();
      throw;
    }
    return ::testing::internal::GetCapturedStderr();
  }

  // Presentation starts half a second after the clock, and without an end sector the length is a
  // whole number of VOBUs.
  static testps::StreamSpec Spec(int vobus, uint32_t scrStart) {
    testps::StreamSpec spec;
    spec.vobus = vobus;
    spec.audioEvery = 4;
    spec.scrStart = scrStart;
    spec.ptsStart = scrStart + 45000;
    spec.endSector = false;
    return spec;
  }

  // Must stay above base_, whose initializer uses it.
  TempFolder folder_;
  std::string base_ = folder_ / "VIDEO_TS/VTS_01";
  VideoObjectSet set_;
  std::string log_;
};

TEST_F(VobWriterTest, TwoInputsRunOnInOneDomainWithTimesRestartingAtZero) {
  AddInput(Spec(50, 0));          // 1,000 sectors
  AddInput(Spec(100, 9000000));   // 2,000 sectors whose clock starts at 100 s
  Write();
  const VideoObject& a = *set_.objects[0];
  const VideoObject& b = *set_.objects[1];
  EXPECT_EQ(a.vobId, 1);
  EXPECT_EQ(b.vobId, 2);
  ASSERT_EQ(a.vobus.size(), 50u);
  ASSERT_EQ(b.vobus.size(), 100u);
  EXPECT_EQ(a.vobus.front().sector, 0);
  EXPECT_EQ(a.vobus.back().lastSector, 999);
  EXPECT_EQ(b.vobus.front().sector, 1000);
  EXPECT_EQ(b.vobus.back().lastSector, 2999);
  EXPECT_EQ(b.vobus[1].sector, 1020);
  EXPECT_EQ(b.vobus.front().start, 45000);  // rebased like the first file
  EXPECT_EQ(a.vobus.front().start, 45000);
  // A VOBU has 12 pictures of 3600 ticks at 25 frames/s.
  EXPECT_EQ(b.vobus[1].start, 45000 + 12 * 3600);
  EXPECT_EQ(a.vobus[0].end, a.vobus[1].start);
  EXPECT_EQ(a.vobus[0].fields, 24);
  EXPECT_EQ(a.vobus[0].referenceEndCount, 3);
  EXPECT_FALSE(b.channels[0].packets.empty());
  // The first audio packet is at sector 4 of its input, moved by the 1,000 sectors of the first
  // file.
  EXPECT_EQ(b.channels[0].packets.front().sector, 1004);
  const std::vector<uint8_t> vob = ReadFile(base_ + "_1.VOB");
  ASSERT_EQ(vob.size(), 3000u * 2048);
  // The second input begins here and its 100 s have been taken off the clock.
  EXPECT_EQ(ReadScr(&vob[1000 * 2048]), 0u);
  EXPECT_EQ(ReadScr(&vob[1001 * 2048]), testps::ScrOfSector(1));
  // The PTS follows 14 bytes of pack header and 9 bytes of packet header.
  EXPECT_EQ(ReadPts(&vob[1001 * 2048 + 23]), 45000u);

  ResolveStreamAttributes(set_, kDomainTitles);
  EXPECT_EQ(set_.video.mpegVersion, 2);
  EXPECT_EQ(set_.video.tvSystem, kTvPal);
  EXPECT_EQ(set_.video.resolution, 1);
  EXPECT_EQ(set_.video.aspect, kAspect16x9);
  // Both inputs carry the same audio channel, which gives one stream for the set and not one per
  // file.
  ASSERT_EQ(set_.audio.size(), 1u);
  EXPECT_EQ(set_.audio[0].attributes.format, kAudioAc3);
  EXPECT_EQ(set_.audio[0].attributes.samplingRate, 1);
}

TEST_F(VobWriterTest, SectorsBeforeTheFirstNavigationPackAreSkipped) {
  testps::StreamSpec spec = Spec(2, 0);
  spec.leadingSectors = 3;
  AddInput(spec);
  const std::string log = Write();
  size_t skips = 0;
  for (size_t at = log.find("WARN: Skipping sector, waiting for first VOBU..."); at != std::string::npos;
       at = log.find("WARN: Skipping sector", at + 1))
    ++skips;
  EXPECT_EQ(skips, 3u);
  const std::vector<uint8_t> vob = ReadFile(base_ + "_1.VOB");
  // Two VOBUs of 20 sectors; the three leading ones are not in the file and not in the numbering,
  // as the sector 0 below shows.
  ASSERT_EQ(vob.size(), 40u * 2048);
  EXPECT_TRUE(HasStartCode(&vob[14], kSystemHeader));
  EXPECT_EQ(set_.objects[0]->vobus[0].sector, 0);
}

TEST_F(VobWriterTest, ScrGoingBackwardsEndsTheRun) {
  std::vector<testps::Sector> sectors = testps::MakeProgramStream(Spec(2, 100000));
  // A navigation sector whose clock lies behind that of the stream, which starts at 100,000.
  sectors[10] = testps::NavigationSector(5);
  const std::string name = folder_ / "back.vob";
  testps::WriteSectors(name, sectors);
  set_.objects.push_back(std::make_unique<VideoObject>());
  set_.objects.back()->fileName = name;
  EXPECT_ANY_THROW(Write());
  // The call threw, so the text is in log_.
  EXPECT_NE(log_.find("ERR:  SCR moves backwards, remultiplex input."), std::string::npos);
}

TEST_F(VobWriterTest, TitleFilesSplitAtTheSplitSizeAndOldPartsGo) {
  std::ofstream(base_ + "_3.VOB") << "old";
  // Old parts are found whatever their case, and also beyond the last part written now.
  std::ofstream(folder_ / "VIDEO_TS/vts_01_9.vob") << "old";
  AddInput(Spec(150, 0));
  VobWriteOptions options;
  // No multiple of 20, so that a split falls inside a VOBU.
  options.splitSectors = 710;
  std::vector<int> percents;
  // Static, so that the lambda can use it without a capture and still be passed as a plain
  // function.
  static std::vector<int>* seen;
  seen = &percents;
  options.progress = [](int stage, int percent) { seen->push_back(stage * 1000 + percent); };
  Write(options);
  // 150 VOBUs are 3,000 sectors: four parts of 710 and a rest of 160.
  const int sizes[] = {710, 710, 710, 710, 160};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(fs::file_size(base_ + "_" + std::to_string(k) + ".VOB"), sizes[k - 1] * 2048u) << k;
  EXPECT_FALSE(fs::exists(base_ + "_6.VOB"));
  EXPECT_FALSE(fs::exists(folder_ / "VIDEO_TS/vts_01_9.vob"));
  const auto& vobus = set_.objects[0]->vobus;
  // VOBU 35 covers sectors 700 to 719 across the split at 710 and belongs to the part in which it
  // starts.
  EXPECT_EQ(vobus[35].fileNumber, 1);
  EXPECT_EQ(vobus[36].sector, 720);
  EXPECT_EQ(vobus[36].fileNumber, 2);
  // Counted from the start of the part: 720 - 710.
  EXPECT_EQ(vobus[36].fileSector, 10);
  EXPECT_EQ(vobus[149].fileNumber, 5);
  EXPECT_EQ(vobus[149].fileSector, 2980 - 4 * 710);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);  // the report before the read that finds the end
}

TEST_F(VobWriterTest, EndCodeAfterPaddingJoinsThePadding) {
  testps::StreamSpec spec = Spec(1, 0);
  spec.endSector = true;
  AddInput(spec);
  Write();
  const std::vector<uint8_t> vob = ReadFile(base_ + "_1.VOB");
  ASSERT_EQ(vob.size(), 21u * 2048);
  const uint8_t* last = &vob[20 * 2048];
  EXPECT_TRUE(HasStartCode(last + 14, kPaddingStream));
  // The length leaves out the 14 bytes of pack header and the 6 bytes up to its own end, so the
  // padding now reaches the end of the sector.
  EXPECT_EQ((last[18] << 8 | last[19]) + 20, 2048);
  // The end code would have left 01 B9 in these two bytes.
  EXPECT_EQ(last[2046], 0);
  EXPECT_EQ(last[2047], 0);
}

TEST_F(VobWriterTest, EmptyInputReportsFullProgress) {
  const std::string name = folder_ / "empty.vob";
  std::ofstream{name};
  set_.objects.push_back(std::make_unique<VideoObject>());
  set_.objects.back()->fileName = name;
  // Starts at -1 to show that the callback ran at all.
  static int last = -1;
  VobWriteOptions options;
  options.progress = [](int, int percent) { last = percent; };
  Write(options);
  EXPECT_EQ(last, 100);
  EXPECT_TRUE(set_.objects[0]->vobus.empty());
}

}  // namespace
