// Linux keeps Qt's own message handler and no log file.
#include "messagehandler.h"

namespace desktop {

QString LogFilePath(const QString&) { return {}; }
void InstallMessageHandler(const QString&) {}

}  // namespace desktop
