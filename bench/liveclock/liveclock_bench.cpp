// Cost of the live clock: the time-sync window left idle, redrawing its clock
// on every 10 ms tick of Timer2. Prints the process's CPU time over the run,
// the number of ticks and repaints of the time label, and the spread of the
// intervals between ticks (min, median, 99th percentile, max).
//
//   liveclock_bench [seconds]     (default 10; runs offscreen unless a
//                                  platform is chosen with QT_QPA_PLATFORM)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sntpclient.h"
#include "tform1.h"

namespace {

double CpuSeconds(const rusage& u, bool system) {
  const timeval& t = system ? u.ru_stime : u.ru_utime;
  return t.tv_sec + t.tv_usec / 1e6;
}

struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

  timesync::TForm1 window(timesync::LocalNow);
  window.show();
  PaintCounter counter;
  window.Label5->installEventFilter(&counter);

  std::vector<qint64> ticks;
  ticks.reserve(static_cast<std::size_t>(seconds) * 200);
  QElapsedTimer clock;
  bool measuring = false;
  QObject::connect(window.Timer2, &QTimer::timeout, [&] {
    if (measuring) ticks.push_back(clock.nsecsElapsed());
  });

  rusage before{};
  rusage after{};
  double wall = 0;
  // One second to settle (first paints, font loading), then the measured run.
  QTimer::singleShot(1000, [&] {
    counter.paints = 0;
    getrusage(RUSAGE_SELF, &before);
    clock.start();
    measuring = true;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&] {
      getrusage(RUSAGE_SELF, &after);
      wall = clock.nsecsElapsed() / 1e9;
      measuring = false;
      app.quit();
    });
  });
  app.exec();

  const double user = CpuSeconds(after, false) - CpuSeconds(before, false);
  const double sys = CpuSeconds(after, true) - CpuSeconds(before, true);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < ticks.size(); ++i) gaps.push_back((ticks[i] - ticks[i - 1]) / 1e6);
  std::sort(gaps.begin(), gaps.end());

  std::printf("platform %s, %.1f s idle window, Timer2 interval %d ms\n",
              qPrintable(QGuiApplication::platformName()), wall, window.Timer2->interval());
  std::printf("CPU time: %.3f s (user %.3f, system %.3f) = %.1f %% of one core\n", user + sys,
              user, sys, 100.0 * (user + sys) / wall);
  std::printf("ticks: %zu (%.1f per second), repaints of the time label: %d\n", ticks.size(),
              ticks.size() / wall, counter.paints);
  std::printf("tick interval ms: min %.2f, median %.2f, p99 %.2f, max %.2f\n",
              gaps.empty() ? 0 : gaps.front(), Percentile(gaps, 0.5), Percentile(gaps, 0.99),
              gaps.empty() ? 0 : gaps.back());
  return 0;
}
