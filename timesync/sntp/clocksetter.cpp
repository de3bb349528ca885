#include "clocksetter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#endif

namespace timesync {

#ifdef _WIN32

namespace {

// SetLocalTime needs the system-time privilege enabled in the process token
// on the NT family; it is enabled just around the set and then put back.
bool SetWithPrivilege(const SYSTEMTIME& st) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                        &token))
    return false;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &wanted.Privileges[0].Luid);
  TOKEN_PRIVILEGES previous{};
  DWORD previous_size = sizeof(previous);
  if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous,
                             &previous_size)) {
    CloseHandle(token);
    return false;
  }
  const bool ok = ::SetLocalTime(&st) != 0;
  AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
  CloseHandle(token);
  return ok;
}

}  // namespace

bool SystemClockSetter::SetLocalTime(const CalendarTime& local) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(local.year);
  st.wMonth = static_cast<WORD>(local.month);
  st.wDay = static_cast<WORD>(local.day);
  st.wDayOfWeek = static_cast<WORD>(local.day_of_week - 1);  // 0 = Sunday
  st.wHour = static_cast<WORD>(local.hour);
  st.wMinute = static_cast<WORD>(local.minute);
  st.wSecond = static_cast<WORD>(local.second);
  st.wMilliseconds = static_cast<WORD>(local.millisecond);
  // Windows 9x has no privileges (the high bit of the version marks it).
  if (GetVersion() & 0x8000'0000u) return ::SetLocalTime(&st) != 0;
  return SetWithPrivilege(st);
}

#else

std::optional<std::int64_t> LocalFieldsToUtcMilliseconds(const CalendarTime& local) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  // Daylight saving unknown: a local time that occurs twice or not at all at a
  // daylight-saving change is resolved by the C library's rules.
  fields.tm_isdst = -1;
  errno = 0;
  const std::time_t utc = std::mktime(&fields);
  if (utc == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return static_cast<std::int64_t>(utc) * 1000 + local.millisecond;
}

bool SystemClockSetter::SetLocalTime(const CalendarTime& local) {
  const std::optional<std::int64_t> utc_ms = LocalFieldsToUtcMilliseconds(local);
  if (!utc_ms) return false;
  std::int64_t seconds = *utc_ms / 1000;
  std::int64_t ms = *utc_ms % 1000;
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  timespec ts{};
  ts.tv_sec = static_cast<std::time_t>(seconds);
  ts.tv_nsec = static_cast<long>(ms) * 1'000'000L;
  // Without the right to set the clock (CAP_SYS_TIME) this fails with EPERM.
  return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

#endif

bool SetSystemClock(LocalInstant target, ClockSetter& setter) {
  return setter.SetLocalTime(ToCalendar(target));
}

}  // namespace timesync
