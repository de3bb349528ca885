// Setting this computer's clock, behind a narrow seam.
//
// SetSystemClock rounds a LocalInstant to the millisecond, breaks it into
// local calendar fields and hands them to a ClockSetter. The real setter turns
// local wall-clock fields into UTC under the zone rules in force and sets the
// real-time clock; without the right to set the clock it answers false. Tests
// use a recording fake and never touch the real clock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "localinstant.h"

namespace timesync {

class ClockSetter {
 public:
  virtual ~ClockSetter() = default;
  // Sets the clock to the given local wall-clock time. True on success.
  virtual bool SetLocalTime(const CalendarTime& local) = 0;
};

// The operating system's clock.
class SystemClockSetter final : public ClockSetter {
 public:
  bool SetLocalTime(const CalendarTime& local) override;
};

// Records every time it is asked to set and gives `answer`; never touches the
// clock. For tests and demos.
class RecordingClockSetter final : public ClockSetter {
 public:
  bool SetLocalTime(const CalendarTime& local) override {
    calls.push_back(local);
    return answer;
  }
  bool answer = true;
  std::vector<CalendarTime> calls;
};

// True if the clock now shows `target` (rounded to the millisecond).
bool SetSystemClock(LocalInstant target, ClockSetter& setter);

#ifndef _WIN32
// The UTC instant, in milliseconds since 1970-01-01 00:00 UTC, that local
// wall-clock fields denote under the zone rules in force; what the real setter
// sets the clock to. Nothing if the C library cannot place them.
std::optional<std::int64_t> LocalFieldsToUtcMilliseconds(const CalendarTime& local);
#endif

}  // namespace timesync
