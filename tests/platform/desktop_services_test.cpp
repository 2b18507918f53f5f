/*
 * Checks four small system services: file system names, string resources, the shutdown request and
 * the power guard. The last two work through hooks that outlive a single call, so a test that sets
 * one puts the previous one back. The cases without a hook depend on that: they expect a refusal
 * and a single line on stderr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/sys/file_system_name.h"
#include "platform/sys/power_guard.h"
#include "platform/sys/shutdown.h"
#include "platform/sys/string_resources.h"

TEST(FileSystemName, NamesTheFileSystemOfAFolder) {
  EXPECT_EQ(GetFileSystemName("/proc"), "0x9FA0");  // not in the table: its magic number
  std::optional<std::string> dev = GetFileSystemName("/dev/shm");
  ASSERT_TRUE(dev.has_value());
  EXPECT_EQ(*dev, "tmpfs");
  // A missing path gives no value at all, unlike an unknown file system, which gives its number as
  // text.
  EXPECT_FALSE(GetFileSystemName("/no/such/folder").has_value());
}

TEST(StringResources, HoldsTheTwoTexts) {
  EXPECT_EQ(LoadStringResource(IDS_ABOUTBOX), "&Vantor Plyvex...");
  EXPECT_EQ(LoadStringResource(IDP_SOCKETS_INIT_FAILED), "Windows sockets initialization failed.");
  EXPECT_EQ(LoadStringResource(102), "");
}

TEST(ShutdownHook, TheRequestGoesToTheHookAndNowhereElse) {
  std::vector<unsigned> requests;
  ShutdownHook previous = SetShutdownHook([&](unsigned flags) {
    requests.push_back(flags);
    return true;
  });
  EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN));
  // The flags reach the hook unchanged and just once, and its true becomes the result.
  EXPECT_EQ(requests, std::vector<unsigned>{EWX_SHUTDOWN});
  SetShutdownHook(previous);
}

TEST(ShutdownHook, WithoutAHookTheRequestLogsOneLine) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(PowerGuard, TheHookHoldsTheInhibitionForTheGuardsLifetime) {
  std::vector<std::string> events;
  // The inhibition lasts as long as this object, so its destructor marks the end.
  struct Recorded : PowerInhibition {
    explicit Recorded(std::vector<std::string>& e) : events(e) {}
    ~Recorded() override { events.push_back("end"); }
    std::vector<std::string>& events;
  };
  PowerGuardHook previous = SetPowerGuardHook([&](const std::string& reason) {
    events.push_back("begin " + reason);
    return std::make_unique<Recorded>(events);
  });
  {
    PowerGuard guard("main window");
    EXPECT_TRUE(guard.IsActive());
    EXPECT_EQ(events, std::vector<std::string>{"begin main window"});
  }
  EXPECT_EQ(events, (std::vector<std::string>{"begin main window", "end"}));
  SetPowerGuardHook(previous);

  testing::internal::CaptureStderr();
  // The previous hook is back, so this guard holds nothing and stays inactive.
  PowerGuard unguarded("main window");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(unguarded.IsActive());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}
