// The sync controller against fake seams: the threshold decision and its log
// lines, every failure with what has and has not happened at that point, and
// auto sync driven tick by tick.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdint>

#include "autosynctimer.h"
#include "fakes.h"
#include "synccontroller.h"
#include "synctexts.h"

namespace timesync::testing {
namespace {

class SyncFixture : public ::testing::Test {
 protected:
  SyncFixture() {
    timer.on_tick = [this] { Click(&SyncController::Timer1Timer); };
  }
  // Runs an action the way the window does: errors reach the error box.
  void Click(void (SyncController::*action)()) {
    RunEventHandler(dialogs, [this, action] { (controller.*action)(); });
  }
  void ExpectNothingLoggedOrSet() const {
    EXPECT_TRUE(view.memo.isEmpty()) << view.memo.join(u'\n').toStdString();
    EXPECT_EQ(sntp.set_calls, 0);
    EXPECT_TRUE(setter.calls.empty());
  }

  FakeView view;
  FakeDialogs dialogs;
  FakeTimer timer;
  FakeSntp sntp;
  RecordingClockSetter setter;
  FakeClock clock;
  SyncController controller{{.view = view,
                             .dialogs = dialogs,
                             .timer = timer,
                             .sntp = sntp,
                             .setter = setter,
                             .now = [this] { return clock(); }}};
};

// ---- the threshold decision ----

struct DecisionCase {
  const char* name;
  LocalInstant t0;         // clock before the query
  LocalInstant answer;     // the server's time
  LocalInstant after;      // clock right after the answer
  const char* threshold;   // Edit4
  bool sets_clock;
  const char* line;
};

class Decision : public SyncFixture, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, LogsTheLineAndSetsTheClockOnlyAtOrAboveTheThreshold) {
  const DecisionCase& c = GetParam();
  clock.readings = {c.t0, c.after};
  sntp.answer = c.answer;
  sntp.set_target = At(14, 27, 45, 321);
  setter.answer = true;
  view.edit1 = QStringLiteral("10.1.2.3");
  view.edit2 = QStringLiteral("1234");
  view.edit4 = QString::fromUtf8(c.threshold);

  Click(&SyncController::Button1Click);

  EXPECT_EQ(sntp.host, QStringLiteral("10.1.2.3"));
  EXPECT_EQ(sntp.port, 1234);
  EXPECT_EQ(sntp.receive_timeout, 3000);
  EXPECT_EQ(sntp.queries, 1);
  ASSERT_EQ(view.memo, QStringList{QString::fromUtf8(c.line)});
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(dialogs.errors.isEmpty());
  if (c.sets_clock) {
    EXPECT_EQ(sntp.set_calls, 1);
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0].local.hour, 14);
    EXPECT_EQ(setter.calls[0].local.millisecond, 321);
  } else {
    EXPECT_EQ(sntp.set_calls, 0);
    EXPECT_TRUE(setter.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        DecisionCase{"GapOneBelowThreshold", At(10, 15, 30, 120), At(10, 15, 30, 180),
                     At(10, 15, 30, 379), "200", false,
                     "无需同步：本机时间10:15:30:120，服务器时间10:15:30:180，误差60"},
        DecisionCase{"GapEqualToThreshold", At(10, 15, 30, 120), At(10, 15, 31, 0),
                     At(10, 15, 30, 800), "200", true,
                     "同步成功：原时间10:15:30:120，变更后时间10:15:31:000，误差880"},
        DecisionCase{"ThresholdZeroSetsOnNoGap", At(9, 59, 59, 995), At(10, 0, 0, 4),
                     At(10, 0, 0, 4), "0", true,
                     "同步成功：原时间09:59:59:995，变更后时间10:00:00:004，误差9"},
        DecisionCase{"NegativeThresholdSets", At(23, 59, 59, 999), At(23, 59, 59, 999),
                     At(23, 59, 59, 999), "-5", true,
                     "同步成功：原时间23:59:59:999，变更后时间23:59:59:999，误差0"},
        DecisionCase{"ClockAheadOfServer", At(18, 42, 7, 500), At(18, 42, 5, 250),
                     At(18, 42, 7, 560), "200", true,
                     "同步成功：原时间18:42:07:500，变更后时间18:42:05:250，误差2250"},
        DecisionCase{"ClockAheadBelowThreshold", At(7, 3, 9, 999), At(7, 3, 9, 951),
                     At(7, 3, 10, 4), "200", false,
                     "无需同步：本机时间07:03:09:999，服务器时间07:03:09:951，误差48"},
        // A slow exchange: the clock after the answer is close to the
        // server, so nothing is set, though the logged deviation is large.
        DecisionCase{"DecisionUsesClockAfterAnswer", At(12, 0, 0, 0), At(12, 0, 2, 500),
                     At(12, 0, 2, 600), "200", false,
                     "无需同步：本机时间12:00:00:000，服务器时间12:00:02:500，误差2500"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failures ----

TEST_F(SyncFixture, NoAnswerShowsOnlyTheTimeoutBox) {
  clock.readings = {At(10, 15, 30, 120)};
  sntp.answer = kNoTime;
  sntp.set_target = At(10, 15, 31, 0);
  Click(&SyncController::Button1Click);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("校时超时，请检查网络和服务器地址")});
  EXPECT_EQ(sntp.queries, 1);
  ExpectNothingLoggedOrSet();
}

TEST_F(SyncFixture, QueryExceptionShowsErrorWithItsMessage) {
  clock.readings = {At(10, 15, 30, 120)};
  sntp.query_error = "端口 70000 超出范围";
  Click(&SyncController::Button1Click);
  EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("错误：端口 70000 超出范围")});
  EXPECT_TRUE(dialogs.errors.isEmpty());
  ExpectNothingLoggedOrSet();
}

