// What the transcoder's tests share: a scratch folder per test, a run of
// TranscodeMain over an argument list with its standard error, and the
// argument list of the application's PAL 16:9 keep-aspect run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class TranscoderFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path folder_;
};

// Runs TranscodeMain with the arguments (the empty program name first).
int RunTranscodeMain(std::vector<std::string> args, std::string* printed);

// The run control's arguments for one source; `range` ("-t", "-ss" and their
// values) stands before the input and again before the video output.
std::vector<std::string> ApplicationArguments(const std::filesystem::path& source,
                                              const std::vector<std::string>& range,
                                              const std::filesystem::path& m2v, const std::filesystem::path& ac3);
