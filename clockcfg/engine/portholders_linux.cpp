// The holders of a UDP port on Linux: the socket's inode from
// /proc/net/udp, then the processes with a descriptor on that socket.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

#include "portholders.h"

namespace clockcfg {
namespace {

// Bounds on what is read: a busy server has thousands of sockets.
constexpr int kMaxTableLines = 65536;
constexpr int kMaxProcesses = 32768;
constexpr int kMaxDescriptors = 4096;

std::set<QString> SocketInodes(quint16 port) {
  std::set<QString> inodes;
  QFile table(QStringLiteral("/proc/net/udp"));
  if (!table.open(QIODevice::ReadOnly)) return inodes;
  table.readLine(4096);  // the heading
  for (int n = 0; n < kMaxTableLines && !table.atEnd(); ++n) {
    const QList<QByteArray> fields = table.readLine(4096).simplified().split(' ');
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    if (fields.size() < 10) continue;
    const QList<QByteArray> local = fields[1].split(':');
    bool ok = false;
    if (local.size() == 2 && local[1].toUInt(&ok, 16) == port && ok && fields[9] != "0")
      inodes.insert(QString::fromLatin1(fields[9]));
  }
  return inodes;
}

}  // namespace

std::vector<PortHolder> UdpPortHolders(quint16 port) {
  std::vector<PortHolder> holders;
  const std::set<QString> inodes = SocketInodes(port);
  if (inodes.empty()) return holders;
  const QStringList processes =
      QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  for (int p = 0; p < processes.size() && p < kMaxProcesses; ++p) {
    const QString& pid = processes[p];
    const QStringList fds =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (int f = 0; f < fds.size() && f < kMaxDescriptors; ++f) {
      const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid, fds[f]));
      // "socket:[12345]", which symLinkTarget gives as a path ending in it.
      const qsizetype open = target.lastIndexOf(QStringLiteral("socket:["));
      if (open < 0 || !inodes.count(target.mid(open + 8).chopped(1))) continue;
      QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
      QString name;
      if (comm.open(QIODevice::ReadOnly)) name = QString::fromUtf8(comm.readLine(64)).trimmed();
      holders.push_back({name, pid.toUInt()});
      break;
    }
    if (holders.size() >= static_cast<size_t>(kMaxPortHolders)) break;
  }
  return holders;
}

}  // namespace clockcfg
