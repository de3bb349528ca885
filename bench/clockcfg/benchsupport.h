// What the configurator's benchmarks share: the CPU time of the calling
// thread, and the module simulator started and awaited by its ready line.
// Each benchmark defines MODSIM_PATH (its CMake target does).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <ctime>

namespace clockcfg::bench {

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Starts modsim with `args` and waits (5 s at most) for it to listen.
inline bool StartModsim(QProcess& modsim, const QStringList& args) {
  modsim.setProgram(QStringLiteral(MODSIM_PATH));
  modsim.setArguments(args);
  modsim.start();
  QByteArray out;
  while (!out.contains("modsim: ready")) {
    if (!modsim.waitForReadyRead(5000)) return false;
    out += modsim.readAllStandardOutput();
  }
  return true;
}

}  // namespace clockcfg::bench
