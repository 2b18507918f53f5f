// The argument vector the application builds, and the source script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "M2V/transcode_command.h"
#include "platform/sys/debug_output.h"
#include "platform/sys/message_box.h"
#include "platform/sys/scratch_folder.h"
#include "tests/support/test_locale.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Checks the list that CTranscodeCommand's setters build, entry by entry and in call order,
// together with the debug lines and message boxes they cause. The fixture supplies a source file
// and swaps the process-wide message box hook and debug sink for collectors, then puts the
// previous ones back. The debug lines gather in a global because the sink is a free function that
// cannot reach the fixture.
std::vector<std::string> g_debugLines;
void CollectDebugLine(std::string_view text) { g_debugLines.emplace_back(text); }

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("m2v-command-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    source_ = folder_ / "clip.wmv";
    std::ofstream(source_) << "not really media";
    // Answers each box at once with IDOK and keeps its text, so no test waits for a user.
    previousHook_ = SetMessageBoxHook([this](const MessageBoxRequest& r) {
      boxes_.push_back(r.text);
      return IDOK;
    });
    previousSink_ = SetDebugOutputSink(CollectDebugLine);
    // The global outlives each fixture, so lines from an earlier test must go.
    g_debugLines.clear();
  }
  void TearDown() override {
    // The hook captures this fixture, so it must not stay installed after the fixture is
    // destroyed.
    SetMessageBoxHook(previousHook_);
    SetDebugOutputSink(previousSink_);
    fs::remove_all(folder_);
  }

  fs::path folder_, source_;
  std::vector<std::string> boxes_;
  MessageBoxHook previousHook_;
  DebugOutputSink previousSink_ = nullptr;
};

// The range is set twice because an option applies to the file named after it: the first pair
// precedes the input, the second the picture output. The "-t" value is a length, not the end time:
// 70.5 - 10.0 = 60.50.
TEST_F(CommandTest, PalWideKeepAspectJobWithTimeRangeBuildsTheRunControlVector) {
  CTranscodeCommand command;
  const int range = 1;
  command.ResetArguments();
  command.SetStartTimeAndEndTime(10.0, 70.5, &range);
  command.SetSourceFile(source_.c_str());
  command.SetFixAspect(true);
  command.SetFrameSize(720, 576);
  command.SetFrameRate(25);
  command.SetGopSize(15);
  command.SetVideoBitRate(3000);
  command.SetAspectRatio(169);
  command.SetStartTimeAndEndTime(10.0, 70.5, &range);
  command.AddOutputFile("/work/clip.m2v");
  command.SetAudioSampleRate(48000);
  command.SetAudioBitRate(224);
  command.AddOutputFile("/work/clip.ac3");

  const std::vector<std::string> expected = {
      "", "-t", "60.50", "-ss", "10.00", "-i", source_.string(), "-fixaspect", "-s", "720X576", "-r", "25.000000",
      "-g", "15", "-b", "3000", "-aspect", "16:9", "-t", "60.50", "-ss", "10.00", "/work/clip.m2v", "-ar", "48000",
      "-ab", "224", "/work/clip.ac3"};
  EXPECT_THAT(command.Arguments().Texts(), ElementsAreArray(expected));
  // The count includes the empty first entry, which stands in argv's program-name place;
  // "-fixaspect" adds one entry, as it takes no value.
  EXPECT_EQ(command.Arguments().ArgumentCount(), 28);
  // Each call logs the start and end as given, not the computed length.
  EXPECT_THAT(g_debugLines, ElementsAre("SetStartTimeAndEndTime start_time=10.00, end_time=70.50",
                                        "SetStartTimeAndEndTime start_time=10.00, end_time=70.50"));
  EXPECT_TRUE(boxes_.empty());
}

