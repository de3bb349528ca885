/*
 * Turns value ranges and time spans into axis scales and maps points into the drawing area,
 * keeping nothing between calls. A value axis starts from RoundStep and grows through
 * NextRoundStep until its ticks fit. A time axis walks kTimeSteps, then round day steps, until its
 * ticks fit, and labels each tick in local time with TimeText. FloorDiv and CeilDiv round toward
 * minus infinity, so negative instants still land on whole steps.
 */
#include "plotscale.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>

namespace timesync {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Floating-point slack when a quotient should be whole (0.3 / 0.1 is 2.9999…).
constexpr double kSlack = 1e-9;

// The next round step above `step` (1 -> 2 -> 5 -> 10).
double NextRoundStep(double step) {
  // Example: step 0.2 gives power 0.1 and mantissa 2, so 0.5 comes next; step 5 gives 10, step 10
  // gives 20.
  const double power = std::pow(10.0, std::floor(std::log10(step) + kSlack));
  const double mantissa = std::round(step / power);
  return (mantissa < 2 ? 2 : mantissa < 5 ? 5 : 10) * power;
}

int DecimalsOf(double step) {
  // Digits the step needs after the point: 0.5 gives 1, 0.05 gives 2, steps of 1 or more give 0.
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + kSlack)));
}

QString ValueText(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  // A value rounded to zero from below reads "0", not "-0.0".
  if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1) text.remove(0, 1);
  return text;
}

// Example: FloorDiv(-7, 2) is -3 from the division, less 1 since the remainder is nonzero and the
// signs differ, so -4; CeilDiv(-7, 2) is -FloorDiv(7, 2) = -3.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// The time steps in seconds up to a day; beyond, 2, 5, 10, 20, 50 … days.
constexpr std::array<std::int64_t, 18> kTimeSteps = {
    1,    2,    5,    10,   15,    30,    60,    120,   300,
    600,  900,  1800, 3600, 7200, 10800, 21600, 43200, kSecondsPerDay};

std::int64_t NextTimeStep(std::int64_t step_s) {
  // upper_bound gives the first entry above step_s; past a day the step counts whole days and
  // grows 1, 2, 5, 10 days.
  const auto it = std::upper_bound(kTimeSteps.begin(), kTimeSteps.end(), step_s);
  if (it != kTimeSteps.end()) return *it;
  const double days = NextRoundStep(static_cast<double>(step_s / kSecondsPerDay));
  return static_cast<std::int64_t>(std::llround(days)) * kSecondsPerDay;
}

QString TimeText(std::int64_t local_s, std::int64_t step_s) {
  const std::int64_t day = FloorDiv(local_s, kSecondsPerDay);
  const std::int64_t second = local_s - day * kSecondsPerDay;
  if (second == 0 || step_s >= kSecondsPerDay) {
    const QDate date = QDate(1970, 1, 1).addDays(day);
    return step_s >= 50 * kSecondsPerDay ? date.toString(QStringLiteral("yyyy-MM-dd"))
                                         : QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
  }
  const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  QString text = two(second / 3600) + u':' + two(second / 60 % 60);
  if (step_s < 60) text += u':' + two(second % 60);
  return text;
}

}  // namespace

double RoundStep(double span, int max_steps) {
  // A zero, negative, NaN or infinite span gives 1. Example: span 7 in 5 steps is raw 1.4 with
  // power 1; mantissa 2 is the first not below it, so step 2.
  if (!(span > 0) || !std::isfinite(span)) return 1;
  const double raw = span / std::max(1, max_steps);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double mantissa : {1.0, 2.0, 5.0})
    if (mantissa * power >= raw * (1 - kSlack)) return mantissa * power;
  return 10 * power;
}

