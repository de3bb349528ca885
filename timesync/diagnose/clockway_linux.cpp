/*
 * Prints the Linux lines of `--diagnose` and returns the way found. The clock right is checked
 * first, then timedated on the system bus, and the way is picked from both answers. After that the
 * report shows timedated's state and the time keepers found running under the `proc` directory.
 * `found.time_service` stays at its defaults, because on Linux there is no W32Time to describe.
 */
#include <QDir>
#include <QFile>
#include <QStringList>

#include "clockway.h"
#include "systemclocksetter.h"

namespace timesync {
namespace {

// Programs that keep the clock themselves; a process's name is cut to 15
// characters by the kernel.
const char* const kTimeKeepers[][2] = {
    {"chronyd", "chronyd"},
    {"ntpd", "ntpd"},
    {"systemd-timesyn", "systemd-timesyncd"},
};

// Reads each directory's `comm` under `proc`. Entries that are not processes, or that vanish
// before they are opened, fail to open and are skipped. A short name that matches adds the full
// name once, so three ntpd processes give a single "ntpd".
QStringList RunningTimeKeepers(const QString& proc) {
  QStringList found;
  const QStringList pids = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& pid : pids) {
    QFile comm(proc + u'/' + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll().trimmed();
    for (const auto& keeper : kTimeKeepers)
      if (name == keeper[0] && !found.contains(QLatin1String(keeper[1])))
        found << QLatin1String(keeper[1]);
  }
  return found;
}

}  // namespace

ClockWayFound ReportClockWay(const DiagnoseOptions& o, QTextStream& out) {
  // When the option is empty, the real system bus is used; a caller can pass another address
  // instead.
  const QString bus = o.bus_address.isEmpty() ? SystemBusAddress() : o.bus_address;

  // The way to set the clock.
  const bool direct = HoldsClockRight();
  // The service is asked even when the right is held directly, because its state is still reported
  // below.
  const TimedatedState service = QueryTimedated(bus);
  ClockWayFound found;
  out << QStringLiteral("设置时钟的途径：");
  if (direct) {
    found.way = ClockWay::kDirect;
    out << QStringLiteral("本程序有设置时钟的权限（CAP_SYS_TIME），直接设置\n");
  } else if (service.reach == TimedatedAnswer::kSet && service.ntp != std::optional<bool>(true)) {
    found.way = ClockWay::kService;
    out << QStringLiteral("通过系统时间服务（timedated），需管理员授权（polkit）\n");
  } else {
    out << QStringLiteral("无\n");
    // In this branch, a reachable service means automatic sync was on. For example, reach kSet
    // with ntp true gives kAutomaticSyncOn, and an unreachable service gives kNoWay.
    const bool ntp_on = service.reach == TimedatedAnswer::kSet;
    found.way = ntp_on ? ClockWay::kAutomaticSyncOn : ClockWay::kNoWay;
    found.blocked = QStringLiteral("本程序没有设置时钟的权限（CAP_SYS_TIME），且") +
                    (ntp_on ? TimedatedAnswerText(TimedatedAnswer::kNtpOn)
                            : TimedatedAnswerText(service.reach));
  }

  // Who else keeps the clock.
  out << QStringLiteral("系统时间服务（timedated）：");
  if (service.reach == TimedatedAnswer::kSet) {
    out << QStringLiteral("可用，自动时间同步") +
               (!service.ntp ? QStringLiteral("状态未知") : *service.ntp ? QStringLiteral("已开启")
                                                                        : QStringLiteral("未开启"))
        << u'\n';
  } else {
    out << TimedatedAnswerText(service.reach) << QStringLiteral("（") << service.detail
        << QStringLiteral("）\n");
  }
  const QStringList keepers = RunningTimeKeepers(o.proc);
  out << QStringLiteral("正在运行的时间同步程序：")
      << (keepers.isEmpty() ? QStringLiteral("无") : keepers.join(QStringLiteral("、"))) << u'\n';

  return found;
}

}  // namespace timesync
