// The run control's road for sources already on disc: the media facts, the
// transcoder's options in the run control's order, `mux -f 8` and the
// authoring of one title set, as the application drives them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RoadJob {
  std::filesystem::path source, m2v, ac3, vob;
  double start = 0, duration = 0;  // from the media facts
};

// The job of a source, its outputs beside `base` (".m2v", ".ac3", ".vob").
RoadJob DescribeSource(const std::filesystem::path& source, const std::filesystem::path& base);
// Each step reports its failure through gtest.
void TranscodeAsTheRunDoes(const RoadJob& job, bool pal, bool wide);
void MultiplexAsTheRunDoes(const RoadJob& job);
void AuthorTitles(const std::vector<RoadJob>& jobs, const std::string& dvd);
