// What the configurator's benchmarks share: the CPU time of the calling
// thread, and the module simulator started and awaited by its ready line.
// A benchmark that starts modsim defines MODSIM_PATH (its CMake target does).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace clockcfg::bench {

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

#ifdef MODSIM_PATH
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
#endif

// The event loop's pulse: a 1 ms timer; the longest gap between two of its
// ticks is the longest time nothing else could run on the UI thread. On a
// busy machine part of a gap can be time the thread was not scheduled at
// all, so the CPU time the UI thread spent in each gap is kept too.
class UiPulse {
 public:
  explicit UiPulse(const QElapsedTimer& clock) : clock_(clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  // Measures from now on, forgetting what was measured before.
  void Start() {
    longest_block_ns = longest_block_at_ns = 0;
    longest_block_cpu = longest_busy_cpu = 0;
    last_ns_ = clock_.nsecsElapsed();
    last_cpu_ = ThreadCpuSeconds();
    timer_.start();
  }
  void Stop() { timer_.stop(); }

  std::function<void()> on_tick;  // after each tick is counted
  qint64 longest_block_ns = 0, longest_block_at_ns = 0;
  double longest_block_cpu = 0, longest_busy_cpu = 0;

 private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    const double cpu = ThreadCpuSeconds();
    if (now - last_ns_ > longest_block_ns) {
      longest_block_ns = now - last_ns_;
      longest_block_at_ns = last_ns_;
      longest_block_cpu = cpu - last_cpu_;
    }
    longest_busy_cpu = std::max(longest_busy_cpu, cpu - last_cpu_);
    last_ns_ = now;
    last_cpu_ = cpu;
    if (on_tick) on_tick();
  }

  const QElapsedTimer& clock_;
  QTimer timer_;
  qint64 last_ns_ = 0;
  double last_cpu_ = 0;
};

}  // namespace clockcfg::bench
