#include "directclocksetter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#endif

namespace timesync {

#ifdef _WIN32

namespace {

// "（错误N：description）" for a Windows error code.
QString ErrorDetail(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const QString description =
      n != 0 && text != nullptr ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed()
                                : QString();
  if (text != nullptr) LocalFree(text);
  return QStringLiteral("（错误%1：%2）").arg(code).arg(description);
}

void Refused(const QString& why, DWORD code) {
  qCWarning(lcClock).noquote() << QStringLiteral("时钟未设置：") + why + ErrorDetail(code);
}

}  // namespace

WindowsClock SystemWindowsClock() {
  WindowsClock clock;
  clock.now_ticks = [] {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  };
  clock.set = [](std::int64_t ticks, unsigned long* error) {
    ULARGE_INTEGER at{};
    at.QuadPart = static_cast<ULONGLONG>(ticks);
    const FILETIME target{at.LowPart, at.HighPart};
    SYSTEMTIME utc{};
    if (FileTimeToSystemTime(&target, &utc) && ::SetSystemTime(&utc)) return true;
    *error = GetLastError();
    return false;
  };
  return clock;
}

// SetSystemTime needs the system-time privilege enabled in the process
// token; it is enabled just around the set and then put back. Windows gives
// that privilege only to an elevated administrator: anyone else's token
// lacks it, the enabling "succeeds" with ERROR_NOT_ALL_ASSIGNED and the set
// is refused.
bool DirectClockSetter::SetClock(const ClockStep& step) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    Refused(QStringLiteral("无法打开本进程的访问令牌"), GetLastError());
    return false;
  }
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous{};
  DWORD previous_size = sizeof(previous);
  if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &wanted.Privileges[0].Luid) ||
      !AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous,
                             &previous_size)) {
    Refused(QStringLiteral("无法启用设置系统时间的特权"), GetLastError());
    CloseHandle(token);
    return false;
  }
  const bool lacking = GetLastError() == ERROR_NOT_ALL_ASSIGNED;
  // The clock moved by the step from where it reads now: the time that
  // passed since the reply arrived is kept, not lost.
  unsigned long error = 0;
  const bool ok = clock_.set(NearestMillisecondTicks(clock_.now_ticks(), step.step_us), &error);
  AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
  CloseHandle(token);
  if (!ok)
    Refused(lacking ? QStringLiteral("本程序没有设置时钟的权限（请以管理员身份运行），系统拒绝设置时钟")
                    : QStringLiteral("系统拒绝设置时钟"),
            error);
  return ok;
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

}  // namespace timesync
