/*
 * Tests the logger's verbosity threshold, line prefixes, length limit, buffering and fatal errors.
 * Messages are read back by capturing stderr, while a recording sink collects what is sent to the
 * debugger. The threshold, the MUX_VERBOSITY variable and the sink belong to the whole process, so
 * tests that depend on them reset the threshold first and remove their settings at the end.
 */
#include "platform/sys/logging.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/debug_output.h"
#include "platform/sys/fatal_error.h"

namespace {

// The sink is a plain function without state of its own, so its record is global, and tests clear
// it before they count entries.
std::vector<std::string> g_debugger;
void RecordDebugger(std::string_view text) { g_debugger.emplace_back(text); }

std::string LogAt(int level, const std::string& text) {
  ::testing::internal::CaptureStderr();
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  LogMessage(level, "%s", text.c_str());
  return ::testing::internal::GetCapturedStderr();
}

// Warnings and errors appear at every setting, so only the two lower levels need a column.
struct VerbosityCase {
  const char* environment;  // nullptr: unset
  bool debugShown;
  bool infoShown;
};

// Each case runs with a fresh threshold, as at process start.
TEST(Logger, VerbosityFromTheEnvironmentAndLineFormats) {
  // An unset variable shows everything, while "abc" acts like "0" and hides both lower levels.
  const VerbosityCase cases[] = {
      {nullptr, true, true}, {"0", false, false}, {"2", true, true},
      {"3", true, true},     {"abc", false, false}, {"1", false, true},
  };
  SetDebugOutputSink(RecordDebugger);
  for (const VerbosityCase& c : cases) {
    SCOPED_TRACE(c.environment ? c.environment : "unset");
    // Without this the threshold from the previous case would stay in force and the new
    // environment value would not be read.
    SetLogVerbosity(3);  // threshold 0: none set
    if (c.environment) setenv("MUX_VERBOSITY", c.environment, 1); else unsetenv("MUX_VERBOSITY");
    g_debugger.clear();
    EXPECT_EQ(LogAt(LOG_DEBUG, "d"), c.debugShown ? "--DEBUG: [???] d\n" : "");
    EXPECT_EQ(LogAt(LOG_INFO, "i"), c.infoShown ? "   INFO: [???] i\n" : "");
    EXPECT_EQ(LogAt(LOG_WARN, "w"), "++ WARN: [???] w\n");
    EXPECT_EQ(LogAt(LOG_ERROR, "e"), "**ERROR: [???] e\n");
    // The debugger gets warnings and errors only, without prefix or line end, even in cases where
    // stderr shows the lower levels too.
    EXPECT_EQ(g_debugger, (std::vector<std::string>{"w", "e"}));
  }
  unsetenv("MUX_VERBOSITY");
  SetDebugOutputSink(nullptr);
}

void LogBuffered(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageBufferedV(level, format, args);
  va_end(args);
}

// Buffered lines look like any other and come out, in order, before the next
// message; a long one is cut where an unbuffered one is.
TEST(Logger, BufferedLinesKeepTheirFormAndOrder) {
  SetLogVerbosity(3);
  SetDebugOutputSink(RecordDebugger);
  g_debugger.clear();
  const std::string longText(3000, 'x');
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3000; ++i) LogBuffered(LOG_WARN, "\n cursect=%d, sectnum=%d\n", i, 3000);
  LogBuffered(LOG_WARN, "%s", longText.c_str());
  LogMessage(LOG_WARN, "after");
  const std::string out = ::testing::internal::GetCapturedStderr();
  std::string expected;
  // Each message ends with its own line end and the logger adds another, hence the two at the end.
  for (int i = 0; i < 3000; ++i) expected += "++ WARN: [???] \n cursect=" + std::to_string(i) + ", sectnum=3000\n\n";
  expected += "++ WARN: [???] " + longText.substr(0, kLogMessageLimit) + "\n++ WARN: [???] after\n";
  EXPECT_EQ(out, expected);
  // 3000 short lines, the long one and "after" make 3002, which puts the long one at index 3000.
  ASSERT_EQ(g_debugger.size(), 3002u);
  EXPECT_EQ(g_debugger[3000], longText.substr(0, kLogMessageLimit));
  SetDebugOutputSink(nullptr);
  ::testing::internal::CaptureStderr();
  LogBuffered(LOG_WARN, "last");
  // With no further message to push the buffered line out, the flush must come before the capture
  // ends.
  FlushLog();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "++ WARN: [???] last\n");
}

TEST(Logger, UnusableEnvironmentValueIsReadAgainForTheNextMessage) {
  SetLogVerbosity(3);
  setenv("MUX_VERBOSITY", "3", 1);
  // Verbosity 3 gives threshold 0, which also stands for "none set", so the next message looks at
  // the environment again and finds "0".
  EXPECT_NE(LogAt(LOG_DEBUG, "x"), "");
  setenv("MUX_VERBOSITY", "0", 1);
  EXPECT_EQ(LogAt(LOG_DEBUG, "x"), "");
  unsetenv("MUX_VERBOSITY");
  SetLogVerbosity(3);
}

TEST(Logger, SetVerbosityWinsOverTheEnvironment) {
  setenv("MUX_VERBOSITY", "2", 1);
  EXPECT_EQ(SetLogVerbosity(1), 0);
  EXPECT_EQ(LogAt(LOG_DEBUG, "x"), "");
  EXPECT_EQ(LogAt(LOG_INFO, "y"), "   INFO: [???] y\n");
  // The return value is the previous threshold, which is 3 minus the verbosity: setting 1 stored
  // 2.
  EXPECT_EQ(SetLogVerbosity(3), 2);
  unsetenv("MUX_VERBOSITY");
}

TEST(Logger, LongMessagesAreCutAt1023Characters) {
  SetLogVerbosity(3);
  std::string text(2000, 'x');
  // Index 1022 is the 1023rd character, the last one kept. A cut one character earlier would lose
  // the "y", and one later would add an "x".
  text[1022] = 'y';
  EXPECT_EQ(LogAt(LOG_WARN, text), "++ WARN: [???] " + std::string(1022, 'x') + "y\n");
}

TEST(Logger, ErrorAndExitLogsThenEndsTheStage) {
  ::testing::internal::CaptureStderr();
  try {
    LogErrorAndExit("bad input %d", 7);
    // Reached only if the call returns; it is expected to throw, which leaves the process running
    // for the checks below.
    ADD_FAILURE() << "returned";
  } catch (const FatalStageError& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_STREQ(e.what(), "bad input 7");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "**ERROR: [???] bad input 7\n");
}

}  // namespace
