// Linux has no console twin: one program answers the terminal and opens the
// window.
#include "windowlaunch.h"

namespace desktop {

bool IsConsoleTwin() { return false; }

namespace {

class NoStarter : public ProcessStarter {
 public:
  QString Start(const QString&, const QString&) override {
    return QStringLiteral("本平台没有控制台版本");
  }
};

}  // namespace

ProcessStarter& SystemProcessStarter() {
  static NoStarter starter;
  return starter;
}

}  // namespace desktop