TEST_F(SyncFixture, FailedClockSettingIsSilent) {
  struct Case {
    const char* name;
    bool setter_result;
    LocalInstant target;
    std::optional<std::string> set_error;
  };
  const Case cases[] = {
      {"SetterRefuses", false, At(11, 0, 0, 1), std::nullopt},
      {"SecondExchangeUnanswered", true, kNoTime, std::nullopt},
      {"SecondExchangeThrows", true, At(11, 0, 0, 1), "socket closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeView fresh_view;
    FakeDialogs fresh_dialogs;
    FakeSntp fresh_sntp;
    RecordingClockSetter fresh_setter;
    FakeClock fresh_clock{{At(10, 0, 0, 0), At(10, 0, 0, 5)}};
    fresh_sntp.answer = At(10, 0, 5, 0);
    fresh_sntp.set_target = c.target;
    fresh_sntp.set_error = c.set_error;
    fresh_setter.answer = c.setter_result;
    SyncController sync({fresh_view, fresh_dialogs, timer, fresh_sntp, fresh_setter,
                         [&] { return fresh_clock(); }});
    RunEventHandler(fresh_dialogs, [&] { sync.Button1Click(); });
    EXPECT_EQ(fresh_sntp.queries, 1);
    EXPECT_EQ(fresh_sntp.set_calls, 1);
    EXPECT_TRUE(fresh_view.memo.isEmpty());
    EXPECT_TRUE(fresh_dialogs.messages.isEmpty());
    EXPECT_TRUE(fresh_dialogs.errors.isEmpty());
  }
}

TEST_F(SyncFixture, InvalidPortEndsBeforeTheExchangeWithHostAlreadySet) {
  view.edit1 = QStringLiteral("ntp.example.net");
  view.edit2 = QStringLiteral("12a");
  clock.readings = {At(10, 0, 0, 0)};
  sntp.answer = At(10, 0, 0, 0);
  Click(&SyncController::Button1Click);
  EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'12a' is not a valid integer value.")});
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(sntp.host, QStringLiteral("ntp.example.net"));
  EXPECT_EQ(sntp.port, -1);
  EXPECT_EQ(sntp.queries, 0);
  ExpectNothingLoggedOrSet();
}

TEST_F(SyncFixture, InvalidThresholdEndsAfterTheQuery) {
  view.edit4 = QStringLiteral("2OO");
  clock.readings = {At(10, 0, 0, 0)};
  sntp.answer = At(10, 0, 9, 0);
  sntp.set_target = At(10, 0, 9, 0);
  setter.answer = true;
  Click(&SyncController::Button1Click);
  EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'2OO' is not a valid integer value.")});
  EXPECT_EQ(sntp.queries, 1);
  ExpectNothingLoggedOrSet();
}

TEST_F(SyncFixture, EmptyFieldIsNotAnInteger) {
  view.edit2 = QString();
  Click(&SyncController::Button1Click);
  EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
}

// ---- auto sync ----

TEST_F(SyncFixture, StartTicksEveryIntervalAndStopEndsIt) {
  view.edit3 = QStringLiteral("15");
  clock.readings = {At(10, 0, 0, 0)};
  sntp.answer = At(10, 0, 0, 30);
  Click(&SyncController::Button2Click);
  EXPECT_TRUE(timer.enabled);
  EXPECT_EQ(timer.interval, 900'000);
  EXPECT_FALSE(view.button2);
  EXPECT_EQ(timer.changes, (std::vector<std::string>{"disable", "interval 900000", "enable"}));

  ASSERT_TRUE(timer.Tick());
  ASSERT_TRUE(timer.Tick());
  EXPECT_EQ(sntp.queries, 2);
  EXPECT_EQ(view.memo.size(), 2);

  Click(&SyncController::Button3Click);
  EXPECT_FALSE(timer.enabled);
  EXPECT_TRUE(view.button2);
  EXPECT_FALSE(timer.Tick());
  EXPECT_EQ(sntp.queries, 2);
}

TEST_F(SyncFixture, FailingTickShowsItsBoxAndAutoSyncStaysOn) {
  Click(&SyncController::Button2Click);
  sntp.answer = kNoTime;
  clock.readings = {At(10, 0, 0, 0)};
  ASSERT_TRUE(timer.Tick());
  view.edit2 = QStringLiteral("x");  // not hexadecimal digits after the "x"
  ASSERT_TRUE(timer.Tick());
  EXPECT_EQ(dialogs.messages, QStringList{TimeoutText()});
  EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'x' is not a valid integer value.")});
  EXPECT_TRUE(timer.enabled);
  EXPECT_FALSE(view.button2);
}

// Ticks that need the clock set never let the system ask for a password,
// and a refusal stays out of the window; the operator's click may ask.
TEST_F(SyncFixture, OnlyTheOperatorsClickMayAskForAPassword) {
  clock.readings = {At(10, 0, 0, 0)};
  sntp.answer = At(10, 0, 5, 0);  // 5 s ahead: above the threshold
  sntp.set_target = At(10, 0, 5, 0);
  Click(&SyncController::Button2Click);
  setter.answer = false;  // refused, as without an administrator's consent
  ASSERT_TRUE(timer.Tick());
  ASSERT_TRUE(timer.Tick());
  EXPECT_TRUE(view.memo.isEmpty()) << view.memo.join(u'\n').toStdString();
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(dialogs.errors.isEmpty());
  setter.answer = true;
  Click(&SyncController::Button1Click);
  ASSERT_TRUE(timer.Tick());
  std::vector<bool> interactive;
  for (const ClockStep& step : setter.calls) interactive.push_back(step.interactive);
  EXPECT_EQ(interactive, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(view.memo.size(), 2);
}

TEST_F(SyncFixture, StopWhileOffChangesNothing) {
  Click(&SyncController::Button3Click);
  EXPECT_FALSE(timer.enabled);
  EXPECT_TRUE(view.button2);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SyncFixture, IntervalZeroTurnsAutoSyncOnWithoutTicks) {
  view.edit3 = QStringLiteral("0");
  Click(&SyncController::Button2Click);
  EXPECT_TRUE(timer.enabled);
  EXPECT_EQ(timer.interval, 0);
  EXPECT_FALSE(view.button2);
  EXPECT_FALSE(timer.Tick());
  EXPECT_EQ(sntp.queries, 0);
}

TEST_F(SyncFixture, SyncNowWhileOnLeavesTheScheduleAlone) {
  Click(&SyncController::Button2Click);
  const auto changes_before = timer.changes;
  clock.readings = {At(10, 0, 0, 0)};
  sntp.answer = At(10, 0, 0, 40);
  Click(&SyncController::Button1Click);
  EXPECT_EQ(sntp.queries, 1);
  EXPECT_EQ(timer.changes, changes_before);
  EXPECT_TRUE(timer.enabled);
  EXPECT_FALSE(view.button2);
}

TEST_F(SyncFixture, IntervalsTheTimerCannotHoldAreRefused) {
  // 35,791 minutes is the last that fits: 2,147,460,000 ms. 71,583 minutes
  // would wrap in 32 bits to a 12.7-second interval.
  for (const char* text : {"-1", "35792", "71583", "2147483647"}) {
    SCOPED_TRACE(text);
    FakeDialogs boxes;
    FakeView fields;
    FakeTimer t;
    fields.edit3 = QString::fromUtf8(text);
    SyncController sync({fields, boxes, t, sntp, setter, [] { return At(1, 0, 0, 0); }});
    RunEventHandler(boxes, [&] { sync.Button2Click(); });
    EXPECT_EQ(boxes.messages, QStringList{IntervalRefusedText()});
    EXPECT_FALSE(t.enabled);
    EXPECT_TRUE(fields.button2);
  }
  view.edit3 = QStringLiteral("35791");
  Click(&SyncController::Button2Click);
  EXPECT_EQ(timer.interval, 2'147'460'000);
  EXPECT_TRUE(timer.enabled);
}

TEST_F(SyncFixture, InvalidIntervalLeavesAutoSyncOff) {
  view.edit3 = QStringLiteral("6O");
  Click(&SyncController::Button2Click);
  EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'6O' is not a valid integer value.")});
  EXPECT_EQ(timer.changes, std::vector<std::string>{"disable"});
  EXPECT_TRUE(view.button2);
}

// ---- boxes never stack ----

// A PC left alone with the server down: the first failing tick opens its box,
// and every later tick falls due while that box is still open. Each open box
// would run the next tick one level deeper on the stack; 10,000 ticks must
// instead leave one box, a flat stack, auto sync on and the good ticks logged.
TEST(NonNestingDialogsTest, TenThousandFailingTicksLeaveOneBoxAndAFlatStack) {
  QLoggingCategory::setFilterRules(QStringLiteral("timesync.sync.warning=false"));
  FakeView view;
  FakeDialogs inner;
  FakeTimer timer;
  FakeSntp sntp;
  RecordingClockSetter setter;
  NonNestingDialogs boxes(inner);
  SyncController controller({view, boxes, timer, sntp, setter, [] { return At(10, 0, 0, 0); }});
  std::uintptr_t shallowest = 0, deepest = UINTPTR_MAX;
  timer.on_tick = [&] {
    const char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    shallowest = std::max(shallowest, at);
    deepest = std::min(deepest, at);
    RunEventHandler(boxes, [&] { controller.Timer1Timer(); });
  };
  RunEventHandler(boxes, [&] { controller.Button2Click(); });

  constexpr int kTicks = 10'000;
  int ticks = 0, open = 0, most_open = 0, good = 0, failed_while_open = 0;
  inner.while_open = [&] {
    most_open = std::max(most_open, ++open);
    while (ticks < kTicks) {
      ++ticks;
      // One tick in a hundred finds the server; one has a port that is not a
      // number (the error box); the others time out.
      const bool answered = ticks % 100 == 1;
      sntp.answer = answered ? At(10, 0, 0, 5) : kNoTime;
      view.edit2 = ticks % 100 == 50 ? QStringLiteral("x") : QStringLiteral("123");
      good += answered;
      failed_while_open += !answered;
      ASSERT_TRUE(timer.Tick());
    }
    --open;
  };
  sntp.answer = kNoTime;
  ++ticks;
  ASSERT_TRUE(timer.Tick());  // the first failure: its box stays open for all the rest

  EXPECT_EQ(ticks, kTicks);
  EXPECT_EQ(most_open, 1);
  EXPECT_EQ(inner.messages, QStringList{TimeoutText()});
  EXPECT_TRUE(inner.errors.isEmpty());
  EXPECT_EQ(boxes.Suppressed(), failed_while_open);
  EXPECT_LT(shallowest - deepest, 4096u) << "the stack grew with the ticks";
  EXPECT_EQ(view.memo.size(), good);
  EXPECT_TRUE(timer.enabled);
  EXPECT_FALSE(view.button2);

  // Once the box is closed, the next failure opens a box again.
  inner.while_open = nullptr;
  ASSERT_TRUE(timer.Tick());
  EXPECT_EQ(inner.messages.size(), 2);
  QLoggingCategory::setFilterRules(QString());
}

// ---- the auto-sync timer on a QTimer ----

TEST(QtAutoSyncTimer, IntervalZeroStaysEnabledButNeverRuns) {
  QTimer qtimer;
  QtAutoSyncTimer t(qtimer);
  t.SetInterval(0);
  t.SetEnabled(true);
  EXPECT_TRUE(t.Enabled());
  EXPECT_FALSE(qtimer.isActive());
  t.SetInterval(60'000);
  EXPECT_TRUE(qtimer.isActive());
  EXPECT_EQ(qtimer.interval(), 60'000);
}

TEST(QtAutoSyncTimer, EnablingAnEnabledTimerKeepsItsSchedule) {
  QTimer qtimer;
  // Precise, so that the remaining time is not rounded; a restart hands out
  // the same timer id again, so only the remaining time shows one.
  qtimer.setTimerType(Qt::PreciseTimer);
  QtAutoSyncTimer t(qtimer);
  t.SetInterval(3'600'000);
  t.SetEnabled(true);
  const int id = qtimer.timerId();
  QElapsedTimer since_start;
  since_start.start();
  while (since_start.elapsed() < 30) {
  }
  t.SetEnabled(true);
  t.SetInterval(3'600'000);
  EXPECT_EQ(qtimer.timerId(), id);
  EXPECT_LE(qtimer.remainingTime(), 3'600'000 - 20) << "the schedule was restarted";
  t.SetEnabled(false);
  EXPECT_FALSE(qtimer.isActive());
  EXPECT_FALSE(t.Enabled());
}

}  // namespace
}  // namespace timesync::testing

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
