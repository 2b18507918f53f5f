/*
 * Takes a source through media facts, transcoding, multiplexing and authoring, for tests that
 * judge the finished disc. DescribeSource has to come first, since it fixes the times and the
 * output paths the later steps use; each step then reads the files the one before it wrote. A
 * failed assertion ends just the helper it stands in, so a caller goes on to the next step unless
 * it checks for the failure itself.
 */
#include "tests/authoring/disc_road.h"

#include <gtest/gtest.h>

#include "M2V/media_info.h"
#include "M2V/progress.h"
#include "M2V/transcode_command.h"
#include "authoring/dvd_author.h"
#include "mux/multiplexer.h"

namespace fs = std::filesystem;

namespace {

void IgnoreProgress(ProgressInfo*, void*) {}
void IgnoreAuthorProgress(int, int) {}

}  // namespace

// EXPECT is used because gtest's fatal assertions need a function returning void. The suffixes are
// appended to base, not exchanged for an extension it may have.
RoadJob DescribeSource(const fs::path& source, const fs::path& base) {
  MediaInfoRecord info{};
  EXPECT_TRUE(GetMediaInfo(source.c_str(), &info)) << source;
  RoadJob job;
  job.source = source;
  job.start = info.startTime;
  job.duration = info.duration;
  job.m2v = base.string() + ".m2v";
  job.ac3 = base.string() + ".ac3";
  job.vob = base.string() + ".vob";
  return job;
}

// The order of the calls is part of what is reproduced: the time range is given once before the
// source and again before the first output, and the audio settings stand between the two outputs.
void TranscodeAsTheRunDoes(const RoadJob& job, bool pal, bool wide) {
  CTranscodeCommand command;
  const int range = 1;
  const double end = job.start + job.duration;
  command.ResetArguments();
  command.SetStartTimeAndEndTime(job.start, end, &range);
  command.SetSourceFile(job.source.c_str());
  command.SetFixAspect(false);
  command.SetFrameSize(720, pal ? 576 : 480);
  command.SetFrameRate(pal ? 25 : 29.97);
  command.SetGopSize(pal ? 15 : 18);
  command.SetVideoBitRate(3000);
  command.SetAspectRatio(wide ? 169 : 43);
  command.SetStartTimeAndEndTime(job.start, end, &range);
  command.AddOutputFile(job.m2v.c_str());
  command.SetAudioSampleRate(48000);
  command.SetAudioBitRate(224);
  command.AddOutputFile(job.ac3.c_str());
  // Set before Execute; the fraction is cut off, so 4 s of NTSC give 119 frames from 119.88.
  TranscodeTotalFrames = static_cast<int>(job.duration * (pal ? 25 : 29.97));
  ::testing::internal::CaptureStderr();
  const int status = command.Execute(IgnoreProgress);
  // The capture ends before the assertion, which may return early and needs the log for its
  // message.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << log;
}

void MultiplexAsTheRunDoes(const RoadJob& job) {
  ASSERT_EQ(MultiplexFiles(job.m2v.c_str(), job.ac3.c_str(), nullptr, job.vob.c_str()), 0) << job.vob;
}

// Titles count from 1, so the title at index i jumps to i + 2. With three jobs the first goes to
// 2, the second to 3, and the last has no jump.
void AuthorTitles(const std::vector<RoadJob>& jobs, const std::string& dvd) {
  CDVDVideoAuthor author;
  author.SetOutputFolder(dvd.c_str());
  author.AddTitleSet();
  for (size_t i = 0; i < jobs.size(); ++i) {
    const bool last = i + 1 == jobs.size();
    author.AddTitle(jobs[i].vob.c_str(), 300, static_cast<int>(jobs[i].duration), last ? PostNone : PostJumpToTitle,
                    last ? 0 : static_cast<int>(i + 2));
  }
  author.AddTitleSetMenus();
  SetAuthorProgressCallback(IgnoreAuthorProgress);
  ::testing::internal::CaptureStderr();
  const int status = author.WriteDVDVideo();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}
