/*
 * Runs a handler so that any std::exception it throws is shown in the error box, and builds that
 * box's text.
 */
#include "operatordialogs.h"

#include <exception>

namespace clockcfg {

void RunEvent(OperatorDialogs& dialogs, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs.ShowError(QString::fromUtf8(e.what()));
  }
}

QString ErrorBoxText(const QString& message) { return message + u'.'; }

}  // namespace clockcfg
