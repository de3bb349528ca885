// Windows: the program sets the clock itself, with the system-time privilege
// that only an elevated administrator's token holds. There is no time
// service to ask instead.
#include <windows.h>

#include <vector>

#include "systemclocksetter.h"

namespace timesync {

namespace {

// The process token's information of `kind`, or empty.
std::vector<unsigned char> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> data(size);
  if (size == 0 || !GetTokenInformation(token, kind, data.data(), size, &size)) data.clear();
  CloseHandle(token);
  return data;
}

}  // namespace

bool HoldsClockRight() {
  LUID wanted{};
  if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &wanted)) return false;
  const std::vector<unsigned char> data = TokenInformation(TokenPrivileges);
  if (data.size() < sizeof(TOKEN_PRIVILEGES)) return false;
  const auto* held = reinterpret_cast<const TOKEN_PRIVILEGES*>(data.data());
  for (DWORD i = 0; i < held->PrivilegeCount; ++i) {
    const LUID& luid = held->Privileges[i].Luid;
    if (luid.LowPart == wanted.LowPart && luid.HighPart == wanted.HighPart) return true;
  }
  return false;
}

bool ProcessIsElevated() {
  const std::vector<unsigned char> data = TokenInformation(TokenElevation);
  return data.size() >= sizeof(TOKEN_ELEVATION) &&
         reinterpret_cast<const TOKEN_ELEVATION*>(data.data())->TokenIsElevated != 0;
}

bool SystemClockSetter::SetClock(const ClockStep& step) {
  return DirectClockSetter().SetClock(step);
}

}  // namespace timesync
