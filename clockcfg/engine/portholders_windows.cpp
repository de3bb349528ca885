// The holders of a UDP port on Windows: the owner process of each socket
// bound to it in the system's UDP table, named by its image file.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <QByteArray>
#include <QFileInfo>

#include "portholders.h"

namespace clockcfg {
namespace {

QString ProgramOf(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};  // the system's own, or another session's
  wchar_t path[MAX_PATH * 2];
  DWORD size = static_cast<DWORD>(std::size(path));
  QString name;
  if (QueryFullProcessImageNameW(process, 0, path, &size))
    name = QFileInfo(QString::fromWCharArray(path, static_cast<qsizetype>(size))).fileName();
  CloseHandle(process);
  return name;
}

}  // namespace

std::vector<PortHolder> UdpPortHolders(quint16 port) {
  std::vector<PortHolder> holders;
  // The table's size first; it may grow between the calls.
  ULONG size = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    QByteArray table(static_cast<qsizetype>(size), Qt::Uninitialized);
    const DWORD result = GetExtendedUdpTable(size > 0 ? table.data() : nullptr, &size, FALSE, AF_INET,
                                             UDP_TABLE_OWNER_PID, 0);
    if (result == ERROR_INSUFFICIENT_BUFFER) {
      if (size > 16 * 1024 * 1024) return holders;
      continue;
    }
    if (result != NO_ERROR || table.isEmpty()) return holders;
    const auto* rows = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(table.constData());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const MIB_UDPROW_OWNER_PID& row = rows->table[i];
      if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
      holders.push_back({ProgramOf(row.dwOwningPid), static_cast<quint32>(row.dwOwningPid)});
      if (holders.size() >= static_cast<size_t>(kMaxPortHolders)) break;
    }
    return holders;
  }
  return holders;
}

}  // namespace clockcfg
