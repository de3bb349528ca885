// The module simulator (tools/modsim) as a child process of a test: started
// with the given options and a 30 s bound of its own, awaited by its ready
// line, stopped by SIGTERM when the object goes. Link the CMake target
// clockcfg_modsim_process to use it (it supplies MODSIM_PATH and builds modsim).
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

namespace clockcfg::testing {

class ModsimProcess {
 public:
  explicit ModsimProcess(QStringList args) {
    args << QStringLiteral("--exit-after-ms") << QStringLiteral("30000");
    process_.setProgram(QStringLiteral(MODSIM_PATH));
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  ~ModsimProcess() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }
  ModsimProcess(const ModsimProcess&) = delete;
  ModsimProcess& operator=(const ModsimProcess&) = delete;

  // True once it printed its ready line (within a few seconds).
  bool WaitReady() {
    QDeadlineTimer deadline(5000);
    while (!output_.contains("modsim: ready")) {
      if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
      output_ += process_.readAllStandardOutput();
    }
    return true;
  }

 private:
  QProcess process_;
  QByteArray output_;
};

}  // namespace clockcfg::testing
