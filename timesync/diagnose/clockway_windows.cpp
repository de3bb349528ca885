#include <windows.h>

#include "clockway.h"
#include "systemclocksetter.h"

namespace timesync {
namespace {

// The Windows Time service, which keeps the clock itself when it runs.
QString TimeServiceState() {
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
    else if (status.dwCurrentState == SERVICE_RUNNING)
      state = QStringLiteral("正在运行，它也按自己的服务器校正本机时钟");
    else
      state = QStringLiteral("未运行");
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return state;
}

}  // namespace

QString ReportClockWay(const DiagnoseOptions&, QTextStream& out) {
  const bool elevated = ProcessIsElevated();
  const bool privileged = HoldsClockRight();
  out << QStringLiteral("管理员身份：")
      << (elevated ? QStringLiteral("已以管理员身份运行") : QStringLiteral("未以管理员身份运行"))
      << u'\n';
  out << QStringLiteral("设置时钟的途径：");
  QString blocked;
  if (privileged) {
    out << QStringLiteral("本程序有设置系统时间的特权（SeSystemtimePrivilege），直接设置\n");
  } else {
    out << QStringLiteral("无\n");
    blocked = QStringLiteral("本程序没有设置系统时间的特权（SeSystemtimePrivilege），"
                             "请以管理员身份运行");
  }
  out << QStringLiteral("Windows时间服务（W32Time）：") << TimeServiceState() << u'\n';
  return blocked;
}

}  // namespace timesync