ValueScale ChooseValueScale(double lo, double hi, bool from_zero, int max_steps, double min_span) {
  if (lo > hi) std::swap(lo, hi);
  if (!(min_span > 0)) min_span = 1e-3;
  max_steps = std::max(1, max_steps);
  // The delay's axis stands on 0; the offset's follows the values.
  const bool on_zero = from_zero && lo >= 0;
  double low = on_zero ? 0 : lo, high = hi;
  // Example: values 4999.9 and 5000.1 with min_span 1 spread only 0.2, so the axis becomes 4999.5
  // to 5000.5 around their middle.
  if (high - low < min_span) {
    if (on_zero) {
      high = min_span;
    } else {
      const double middle = low / 2 + high / 2;
      low = middle - min_span / 2;
      high = middle + min_span / 2;
    }
  } else {
    const double room = (high - low) / 20;
    if (!on_zero) low -= room;
    high += room;
  }
  ValueScale scale;
  double step = RoundStep(high - low, max_steps);
  std::int64_t first = 0, last = 0;
  // In that example with 5 steps, RoundStep gives 0.2, whose ticks 24997 to 25003 make six steps;
  // 0.5 gives 9999 to 10001, so the labels are 4999.5, 5000.0 and 5000.5. The slack stops an end a
  // hair off a whole step from adding one.
  for (;;) {
    first = static_cast<std::int64_t>(std::floor(low / step + kSlack));
    last = static_cast<std::int64_t>(std::ceil(high / step - kSlack));
    if (last - first <= max_steps) break;
    step = NextRoundStep(step);
  }
  scale.step = step;
  scale.decimals = DecimalsOf(step);
  const double unit = std::pow(10.0, scale.decimals);
  for (std::int64_t i = first; i <= last; ++i) {
    // Whole multiples of the step, rounded to its decimals: 0.30000000000000004 is 0.3.
    const double value = std::round(static_cast<double>(i) * step * unit) / unit;
    scale.ticks.push_back({value, ValueText(value, scale.decimals)});
  }
  scale.low = scale.ticks.front().value;
  scale.high = scale.ticks.back().value;
  return scale;
}

TimeScale ChooseTimeScale(std::int64_t from_us, std::int64_t to_us, int max_ticks, const UtcOffsetAt& utc_offset) {
  if (from_us > to_us) std::swap(from_us, to_us);
  max_ticks = std::max(1, max_ticks);
  // The ends in local time each with its own offset, and each tick put back
  // in UTC with the offset at its place: summer time may begin or end within
  // a day's history.
  const std::int64_t offset_us = static_cast<std::int64_t>(utc_offset(from_us)) * kUsPerSecond;
  const std::int64_t local_from = from_us + offset_us;
  const std::int64_t local_to = to_us + static_cast<std::int64_t>(utc_offset(to_us)) * kUsPerSecond;
  TimeScale scale;
  std::int64_t step_s = kTimeSteps.front();
  for (;;) {
    const std::int64_t step_us = step_s * kUsPerSecond;
    // Example: local 10:00:07 to 10:01:00 with max_ticks 6 needs 54 ticks at 1 s, 27 at 2 s, 11 at
    // 5 s and 6 at 10 s, which fits.
    if (FloorDiv(local_to, step_us) - CeilDiv(local_from, step_us) + 1 <= max_ticks) break;
    step_s = NextTimeStep(step_s);
  }
  scale.step_s = step_s;
  const std::int64_t step_us = step_s * kUsPerSecond;
  for (std::int64_t k = CeilDiv(local_from, step_us); k <= FloorDiv(local_to, step_us); ++k) {
    const std::int64_t local_us = k * step_us;
    // The guess uses the start's offset; a tick that lands outside the span after a change of
    // offset is dropped.
    const std::int64_t guess = local_us - offset_us;
    const std::int64_t at_us = local_us - static_cast<std::int64_t>(utc_offset(guess)) * kUsPerSecond;
    if (at_us < from_us || at_us > to_us) continue;
    scale.ticks.push_back({at_us, TimeText(local_us / kUsPerSecond, step_s)});
  }
  return scale;
}

PlotSpan ChoosePlotSpan(std::int64_t now_us, std::int64_t earliest_us, std::int64_t latest_us) {
  constexpr std::int64_t kShortest = 60 * kUsPerSecond;
  // Example: points from 10:00:30 to 10:00:50 at now 10:01:00 give 10:00:00 to 10:01:00, the
  // minute's minimum.
  const std::int64_t to = std::max(now_us, latest_us);
  return {std::min(earliest_us, to - kShortest), to};
}

double PlotMapping::X(std::int64_t at_us) const {
  const double span = to_us > from_us ? static_cast<double>(to_us - from_us) : 1.0;
  return area.left() + static_cast<double>(at_us - from_us) / span * area.width();
}

double PlotMapping::Y(double value_ms) const {
  const double span = high > low ? high - low : 1.0;
  // Example: low 0, high 10 and an area with bottom 100 and height 100 put 5 ms at y 50.
  return area.bottom() - (value_ms - low) / span * area.height();
}

}  // namespace timesync
