// The time-sync client: one window until it is closed. The application title
// stays the framework's default, the executable's name.
#include <QApplication>

#include "assembly.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto program = timesync::AssembleTimesync();
  program->window.show();
  return app.exec();
}
