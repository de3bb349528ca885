#include "clocksetter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#endif

#include <cmath>

namespace timesync {

Q_LOGGING_CATEGORY(lcClock, "timesync.clock", QtWarningMsg)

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

bool DirectClockSetter::SetClock(const ClockStep& step) {
  // SetLocalTime takes local wall-clock time and resolves a repeated hour by
  // Windows' own rules.
  const CalendarTime& local = step.local;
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

bool DirectClockSetter::SetClock(const ClockStep& step) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Relative to the clock as it reads now: the time that passed since the
  // reply arrived is kept, not lost.
  std::int64_t ns = static_cast<std::int64_t>(now.tv_nsec) + step.step_us * 1000;
  std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) + ns / 1'000'000'000;
  ns %= 1'000'000'000;
  if (ns < 0) {
    ns += 1'000'000'000;
    --seconds;
  }
  timespec target{};
  target.tv_sec = static_cast<std::time_t>(seconds);
  target.tv_nsec = static_cast<long>(ns);
  if (clock_settime(CLOCK_REALTIME, &target) == 0) return true;
  const int error = errno;
  qCWarning(lcClock).noquote() << QString::fromUtf8(
      "时钟未设置：系统拒绝设置时钟（错误" + std::to_string(error) + "：" +
      std::strerror(error) + "）");
  return false;
}

#endif

ClockStep MakeClockStep(double target_utc_days, LocalInstant local_target,
                        std::int64_t step_us, bool interactive) {
  // Days since 1899-12-30 to 1970-01-01.
  constexpr double kUnixEpochDays = 25'569.0;
  ClockStep step;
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
