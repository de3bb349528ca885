// The time-sync client: one window until it is closed. The application title
// stays the framework's default, the executable's name.
#include <QApplication>

#include "assembly.h"
#include "diagnose.h"

int main(int argc, char** argv) {
  // The diagnosis is for a terminal: it runs before, and without, a window.
  if (timesync::WantsDiagnose(argc, argv)) return timesync::DiagnoseMain(argc, argv);
  QApplication app(argc, argv);
  const auto program = timesync::AssembleTimesync();
  program->window.show();
  return app.exec();
}
