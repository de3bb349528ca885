#include "private_netns.h"

#include <QNetworkInterface>

#include <fstream>

namespace testsupport {

bool InPrivateNetworkNamespace(std::string* why) {
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& iface : interfaces) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp)) continue;
    if (flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
    if (why) *why = "interface " + iface.name().toStdString() + " is up";
    return false;
  }
  return true;
}

bool InOwnUserNamespace() {
#ifdef _WIN32
  // Only under Wine, whose drive Z: is the host's root, can a Windows program
  // tell; on Windows itself the file is missing and the answer is no.
  std::ifstream map("Z:/proc/self/uid_map");
  if (!map) return false;
#else
  std::ifstream map("/proc/self/uid_map");
#endif
  std::string inside, outside, count;
  map >> inside >> outside >> count;
  return !(inside == "0" && outside == "0" && count == "4294967295");
}

}  // namespace testsupport
