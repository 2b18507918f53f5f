/*
 * Gives each test its own scratch folder, made before the test body and removed after it, and
 * turns argument lists into calls of TranscodeMain whose error output is handed back.
 */
#include "tests/M2V/transcoder_runs.h"

#include <unistd.h>

#include "M2V/transcoder.h"

namespace fs = std::filesystem;

void TranscoderFolderTest::SetUp() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id and test name keep tests running in parallel out of each other's folders.
  folder_ = fs::temp_directory_path() /
            ("m2v-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + test->name());
  fs::create_directories(folder_);
}

void TranscoderFolderTest::TearDown() { fs::remove_all(folder_); }

int RunTranscodeMain(std::vector<std::string> args, std::string* printed) {
  args.insert(args.begin(), "");
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so nothing may be added to that vector after this
  // loop.
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  const int status = TranscodeMain(static_cast<int>(argv.size()), argv.data());
  *printed = testing::internal::GetCapturedStderr();
  return status;
}

std::vector<std::string> ApplicationArguments(const fs::path& source, const std::vector<std::string>& range,
                                              const fs::path& m2v, const fs::path& ac3) {
  std::vector<std::string> args = range;
  args.insert(args.end(), {"-i", source.string(), "-fixaspect", "-s", "720X576", "-r", "25", "-g", "15", "-b", "3000",
                           "-aspect", "16:9"});
  args.insert(args.end(), range.begin(), range.end());
  args.insert(args.end(), {m2v.string(), "-ar", "48000", "-ab", "224", ac3.string()});
  return args;
}
