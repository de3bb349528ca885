// Setting this computer's clock, behind a narrow seam.
//
// A ClockStep says where the clock should go, in UTC: the target as
// milliseconds since 1970-01-01 00:00 UTC (rounded to the millisecond), the
// same move as a step in microseconds from the clock as it read when the
// reply arrived (positive: the clock goes forward), computed from the
// exchange at full resolution, and the target's local calendar fields for
// platforms whose call takes local time. Setting from UTC never has to guess
// which of two repeated local hours at the end of daylight saving time was
// meant. It also says whether the system may ask for an administrator's
// consent: only when the operator asked for the sync, never on an auto-sync
// tick, when nobody may be at the PC to answer a password prompt.
//
// The real setters live in timesync/setter (they reach the kernel or the
// system bus), so that the libraries built on this one (the watch) hold no
// code that sets a clock. Tests use the recording fake and never touch the
// real clock.
#pragma once

#include <QLoggingCategory>

#include <cstdint>
#include <functional>
#include <vector>

#include "localinstant.h"

namespace timesync {

// Why the clock was not set, by whichever setter met the refusal.
Q_DECLARE_LOGGING_CATEGORY(lcClock)

struct ClockStep {
  std::int64_t utc_ms = 0;   // target, ms since 1970-01-01 00:00 UTC
  std::int64_t step_us = 0;  // the move of the clock as read at the reply's arrival
  CalendarTime local;        // target in local wall-clock time
  bool interactive = true;   // may the system ask for a password
  bool operator==(const ClockStep&) const = default;
};

// Builds the step from the target in days since 1899-12-30 UTC, the same
// target in local wall-clock time, and the move in microseconds from the
// clock at the reply's arrival.
ClockStep MakeClockStep(double target_utc_days, LocalInstant local_target,
                        std::int64_t step_us, bool interactive);

class ClockSetter {
 public:
  virtual ~ClockSetter() = default;
  // Moves the clock by `step`. True on success; a refusal is logged with its
  // reason on the "timesync.clock" category and answered false.
  virtual bool SetClock(const ClockStep& step) = 0;
};

// Windows' clock counts FILETIME ticks, 100 ns since 1601-01-01 00:00 UTC,
// and SetSystemTime takes whole milliseconds. The whole millisecond nearest
// to the clock moved by `step_us` from its reading `now_ticks`, in ticks (a
// multiple of 10,000): rounded, not cut, so the set lands within half a
// millisecond; a half goes to the later millisecond.
std::int64_t NearestMillisecondTicks(std::int64_t now_ticks, std::int64_t step_us);

// Records every step it is asked to make and gives `answer`; never touches the
// clock. For tests and demos.
class RecordingClockSetter final : public ClockSetter {
 public:
  bool SetClock(const ClockStep& step) override {
    calls.push_back(step);
    return answer;
  }
  bool answer = true;
  std::vector<ClockStep> calls;
};

// True if the clock now shows the step's target.
bool SetSystemClock(const ClockStep& step, ClockSetter& setter);

}  // namespace timesync
