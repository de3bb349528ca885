#include <windows.h>

#include <QByteArray>

#include <cstring>
#include <iterator>

#include "clockway.h"
#include "systemclocksetter.h"

namespace timesync {
namespace {

// SERVICE_TRIGGER_INFO begins with its number of triggers (a DWORD); the
// MinGW headers name the query but not the structure.
DWORD TriggerCount(const QByteArray& info) {
  DWORD count = 0;
  if (info.size() >= static_cast<qsizetype>(sizeof(count))) std::memcpy(&count, info.constData(), sizeof(count));
  return count;
}

// The Windows Time service, which keeps the clock itself when it runs or
// starts by itself: its state, start type and triggers, and the type of
// synchronisation it is set to.
TimeServiceFacts ReadTimeService() {
  TimeServiceFacts f;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) {
    f.problem = QStringLiteral("错误%1").arg(GetLastError());
    return f;
  }
  SC_HANDLE service = OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
  if (service == nullptr) {
    const DWORD error = GetLastError();
    f.asked = error == ERROR_SERVICE_DOES_NOT_EXIST;
    f.installed = false;
    f.problem = QStringLiteral("错误%1").arg(error);
    CloseServiceHandle(manager);
    return f;
  }
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service, &status)) {
    f.problem = QStringLiteral("错误%1").arg(GetLastError());
  } else {
    f.asked = true;
    f.running = status.dwCurrentState == SERVICE_RUNNING;
    // The configuration's size first, then the configuration (bounded).
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    if (needed > 0 && needed < 64 * 1024) {
      QByteArray buffer(static_cast<qsizetype>(needed), Qt::Uninitialized);
      auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
      if (QueryServiceConfigW(service, config, needed, &needed)) {
        switch (config->dwStartType) {
          case SERVICE_AUTO_START: case SERVICE_BOOT_START: case SERVICE_SYSTEM_START:
            f.start = TimeServiceFacts::Start::kAutomatic; break;
          case SERVICE_DEMAND_START: f.start = TimeServiceFacts::Start::kManual; break;
          case SERVICE_DISABLED: f.start = TimeServiceFacts::Start::kDisabled; break;
        }
      }
    }
    needed = 0;
    QueryServiceConfig2W(service, SERVICE_CONFIG_TRIGGER_INFO, nullptr, 0, &needed);
    if (needed > 0 && needed < 64 * 1024) {
      QByteArray buffer(static_cast<qsizetype>(needed), Qt::Uninitialized);
      if (QueryServiceConfig2W(service, SERVICE_CONFIG_TRIGGER_INFO,
                               reinterpret_cast<BYTE*>(buffer.data()), needed, &needed))
        f.triggered = TriggerCount(buffer) > 0;
    }
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // Parameters\Type: NoSync, NTP, NT5DS or AllSync.
  wchar_t type[64] = {};
  DWORD size = sizeof(type);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters",
                   L"Type", RRF_RT_REG_SZ, nullptr, type, &size) == ERROR_SUCCESS)
    f.type = QString::fromWCharArray(type);
  // A PC in an Active Directory domain has a DNS domain of its own.
  wchar_t domain[256] = {};
  DWORD length = static_cast<DWORD>(std::size(domain));
  f.domain_member = GetComputerNameExW(ComputerNameDnsDomain, domain, &length) && length > 0;
  return f;
}

// An administrator's account whose programs start with the limited token:
// a program that asks (the window's manifest) gets the consent prompt.
bool ElevationOnRequest() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  const bool limited = GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size) &&
                       type == TokenElevationTypeLimited;
  CloseHandle(token);
  return limited;
}

}  // namespace

ClockWayFound ReportClockWay(const DiagnoseOptions&, QTextStream& out) {
  const bool elevated = ProcessIsElevated();
  const bool privileged = HoldsClockRight();
  out << QStringLiteral("以管理员身份运行：") << (elevated ? QStringLiteral("是") : QStringLiteral("否"))
      << u'\n';
  out << QStringLiteral("设置时钟的途径：");
  ClockWayFound found;
  if (privileged) {
    found.way = ClockWay::kDirect;
    out << QStringLiteral("本程序有设置系统时间的特权（SeSystemtimePrivilege），直接设置\n");
  } else {
    found.way = ElevationOnRequest() ? ClockWay::kElevationAsked : ClockWay::kNotElevated;
    out << QStringLiteral("无\n");
    found.blocked = QStringLiteral("本程序没有设置系统时间的特权（SeSystemtimePrivilege）");
  }
  found.time_service = ReadTimeService();
  out << QStringLiteral("Windows时间服务（W32Time）：") << TimeServiceText(found.time_service) << u'\n';
  return found;
}

}  // namespace timesync
