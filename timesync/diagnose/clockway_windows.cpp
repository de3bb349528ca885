#include <windows.h>

#include "clockway.h"
#include "systemclocksetter.h"

namespace timesync {
namespace {

// The Windows Time service, which keeps the clock itself when it runs.
QString TimeServiceState(bool* running) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr)
    return QStringLiteral("无法查询（错误%1）").arg(GetLastError());
  SC_HANDLE service = OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS);
  QString state;
  if (service == nullptr) {
    const DWORD error = GetLastError();
    state = error == ERROR_SERVICE_DOES_NOT_EXIST ? QStringLiteral("未安装")
                                                  : QStringLiteral("无法查询（错误%1）").arg(error);
  } else {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status))
      state = QStringLiteral("无法查询（错误%1）").arg(GetLastError());
    else if ((*running = status.dwCurrentState == SERVICE_RUNNING))
      state = QStringLiteral("正在运行，它也按自己的服务器校正本机时钟");
    else
      state = QStringLiteral("未运行");
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return state;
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
    found.way = ClockWay::kNotElevated;
    out << QStringLiteral("无\n");
    found.blocked = QStringLiteral("本程序没有设置系统时间的特权（SeSystemtimePrivilege）");
  }
  out << QStringLiteral("Windows时间服务（W32Time）：") << TimeServiceState(&found.time_service_running)
      << u'\n';
  return found;
}

}  // namespace timesync
