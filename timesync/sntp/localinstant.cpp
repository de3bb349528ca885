#include "localinstant.h"

#include <cmath>

namespace timesync {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochShiftDays = -25'569;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

}  // namespace

// Instants before 1899-12-30 are taken on one continuous time line (the day
// is the floor of the value); none occur in the NTP era this client handles.
CalendarTime ToCalendar(LocalInstant x) {
  const auto total_ms = static_cast<std::int64_t>(std::llround(x * kMillisecondsPerDay));
  const std::int64_t days = FloorDiv(total_ms, kMsPerDay);
  std::int64_t ms_of_day = total_ms - days * kMsPerDay;

  CalendarTime c;
  CivilFromDays(days + kEpochShiftDays, c.year, c.month, c.day);
  // Day 0 (1899-12-30) was a Saturday, 7 in the 1 = Sunday numbering.
  c.day_of_week = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
  c.hour = static_cast<int>(ms_of_day / 3'600'000);
  ms_of_day %= 3'600'000;
  c.minute = static_cast<int>(ms_of_day / 60'000);
  ms_of_day %= 60'000;
  c.second = static_cast<int>(ms_of_day / 1000);
  c.millisecond = static_cast<int>(ms_of_day % 1000);
  return c;
}

LocalInstant FromCalendar(int year, int month, int day, int hour, int minute,
                          int second, int millisecond) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kEpochShiftDays;
  const std::int64_t ms = days * kMsPerDay + hour * 3'600'000LL + minute * 60'000LL +
                          second * 1000LL + millisecond;
  // One division of an exact count, so the instant is the double nearest to
  // the calendar time and ToCalendar gives the same fields back.
  return static_cast<double>(ms) / kMillisecondsPerDay;
}

// A LocalInstant near today is only as fine as its double, about 0.6 us, so
// two instants exactly 200 ms apart often differ by 199.9999 ms in doubles;
// cutting that would give 199 about half the time. A microsecond, more than
// the rounding of two instants together and far below a millisecond, is added
// before the cut, so a real 0.9 ms still counts as 0.
std::int64_t MillisecondGap(LocalInstant a, LocalInstant b) {
  constexpr double kRoundingAllowanceMs = 0.001;
  return static_cast<std::int64_t>(
      std::trunc(std::fabs(a - b) * kMillisecondsPerDay + kRoundingAllowanceMs));
}

}  // namespace timesync
