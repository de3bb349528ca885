#include "systemclocksetter.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <fstream>
#include <string>

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace timesync {
namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");

// One private connection per use, closed when the use ends: the program
// talks to the bus only when a clock is to be set or the state is asked for.
class BusConnection {
 public:
  explicit BusConnection(const QString& address)
      : name_(QStringLiteral("timesync-clock-%1").arg(counter_.fetchAndAddRelaxed(1))),
        connection_(QDBusConnection::connectToBus(address, name_)) {}
  ~BusConnection() { QDBusConnection::disconnectFromBus(name_); }
  QDBusConnection& get() { return connection_; }

 private:
  static inline QAtomicInteger<int> counter_{0};
  QString name_;
  QDBusConnection connection_;
};

TimedatedAnswer Classify(const QDBusError& error) {
  const QString name = error.name();
  if (name == u"org.freedesktop.timedate1.AutomaticTimeSyncEnabled")
    return TimedatedAnswer::kNtpOn;
  if (name == u"org.freedesktop.DBus.Error.AccessDenied" ||
      name == u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
      name.startsWith(u"org.freedesktop.PolicyKit1.Error"))
    return TimedatedAnswer::kDenied;
  if (name == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == u"org.freedesktop.DBus.Error.NameHasNoOwner" ||
      name == u"org.freedesktop.DBus.Error.UnknownObject" ||
      name == u"org.freedesktop.DBus.Error.UnknownInterface" ||
      name == u"org.freedesktop.DBus.Error.UnknownMethod")
    return TimedatedAnswer::kAbsent;
  if (name == u"org.freedesktop.DBus.Error.NoServer" ||
      name == u"org.freedesktop.DBus.Error.Disconnected" ||
      name == u"org.freedesktop.DBus.Error.FileNotFound")
    return TimedatedAnswer::kNoBus;
  return TimedatedAnswer::kOtherError;
}

}  // namespace

bool HoldsClockRight() {
#ifdef _WIN32
  return true;  // the direct setter enables its privilege itself
#else
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const bool held = (data[CAP_SYS_TIME / 32].effective & (1u << (CAP_SYS_TIME % 32))) != 0;
  if (!held) return false;
  std::ifstream map("/proc/self/uid_map");
  std::string inside, outside, count;
  map >> inside >> outside >> count;
  return inside == "0" && outside == "0" && count == "4294967295";
#endif
}

QString SystemBusAddress() {
  const QString set = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  return set.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket") : set;
}

QString TimedatedAnswerText(TimedatedAnswer answer) {
  switch (answer) {
    case TimedatedAnswer::kSet: return QStringLiteral("已通过系统时间服务设置时钟");
    case TimedatedAnswer::kNoBus: return QStringLiteral("无法连接系统总线，系统时间服务不可用");
    case TimedatedAnswer::kAbsent: return QStringLiteral("系统时间服务（timedated）不存在");
    case TimedatedAnswer::kNtpOn:
      return QStringLiteral("系统已开启自动时间同步，时间服务拒绝手动设置时钟");
    case TimedatedAnswer::kDenied: return QStringLiteral("未获得管理员授权（polkit拒绝）");
    case TimedatedAnswer::kOtherError: return QStringLiteral("系统时间服务报错");
  }
  return QString();
}

TimedatedAnswer TimedatedClockSetter::Call(const ClockStep& step, QString* detail) const {
  BusConnection bus(bus_address_);
  if (!bus.get().isConnected()) {
    if (detail) *detail = bus.get().lastError().message();
    return TimedatedAnswer::kNoBus;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SetTime"));
  // A relative step: the service adds it to the clock as it reads when the
  // call arrives, so the time spent on the way (the password prompt
  // included) does not add to the error, as an absolute target would.
  call << static_cast<qlonglong>(step.step_us) << true << step.interactive;
  // Lets the desktop's agent ask for an administrator's password, but only
  // when the operator asked for this sync: an auto-sync tick on a PC with
  // nobody at it must not wait on a password prompt.
  call.setInteractiveAuthorizationAllowed(step.interactive);
  const QDBusMessage reply = bus.get().call(call, QDBus::Block, call_timeout_ms_);
  if (reply.type() == QDBusMessage::ReplyMessage) return TimedatedAnswer::kSet;
  const QDBusError error(reply);
  if (detail) *detail = error.name() + QStringLiteral(": ") + error.message();
  return Classify(error);
}

namespace {
// Sets through the service; a refusal is logged after `why_here`, which says
// why the service was asked at all.
bool SetThroughService(const TimedatedClockSetter& setter, const ClockStep& step,
                       const QString& why_here) {
  QString detail;
  const TimedatedAnswer answer = setter.Call(step, &detail);
  if (answer == TimedatedAnswer::kSet) return true;
  // An auto-sync tick does not ask for a password: say so, since the same
  // sync started by hand may then succeed.
  const QString unattended = !step.interactive && answer == TimedatedAnswer::kDenied
                                 ? QStringLiteral("；自动校时不询问密码")
                                 : QString();
  qCWarning(lcClock).noquote()
      << QStringLiteral("时钟未设置：") + why_here + TimedatedAnswerText(answer) +
             QStringLiteral("（") + detail + QStringLiteral("）") + unattended;
  return false;
}
}  // namespace

bool TimedatedClockSetter::SetClock(const ClockStep& step) {
  return SetThroughService(*this, step, QString());
}

TimedatedState QueryTimedated(const QString& bus_address, int timeout_ms) {
  TimedatedState state;
  BusConnection bus(bus_address);
  if (!bus.get().isConnected()) {
    state.reach = TimedatedAnswer::kNoBus;
    state.detail = bus.get().lastError().message();
    return state;
  }
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kService << QStringLiteral("NTP");
  const QDBusMessage reply = bus.get().call(get, QDBus::Block, timeout_ms);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    const QDBusError error(reply);
    state.reach = Classify(error);
    state.detail = error.name() + QStringLiteral(": ") + error.message();
    return state;
  }
  state.reach = TimedatedAnswer::kSet;
  if (!reply.arguments().isEmpty())
    state.ntp = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
  return state;
}

bool SystemClockSetter::SetClock(const ClockStep& step) {
  if (HoldsClockRight()) return DirectClockSetter().SetClock(step);
  return SetThroughService(TimedatedClockSetter(), step,
                           QStringLiteral("本程序没有设置时钟的权限（CAP_SYS_TIME），且"));
}

}  // namespace timesync
