// What a stage writes to standard error is kept for its caller and still
// reaches the real standard error.
#include "platform/sys/stderr_lines.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

TEST(StderrLines, TheLastLineWithTheMarkIsKeptAndEverythingPassesOn) {
  testing::internal::CaptureStderr();
  {
    StderrLines lines;
    std::fprintf(stderr, "A>first complaint\nplain line\n");
    std::thread([] { std::fputs("A>from another thread: No space left on device\n", stderr); }).join();
    std::fputs("ERR:  unfinished", stderr);
    EXPECT_EQ(lines.LastAfter("A>"), "from another thread: No space left on device");
    EXPECT_EQ(lines.LastAfter("ERR:"), "  unfinished");
    EXPECT_EQ(lines.LastAfter("**ERROR: "), "");
    std::fputs("after the stop\n", stderr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "A>first complaint\nplain line\nA>from another thread: No space left on device\nERR:  unfinished"
            "after the stop\n");
}

// A child that was started during the stage and outlives it keeps the pipe
// open; the stop does not wait for it.
TEST(StderrLines, AChildHoldingStandardErrorDoesNotHoldTheStop) {
  const pid_t child = [] {
    StderrLines lines;
    const pid_t pid = fork();
    if (pid == 0) {
      sleep(5);
      _exit(0);
    }
    const auto begin = std::chrono::steady_clock::now();
    lines.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    return pid;
  }();
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
