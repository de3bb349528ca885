// LocalInstant: a point in this computer's local wall-clock time.
//
// Held as a double: whole days since 1899-12-30 00:00 local time, the fraction
// being the time of day (0.5 is noon). 2.0 is 1900-01-01 00:00, the start of
// the NTP era; 0.0 means "no time". Differences are in days; multiply by
// kMillisecondsPerDay for milliseconds. Everything here is a pure function of
// its arguments: no clock, no time zone.
#pragma once

#include <cstdint>

namespace timesync {

using LocalInstant = double;

inline constexpr LocalInstant kNoTime = 0.0;
inline constexpr double kSecondsPerDay = 86'400.0;
inline constexpr double kMillisecondsPerDay = 86'400'000.0;

// Calendar fields of a LocalInstant, local wall-clock time.
struct CalendarTime {
  int year = 0;
  int month = 0;        // 1..12
  int day = 0;          // 1..31
  int day_of_week = 0;  // 1 = Sunday .. 7 = Saturday
  int hour = 0;         // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;  // 0..999
  bool operator==(const CalendarTime&) const = default;
};

// Rounds to the nearest millisecond and breaks the result down; date and time
// come from the same rounded value, so 23:59:59.9996 is 00:00:00.000 of the
// next day.
CalendarTime ToCalendar(LocalInstant x);
LocalInstant FromCalendar(int year, int month, int day, int hour, int minute,
                          int second, int millisecond);

// Whole milliseconds between two instants: |a - b| in days times 86,400,000,
// truncated toward zero. Symmetric, never negative. A microsecond is allowed
// for the double's rounding before the cut, so instants a whole number of
// milliseconds apart give exactly that number.
std::int64_t MillisecondGap(LocalInstant a, LocalInstant b);

}  // namespace timesync
