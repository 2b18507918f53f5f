/*
 * Both hooks go through one blocking helper, Call, which takes its target from a constant
 * BusService and turns a missing connection into an error reply, so callers need to look only at
 * the reply. The power guard makes its two requests independently of each other and returns one
 * object that holds whichever were granted. Destroying that object ends them.
 */
#include "platform/sys/desktop_bus.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/sys/power_guard.h"
#include "platform/sys/shutdown.h"

namespace {

// The limit is for one call. Setting the power guard makes two in a row, so it can hold its thread
// for up to 2 x 3000 ms.
constexpr int kCallTimeoutMs = 3000;
constexpr char kApplicationName[] = "Vantor Plyvex";

struct BusService {
  // A function rather than a connection, so that the bus is first asked for when a call is made
  // and not while static objects are being set up.
  QDBusConnection (*bus)();
  const char* service;
  const char* path;
  const char* interface;
};

const BusService kLogind{&QDBusConnection::systemBus, "org.freedesktop.login1",
                         "/org/freedesktop/login1", "org.freedesktop.login1.Manager"};
const BusService kScreenSaver{&QDBusConnection::sessionBus, "org.freedesktop.ScreenSaver",
                              "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"};

// A blocking call with a bounded wait; an error message when the bus is not
// there or the service does not answer.
QDBusMessage Call(const BusService& target, const char* method, const QVariantList& arguments) {
  QDBusConnection bus = target.bus();
  QDBusMessage call = QDBusMessage::createMethodCall(target.service, target.path, target.interface,
                                                     QString::fromLatin1(method));
  if (!bus.isConnected()) return call.createErrorReply(QDBusError::Disconnected, "no bus connection");
  call.setArguments(arguments);
  return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

bool Answered(const QDBusMessage& reply) {
  // An error reply can carry arguments too, so the type is tested as well; the second test lets
  // callers take front() of the list.
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

bool PowerOff(unsigned flags) {
  constexpr bool kInteractive = false;
  QDBusMessage reply = Call(kLogind, "PowerOff", {kInteractive});
  // PowerOff returns no value, so the reply's type alone decides; Answered would take the empty
  // argument list for a failure.
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  std::fprintf(stderr, "shutdown request (flags %u) refused: %s\n", flags,
               reply.errorMessage().toLocal8Bit().constData());
  return false;
}

// Both inhibitions end when this goes: the screen saver's by its cookie, the
// logind one when its descriptor closes.
class DesktopInhibition : public PowerInhibition {
 public:
  DesktopInhibition(std::optional<uint> cookie, QDBusUnixFileDescriptor sleep_lock)
      : cookie_(cookie), sleep_lock_(std::move(sleep_lock)) {}
  ~DesktopInhibition() override {
    if (cookie_) Call(kScreenSaver, "UnInhibit", {*cookie_});
  }

 private:
  // Empty when the screen saver gave none, so that a granted cookie of 0 is still given back.
  std::optional<uint> cookie_;
  QDBusUnixFileDescriptor sleep_lock_;
};

std::optional<uint> InhibitScreenSaver(const QString& reason) {
  QDBusMessage reply = Call(kScreenSaver, "Inhibit", {QString(kApplicationName), reason});
  if (!Answered(reply)) return std::nullopt;
  return reply.arguments().front().toUInt();
}

QDBusUnixFileDescriptor InhibitIdleSleep(const QString& reason) {
  QDBusMessage reply = Call(kLogind, "Inhibit", {QStringLiteral("idle:sleep"), QString(kApplicationName),
                                                 reason, QStringLiteral("block")});
  if (!Answered(reply)) return {};
  // A first argument of another type converts to an invalid descriptor, which the caller treats as
  // no lock.
  return qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
}

std::unique_ptr<PowerInhibition> InhibitPowerSaving(const std::string& reason) {
  QString why = QString::fromStdString(reason);
  std::optional<uint> cookie = InhibitScreenSaver(why);
  QDBusUnixFileDescriptor sleep_lock = InhibitIdleSleep(why);
  if (!cookie && !sleep_lock.isValid()) {
    std::fprintf(stderr, "power guard (%s) not set: no screen saver or logind on the bus\n",
                 reason.c_str());
    return nullptr;
  }
  return std::make_unique<DesktopInhibition>(cookie, std::move(sleep_lock));
}

}  // namespace

void InstallDesktopBusHooks() {
  SetShutdownHook(PowerOff);
  SetPowerGuardHook(InhibitPowerSaving);
}
