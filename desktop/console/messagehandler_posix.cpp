// Linux keeps Qt's own message handler and no log file.
#include <QLoggingCategory>

#include "messagehandler.h"

namespace desktop {

QString LogFilePath(const QString&) { return {}; }
void InstallMessageHandler(const QString&) {}

void KeepLogOffTheTerminal() {
  // Rules set here yield to QT_LOGGING_RULES and QT_LOGGING_CONF.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

}  // namespace desktop
