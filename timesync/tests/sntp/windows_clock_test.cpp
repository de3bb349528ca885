// Setting the clock and the diagnosis on Windows, run under Wine inside the
// private namespace. Wine grants the system-time privilege and then refuses
// a move of half a second or more by itself; should a Wine ever pass a set
// on to the host, the kernel refuses it in a user namespace of its own. So
// these run only there; on Windows itself they skip.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <vector>

#include "clocksetter.h"
#include "diagnose.h"
#include "private_netns.h"
#include "sntpclient.h"
#include "systemclocksetter.h"

namespace timesync {
namespace {

#define REQUIRE_OWN_USER_NAMESPACE()                                                    \
  do {                                                                                  \
    if (!::testsupport::InOwnUserNamespace())                                           \
      GTEST_SKIP() << "not under Wine in a user namespace of its own: the clock could " \
                      "be set for real";                                                \
  } while (0)

// Collects what is logged on "timesync.clock" while it lives.
class ClockLog {
 public:
  ClockLog() {
    lines_ = &lines;
    previous_ = qInstallMessageHandler(&Collect);
  }
  ~ClockLog() {
    qInstallMessageHandler(previous_);
    lines_ = nullptr;
  }
  QStringList lines;

 private:
  static void Collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (lines_ && QByteArray(context.category) == "timesync.clock") *lines_ << text;
  }
  static inline QStringList* lines_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

// The direct setter reads the precise clock and hands SetSystemTime the
// nearest whole millisecond, either way: with fakes of both, no clock is
// touched, so this runs anywhere.
TEST(WindowsClockTest, DirectSetterRoundsThePreciseReadingToTheNearestMillisecond) {
  constexpr std::int64_t kBase = 134'418'638'456'780'000;  // 2026-12-16 03:04:05.678 UTC
  struct Row {
    const char* name;
    std::int64_t now_ticks, step_us, set_ticks;
  };
  const Row rows[] = {
      {".6784999 and no step: down to .678", kBase + 4'999, 0, kBase},
      {".6785 and no step: up to .679", kBase + 5'000, 0, kBase + 10'000},
      {".678 and +1.6 ms: up to .680", kBase, 1'600, kBase + 20'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::int64_t> set;
    DirectClockSetter setter({.now_ticks = [&] { return row.now_ticks; },
                              .set = [&](std::int64_t ticks, unsigned long*) {
                                set.push_back(ticks);
                                return true;
                              }});
    ClockStep step;
    step.step_us = row.step_us;
    EXPECT_TRUE(setter.SetClock(step));
    EXPECT_EQ(set, std::vector<std::int64_t>{row.set_ticks});
  }
}

// The system's clock as the setter reads it moves in steps far below the
// 15.6 ms tick of GetSystemTimeAsFileTime.
TEST(WindowsClockTest, TheSettersClockReadsBelowTheMillisecond) {
  const WindowsClock clock = SystemWindowsClock();
  const std::int64_t first = clock.now_ticks();
  std::int64_t next = first;
  for (int i = 0; i < 10'000'000 && next == first; ++i) next = clock.now_ticks();
  EXPECT_GT(next, first);
  EXPECT_LT(next - first, 10'000) << "ticks of 100 ns";
}

TEST(WindowsClockTest, RefusedSetIsFalseWithItsReasonOnTheClockCategory) {
  REQUIRE_OWN_USER_NAMESPACE();
  ClockStep step;
  step.step_us = 3'600'000'000;  // an hour: Wine passes a move under half a second as done
  for (const bool through_program_setter : {false, true}) {
    ClockLog log;
    DirectClockSetter direct;
    SystemClockSetter program;
    ClockSetter& setter = through_program_setter ? static_cast<ClockSetter&>(program) : direct;
    EXPECT_FALSE(setter.SetClock(step));
    ASSERT_EQ(log.lines.size(), 1) << log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("时钟未设置："))) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("系统拒绝设置时钟")))
        << log.lines[0].toStdString();
  }
}

TEST(WindowsClockTest, DiagnosisTellsPrivilegeTimeServiceAndTheQuery) {
  REQUIRE_OWN_USER_NAMESPACE();
  DiagnoseOptions options;
  options.server = QStringLiteral("127.0.0.1");
  options.port = 9;  // nobody answers
  TSntpClient client;
  QString report;
  QTextStream out(&report);
  const int status = RunDiagnose(options, client, out);
  out.flush();
  for (const QString& part :
       {QStringLiteral("以管理员身份运行："), QStringLiteral("设置时钟的途径："),
        QStringLiteral("Windows时间服务（W32Time）："), QStringLiteral("无回答"),
        QStringLiteral("日志文件："), QStringLiteral("\\AppData\\Local\\VestrelNTP\\timesync.log"),
        QStringLiteral("结论：无法设置本机时钟")})
    EXPECT_TRUE(report.contains(part)) << part.toStdString() << " missing in\n"
                                       << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("timedated"))) << report.toStdString();
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace timesync