// A comma locale would make printf-style formatting write "7,07", which a parser expecting a dot
// would misread. The length here is 8.57 - 1.5 = 7.07.
TEST_F(CommandTest, NumbersAreWrittenWithADotUnderCommaLocales) {
  for (const char* name : testlocale::kCommaLocales) {
    testlocale::NumericLocale locale(name);
    if (!locale.Available()) GTEST_SKIP() << locale.Why();
    CTranscodeCommand command;
    const int range = 1;
    command.SetStartTimeAndEndTime(1.5, 8.57, &range);
    command.SetFrameRate(29.97);
    EXPECT_THAT(command.Arguments().Texts(), ElementsAre("", "-t", "7.07", "-ss", "1.50", "-r", "29.970000")) << name;
  }
}

TEST_F(CommandTest, SettersThatAddNothing) {
  CTranscodeCommand command;
  // A null range pointer means no range: neither arguments nor a debug line result.
  command.SetStartTimeAndEndTime(1, 2, nullptr);
  command.SetAspectRatio(2);
  command.SetFixAspect(false);
  command.AddOutputFile(nullptr);
  command.SetSourceFile(nullptr);
  // The one entry left is the empty first one.
  EXPECT_EQ(command.Arguments().ArgumentCount(), 1);
  EXPECT_TRUE(g_debugLines.empty());
  command.SetAspectRatio(43);
  EXPECT_THAT(command.Arguments().Texts(), ElementsAre("", "-aspect", "4:3"));
}

TEST_F(CommandTest, SourceScriptHoldsThePathInThePrivateScratchFolder) {
  CTranscodeCommand command;
  command.SetSourceFile(source_.c_str());
  const fs::path scratch = GetScratchFolder();
  std::vector<fs::path> scripts;
  // The folder may hold several scripts, so all with the prefix are gathered and one match is
  // enough.
  for (const auto& entry : fs::directory_iterator(scratch))
    if (entry.path().filename().string().rfind("SourceScript-", 0) == 0) scripts.push_back(entry.path());
  ASSERT_FALSE(scripts.empty());
  bool found = false;
  for (const fs::path& script : scripts) {
    std::ifstream in(script, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole content is compared, so even a trailing newline after the path would count as a
    // mismatch.
    found |= text == source_.string();
  }
  EXPECT_TRUE(found) << "no script holds exactly the source path";
}

TEST_F(CommandTest, MissingSourceAndFolderSourceShowTheirMessageAndAddNothing) {
  CTranscodeCommand command;
  const fs::path missing = folder_ / "missing.wmv";
  command.SetSourceFile(missing.c_str());
  command.SetSourceFile(folder_.c_str());
  EXPECT_EQ(command.Arguments().ArgumentCount(), 1);
  EXPECT_THAT(boxes_, ElementsAre(missing.string() + " is not existing", folder_.string() + " is directory file"));
}

// 150 pairs and the empty first entry make 301, so the last text is at index 300 and index 301
// holds the null that ends an argv-style array. Clearing brings back the empty entry alone.
TEST_F(CommandTest, LongTextsAndManyEntriesAreKeptWhole) {
  CArgumentList list;
  const std::string longName(600, 'x');
  for (int i = 0; i < 150; ++i) list.AddArg("-title", longName);
  EXPECT_EQ(list.ArgumentCount(), 301);
  EXPECT_EQ(list.Texts().back(), longName);
  char** entries = list.Entries();
  EXPECT_STREQ(entries[0], "");
  EXPECT_EQ(std::string(entries[300]), longName);
  EXPECT_EQ(entries[301], nullptr);
  list.ClearArguments();
  EXPECT_EQ(list.ArgumentCount(), 1);
}

// No source is set and the width is odd; the test needs only some failure, to show that the list
// is reset even then.
TEST_F(CommandTest, ExecuteClearsTheListWhateverTheEngineDid) {
  CTranscodeCommand command;
  command.SetFrameSize(721, 576);
  command.AddOutputFile((folder_ / "x.m2v").c_str());
  testing::internal::CaptureStderr();
  EXPECT_NE(command.Execute(nullptr), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(command.Arguments().ArgumentCount(), 1);
}

}  // namespace
