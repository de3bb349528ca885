// The configurator program: one window, no command line, nothing saved.
#include <QApplication>

#include "assembly.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application name, not a display name: Qt would append a display
  // name to the window caption.
  QApplication::setApplicationName(QString::fromLatin1(clockcfg::kApplicationTitle));
  auto configurator = clockcfg::AssembleConfigurator();
  configurator->window.show();
  return app.exec();
}
