#include "private_netns.h"

#include <QNetworkInterface>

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

}  // namespace testsupport
