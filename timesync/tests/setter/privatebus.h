// A private message bus for tests: a dbus-daemon of its own, listening on a
// socket in a temporary folder, so that nothing reaches the machine's system
// bus or its time service. The daemon is found through the DBUS_DAEMON
// environment variable, then the path found when the build was configured,
// then PATH; a test skips with the reason when there is none.
#pragma once

#include <QStandardPaths>
#include <QtGlobal>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "childprocess.h"

namespace timesync::testing {

// Run as root in a user namespace of their own, the tests would still be
// root to the machine's system bus, and its time service would set the real
// clock for them. So every test process points the program's setter at a bus
// that does not exist, and only a test that starts its own private bus points
// it there, and back here when done.
inline constexpr char kAbsentSystemBus[] = "unix:path=/nonexistent/system_bus_socket";
inline void KeepOffTheSystemBus() { qputenv("DBUS_SYSTEM_BUS_ADDRESS", kAbsentSystemBus); }

inline std::string DbusDaemonPath() {
  if (const char* set = std::getenv("DBUS_DAEMON"); set != nullptr && *set != '\0') return set;
#ifdef DBUS_DAEMON_PATH
  if (std::string found = DBUS_DAEMON_PATH; !found.empty() && found.find("NOTFOUND") == std::string::npos)
    return found;
#endif
  return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).toStdString();
}

class PrivateBus {
 public:
  PrivateBus() {
    const std::string daemon = DbusDaemonPath();
    if (daemon.empty() || !dir_.isValid()) return;
    const std::string config = dir_.filePath(QStringLiteral("bus.conf")).toStdString();
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir="
                          << dir_.path().toStdString()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    daemon_ = std::make_unique<sntptools::ChildProcess>(std::vector<std::string>{
        daemon, "--config-file=" + config, "--nofork", "--nopidfile", "--print-address"});
    if (auto line = daemon_->ReadLine(5000); line && line->rfind("unix:", 0) == 0)
      address_ = *line;
  }
  // Empty when no daemon could be started.
  const std::string& address() const { return address_; }
  QString qaddress() const { return QString::fromStdString(address_); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<sntptools::ChildProcess> daemon_;
  std::string address_;
};

}  // namespace timesync::testing
