// Runs under dbus-run-session with the system bus pointed at the private
// session bus, so that no screen saver and no logind answer, and a shutdown
// request can never reach the real logind.
#include "platform/sys/desktop_bus.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/sys/power_guard.h"
#include "platform/sys/shutdown.h"

namespace {

bool OnPrivateBusOnly() {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return session && system && std::string(session) == system;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(DesktopBus, WithoutAScreenSaverTheGuardLogsOneLineAndTheProgramGoesOn) {
  ASSERT_TRUE(OnPrivateBusOnly()) << "run under dbus-run-session with the system bus set to it";
  int argc = 1;
  char name[] = "desktop_bus_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  InstallDesktopBusHooks();

  testing::internal::CaptureStderr();
  {
    PowerGuard guard("test run");
    EXPECT_FALSE(guard.IsActive());
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(log), 1) << log;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN));
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(log), 1) << log;
}
