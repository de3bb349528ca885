// Who holds a local UDP port, for the message that port 60000 is taken:
// the programs whose sockets are bound to it, by name and process number,
// from the system's socket table (GetExtendedUdpTable on Windows, /proc on
// Linux). Empty when none is found or the system does not say (another
// user's process on Linux).
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace clockcfg {

struct PortHolder {
  QString program;  // the program's file name; empty when the system keeps it to itself
  quint32 pid = 0;
  bool operator==(const PortHolder&) const = default;
};

// At most kMaxPortHolders, each name escaped and bounded.
inline constexpr int kMaxPortHolders = 8;
std::vector<PortHolder> UdpPortHolders(quint16 port);

// "clockcfg（进程号1234）、进程号4" — how the message names them.
QString PortHoldersText(const std::vector<PortHolder>& holders);

}  // namespace clockcfg
