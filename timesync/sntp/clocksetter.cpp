/*
 * Rounds Windows targets to whole milliseconds, builds a ClockStep from an exchange's UTC and
 * local targets, and hands a step to the setter the caller passes.
 */
#include "clocksetter.h"

#include <cmath>

namespace timesync {

Q_LOGGING_CATEGORY(lcClock, "timesync.clock", QtWarningMsg)

std::int64_t NearestMillisecondTicks(std::int64_t now_ticks, std::int64_t step_us) {
  constexpr std::int64_t kTicksPerMs = 10'000;
  // Microseconds times 10 are 100 ns ticks: now 10,004,000 plus a 100 us step gives 10,005,000,
  // which rounds to 10,010,000.
  const std::int64_t target = now_ticks + step_us * 10;
  // Floor division, so that a half rounds up on either side of the epoch.
  std::int64_t ms = (target + kTicksPerMs / 2) / kTicksPerMs;
  // Division truncates toward zero, so a negative sum with a remainder steps down: a sum of -5,000
  // gives -1, not 0.
  if ((target + kTicksPerMs / 2) % kTicksPerMs < 0) --ms;
  return ms * kTicksPerMs;
}

ClockStep MakeClockStep(double target_utc_days, LocalInstant local_target,
                        std::int64_t step_us, bool interactive) {
  // Days since 1899-12-30 to 1970-01-01.
  constexpr double kUnixEpochDays = 25'569.0;
  ClockStep step;
  // Shifting from the 1899-12-30 day count to the Unix epoch before scaling gives milliseconds
  // since 1970, rounded to the nearest.
  step.utc_ms = std::llround((target_utc_days - kUnixEpochDays) * kMillisecondsPerDay);
  step.step_us = step_us;
  step.local = ToCalendar(local_target);
  step.interactive = interactive;
  return step;
}

bool SetSystemClock(const ClockStep& step, ClockSetter& setter) {
  return setter.SetClock(step);
}

}  // namespace timesync
