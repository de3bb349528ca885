// The plot's scales without widgets: round steps, the value axis' ends and
// labels, the time axis' ticks in a given zone, the span and the mapping.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

#include "plotscale.h"

// Texts in the failure messages as text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace timesync {
namespace {

// One RoundStep case: a span to divide into at most max_steps steps, and the expected round step.
struct StepRow {
  const char* name;
  double span;
  int max_steps;
  double step;
};

// Worked: 10 into 4 steps is 2.5, which rounds up to 5, and 86 into 8 is 10.75, which rounds up to
// 20. 0.3 into 3 must give 0.1 despite the floating-point quotient, and a max_steps of 0 behaves
// as 1, so a span of 3 gives 5.
TEST(PlotScale, RoundStepIsOneTwoOrFiveTimesAPowerOfTen) {
  const StepRow rows[] = {
      {"TenIntoTen", 10, 10, 1},
      {"ExactlyTwo", 10, 5, 2},
      {"TwoAndAHalfRoundsUpToFive", 10, 4, 5},
      {"OneStepTakesTheNextPower", 7, 1, 10},
      {"ATenthThatIsNotQuiteATenth", 0.3, 3, 0.1},  // 0.3 / 3 is 0.09999999999999999
      {"Microseconds", 0.001, 5, 0.0002},
      {"EightySixIntoEightIsTwenty", 86, 8, 20},
      {"FiveHundred", 5000, 10, 500},
      {"NoSpan", 0, 5, 1},
      {"NoStepsCountsAsOne", 3, 0, 5},
  };
  for (const StepRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NEAR(RoundStep(row.span, row.max_steps), row.step, row.step * 1e-12);
  }
}

// One ChooseValueScale case: the data ends lo and hi, whether the axis starts at zero, the step
// limit, the minimum span in ms, and the expected step and tick labels.
struct ValueRow {
  const char* name;
  double lo, hi;
  bool from_zero;
  int max_steps;
  double min_span;
  double step;
  QStringList labels;
};

// Labels carry as many decimals as the step: 0.5 gives one, 0.0005 gives four and 10 gives none.
// In ValuesOnATickGetRoom, values 10 and 20 expect an axis from 8 to 22 in steps of 2, one step
// beyond each value.
TEST(PlotScale, ValueAxisEndsOnWholeStepsAroundTheValues) {
  const ValueRow rows[] = {
      // A steady server 5 s ahead: the axis is the minimum 1 ms wide, and
      // 0.2 ms steps from 4999.4 to 5000.6 would be six: 0.5 ms steps.
      {"SteadyOffsetTakesTheMinimumSpan", 4999.95, 5000.05, false, 5, 1, 0.5, {"4999.5", "5000.0", "5000.5"}},
      {"DelayStandsOnZero", 0.12, 0.31, true, 5, 1, 0.2, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {"DelayWithRoomAbove", 3, 47, true, 5, 1, 10, {"0", "10", "20", "30", "40", "50"}},
      {"NegativeDelayGoesBelowZero", -0.4, 2.6, true, 6, 1, 1, {"-1", "0", "1", "2", "3"}},
      {"OffsetOnBothSidesOfZero", -12.5, 30, false, 8, 1, 10, {"-20", "-10", "0", "10", "20", "30", "40"}},
      {"EndsGivenTheWrongWayRound", 30, -12.5, false, 8, 1, 10, {"-20", "-10", "0", "10", "20", "30", "40"}},
      {"NoPointsAroundZero", 0, 0, false, 4, 1, 0.5, {"-0.5", "0.0", "0.5"}},
      {"NoPointsDelay", 0, 0, true, 4, 1, 0.5, {"0.0", "0.5", "1.0"}},
      {"Microseconds", 0.1234, 0.1236, false, 4, 0.001, 0.0005, {"0.1230", "0.1235", "0.1240"}},
      {"AYearAheadKeepsItsHalfMilliseconds", 31'536'000'000.0, 31'536'000'000.0, false, 4, 1, 0.5,
       {"31535999999.5", "31536000000.0", "31536000000.5"}},
      {"ValuesOnATickGetRoom", 10, 20, false, 10, 1, 2, {"8", "10", "12", "14", "16", "18", "20", "22"}},
      {"ZeroMinimumSpanIsAMicrosecond", 1, 1, false, 2, 0, 0.0005, {"0.9995", "1.0000", "1.0005"}},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ValueScale scale = ChooseValueScale(row.lo, row.hi, row.from_zero, row.max_steps, row.min_span);
    EXPECT_NEAR(scale.step, row.step, row.step * 1e-9);
    QStringList labels;
    for (const ValueTick& t : scale.ticks) labels << t.text;
    EXPECT_EQ(labels, row.labels);
    ASSERT_FALSE(scale.ticks.empty());
    EXPECT_EQ(scale.low, scale.ticks.front().value);
    EXPECT_EQ(scale.high, scale.ticks.back().value);
    EXPECT_LE(static_cast<int>(scale.ticks.size()) - 1, row.max_steps < 1 ? 1 : row.max_steps);
    // Every value inside, every step the same.
    EXPECT_LE(scale.low, std::min(row.lo, row.hi));
    EXPECT_GE(scale.high, std::max(row.lo, row.hi));
    for (std::size_t i = 1; i < scale.ticks.size(); ++i)
      EXPECT_NEAR(scale.ticks[i].value - scale.ticks[i - 1].value, scale.step, scale.step * 1e-6);
  }
}

// Parses an ISO 8601 UTC text with optional milliseconds and returns microseconds since the epoch,
// the unit the time-axis functions take.
std::int64_t Utc(const char* iso) {
  const QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
  EXPECT_TRUE(t.isValid()) << iso;
  return t.toMSecsSinceEpoch() * 1000;
}

// A zone with a constant offset in seconds east of UTC, whatever instant it is asked about.
UtcOffsetAt Fixed(int seconds) {
  return [seconds](std::int64_t) { return seconds; };
}

// India's half hour checks that ticks fall on local rather than UTC hours, and New York's negative
// offset puts local midnight after the UTC date change.
constexpr int kChina = 8 * 3600, kIndia = 5 * 3600 + 1800, kNewYork = -5 * 3600;

// One ChooseTimeScale case: a UTC interval, a fixed zone, the tick limit, and the expected step in
// seconds, local labels and first tick.
struct TimeRow {
  const char* name;
  const char* from;  // UTC
  const char* to;
  int zone;
  int max_ticks;
  std::int64_t step_s;
  QStringList labels;
  const char* first_tick;  // UTC
};

// Labels show seconds when the step is under a minute and hours and minutes otherwise, and a tick
// at local midnight shows the date instead. Worked: AWholeDay starts at 22:30 in China, so its
// 3-hour ticks fall on local multiples of 3, the first at local midnight, 16:00 UTC.
TEST(PlotScale, TimeAxisTicksAtRoundLocalTimes) {
  const TimeRow rows[] = {
      {"OneMinuteInTenSeconds", "2027-03-05T02:07:23.500Z", "2027-03-05T02:08:23.500Z", kChina, 8, 10,
       {"10:07:30", "10:07:40", "10:07:50", "10:08:00", "10:08:10", "10:08:20"}, "2027-03-05T02:07:30Z"},
      {"TenMinutesInTwo", "2027-03-05T02:00:00Z", "2027-03-05T02:10:00Z", kChina, 8, 120,
       {"10:00", "10:02", "10:04", "10:06", "10:08", "10:10"}, "2027-03-05T02:00:00Z"},
      {"TenMinutesWithRoomForEleven", "2027-03-05T02:00:00Z", "2027-03-05T02:10:00Z", kChina, 11, 60,
       {"10:00", "10:01", "10:02", "10:03", "10:04", "10:05", "10:06", "10:07", "10:08", "10:09", "10:10"},
       "2027-03-05T02:00:00Z"},
      {"AWholeDayOverMidnightShowsTheDate", "2027-03-04T14:30:00Z", "2027-03-05T14:30:00Z", kChina, 8, 10800,
       {"3月5日", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00"}, "2027-03-04T16:00:00Z"},
      {"HalfHourZoneTicksOnItsOwnHours", "2027-03-05T04:15:00Z", "2027-03-05T05:15:00Z", kIndia, 4, 1800,
       {"10:00", "10:30"}, "2027-03-05T04:30:00Z"},
      {"LocalMidnightWestOfGreenwich", "2027-03-05T04:59:30Z", "2027-03-05T05:00:30Z", kNewYork, 3, 30,
       {"23:59:30", "3月5日", "00:00:30"}, "2027-03-05T04:59:30Z"},
      {"AWeekInDays", "2027-03-01T04:00:00Z", "2027-03-08T04:00:00Z", kChina, 8, 86400,
       {"3月2日", "3月3日", "3月4日", "3月5日", "3月6日", "3月7日", "3月8日"}, "2027-03-01T16:00:00Z"},
      {"ASecondsStepWhenTheresRoom", "2027-03-05T02:07:58Z", "2027-03-05T02:08:02Z", kChina, 10, 1,
       {"10:07:58", "10:07:59", "10:08:00", "10:08:01", "10:08:02"}, "2027-03-05T02:07:58Z"},
      {"NoRoomForTwoTicksGivesOne", "2027-03-05T02:00:30Z", "2027-03-05T02:01:30Z", kChina, 1, 60,
       {"10:01"}, "2027-03-05T02:01:00Z"},
  };
  for (const TimeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TimeScale scale = ChooseTimeScale(Utc(row.from), Utc(row.to), row.max_ticks, Fixed(row.zone));
    EXPECT_EQ(scale.step_s, row.step_s);
    QStringList labels;
    for (const TimeTick& t : scale.ticks) labels << t.text;
    EXPECT_EQ(labels, row.labels);
    ASSERT_FALSE(scale.ticks.empty());
    EXPECT_EQ(scale.ticks.front().at_us, Utc(row.first_tick));
    for (std::size_t i = 1; i < scale.ticks.size(); ++i)
      EXPECT_EQ(scale.ticks[i].at_us - scale.ticks[i - 1].at_us, scale.step_s * 1'000'000);
  }
}

// 86,400 answers an hour apart: ten years, in 500 days' steps with the year.
TEST(PlotScale, TenYearsOfHourlyAnswersInDaysWithTheYear) {
  const std::int64_t to = Utc("2027-03-05T02:00:00Z");
  // 86,400 hours back is 3,600 days, so 500-day steps give about seven ticks.
  const std::int64_t from = to - 86'400LL * 3600 * 1'000'000;
  const TimeScale scale = ChooseTimeScale(from, to, 8, Fixed(kChina));
  EXPECT_EQ(scale.step_s, 500 * 86'400);
  EXPECT_GE(scale.ticks.size(), 6u);
  EXPECT_LE(scale.ticks.size(), 8u);
  const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  for (const TimeTick& t : scale.ticks) {
    EXPECT_TRUE(date.match(t.text).hasMatch()) << t.text.toStdString();
    EXPECT_GE(t.at_us, from);
    EXPECT_LE(t.at_us, to);
  }
}

// Central Europe goes from +1 h to +2 h at 01:00 UTC on the last Sunday of
// March: a day's history across it still ticks at 3 a.m. local time.
TEST(PlotScale, TicksFollowSummerTime) {
  const std::int64_t change = Utc("2027-03-28T01:00:00Z");
  // The offset is +1 h before the change instant and +2 h from it on.
  const UtcOffsetAt europe = [change](std::int64_t at_us) { return at_us < change ? 3600 : 7200; };
  const TimeScale scale = ChooseTimeScale(Utc("2027-03-27T11:00:00Z"), Utc("2027-03-28T07:30:00Z"), 8, europe);
  ASSERT_EQ(scale.step_s, 10800);
  QStringList labels;
  for (const TimeTick& t : scale.ticks) labels << t.text;
  EXPECT_EQ(labels, (QStringList{"12:00", "15:00", "18:00", "21:00", "3月28日", "03:00", "06:00", "09:00"}));
  ASSERT_EQ(scale.ticks.size(), 8u);
  // Local midnight at +1 h is 23:00 UTC, and the next tick, 03:00 at +2 h, comes only two UTC
  // hours later, so the UTC gaps here are not all one step.
  EXPECT_EQ(scale.ticks[4].at_us, Utc("2027-03-27T23:00:00Z"));
  EXPECT_EQ(scale.ticks[5].at_us, Utc("2027-03-28T01:00:00Z"));  // 03:00 summer time, two hours after midnight
  EXPECT_EQ(scale.ticks[7].at_us, Utc("2027-03-28T07:00:00Z"));
}

// One ChoosePlotSpan case in seconds relative to now: the oldest and newest points, then the
// expected start and end of the shown span.
struct SpanRow {
  const char* name;
  std::int64_t earliest_s, latest_s;  // before now (negative: after)
  std::int64_t from_s, to_s;          // before now
};

// Worked: points 30 s old still show the last 60 s, and with no points, both given as now, the
// span is also the last minute. A newest point 5 s in the future moves the end past now.
TEST(PlotScale, SpanFromTheOldestPointToNowAtLeastAMinute) {
  const std::int64_t now = 1'800'000'000'000'000;
  const SpanRow rows[] = {
      {"NoPointsOneMinute", 0, 0, 60, 0},
      {"FiveMinutesOfPoints", 300, 1, 300, 0},
      {"TenMinutes", 600, 0, 600, 0},
      {"HalfAMinuteIsShownAsOne", 30, 0, 60, 0},
      {"AWholeDay", 86'399, 1, 86'399, 0},
      {"AClockSetBackKeepsTheNewestPoint", 120, -5, 120, -5},
  };
  for (const SpanRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChoosePlotSpan(now, now - row.earliest_s * 1'000'000, now - row.latest_s * 1'000'000),
              (PlotSpan{now - row.from_s * 1'000'000, now - row.to_s * 1'000'000}));
  }
}

// One PlotMapping case: an instant in µs, a value in ms, and the expected point in widget
// coordinates.
struct MappingRow {
  const char* name;
  std::int64_t at_us;
  double value_ms;
  QPointF at;
};

TEST(PlotScale, MappingPutsTheSpanAcrossAndHigherValuesUp) {
  // Maps 5000 to 6000 µs across a rectangle 200 wide starting at x 10, and values -1 to 1 up a
  // rectangle 100 high whose bottom is at y 120.
  const PlotMapping m{QRectF(10, 20, 200, 100), 5000, 6000, -1, 1};
  const MappingRow rows[] = {
      {"OldestLowestBottomLeft", 5000, -1, {10, 120}},
      {"NewestHighestTopRight", 6000, 1, {210, 20}},
      {"Middle", 5500, 0, {110, 70}},
      {"QuarterAcrossThreeQuartersUp", 5250, 0.5, {60, 45}},
      {"BeyondTheSpanOutside", 7000, 3, {410, -80}},
  };
  for (const MappingRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Worked: 5250 is a quarter of the span, so x is 10 + 50 = 60, and 0.5 is three quarters of
    // the range, so y is 120 - 75 = 45. Points outside are not clamped, so 7000 and 3 give 410 and
    // -80.
    const QPointF p = m.At({row.at_us, row.value_ms});
    EXPECT_DOUBLE_EQ(p.x(), row.at.x());
    EXPECT_DOUBLE_EQ(p.y(), row.at.y());
  }
  const PlotMapping flat{QRectF(0, 0, 100, 50), 7, 7, 2, 2};  // no span, no range: no division by zero
  EXPECT_TRUE(std::isfinite(flat.X(8)));
  EXPECT_TRUE(std::isfinite(flat.Y(3)));
}

}  // namespace
}  // namespace timesync
