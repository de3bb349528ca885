// Cost of the live clock: the time-sync window left idle, redrawing its clock
// on every 10 ms tick of Timer2, or, as the yardstick, a bare Qt program with
// one QLabel in the same font set to the current time every 10 ms by a plain
// QTimer. Prints the process's CPU time over the run, the number of ticks and
// repaints of the time label, and the spread of the intervals between ticks
// (min, median, 99th percentile, max). run.sh runs both at once.
//
//   liveclock_bench window|reference [seconds]   (default 10; offscreen
//                                      unless QT_QPA_PLATFORM chooses)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTime>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// What a plain Qt program would do: a label of the clock's size and font,
// setText with the formatted time on every timeout of a default timer.
struct Reference {
  QLabel label;
  QTimer timer;
  Reference() {
    QFont font;
    font.setFamilies({QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN")});
    font.setPixelSize(48);
    font.setBold(true);
    label.setFont(font);
    label.setGeometry(702, 91, 313, 41);
    label.setText(QStringLiteral("23:59:59:999"));
    QObject::connect(&timer, &QTimer::timeout, &label, [this] {
      label.setText(QTime::currentTime().toString(QStringLiteral("h:mm:ss:zzz")));
    });
    timer.start(10);
  }
};

int Usage() {
  std::fprintf(stderr, "usage: liveclock_bench window|reference [seconds]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const bool reference = std::strcmp(argv[1], "reference") == 0;
  if (!reference && std::strcmp(argv[1], "window") != 0) return Usage();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

  std::unique_ptr<timesync::TForm1> window;
  std::unique_ptr<Reference> bare;
  QWidget* shown = nullptr;
  QWidget* time_label = nullptr;
  QTimer* ticker = nullptr;
  if (reference) {
    bare = std::make_unique<Reference>();
    shown = time_label = &bare->label;
    ticker = &bare->timer;
  } else {
    window = std::make_unique<timesync::TForm1>(timesync::LocalNow);
    shown = window.get();
    time_label = window->Label5;
    ticker = window->Timer2;
  }
  shown->show();
  PaintCounter counter;
  time_label->installEventFilter(&counter);

  std::vector<qint64> ticks;
  ticks.reserve(static_cast<std::size_t>(seconds) * 200);
  QElapsedTimer clock;
  bool measuring = false;
  QObject::connect(ticker, &QTimer::timeout, [&] {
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

  const char* what = reference ? "reference QLabel" : "timesync window";
  std::printf("%-16s platform %s, %.1f s idle, timer interval %d ms\n", what,
              qPrintable(QGuiApplication::platformName()), wall, ticker->interval());
  std::printf("%-16s CPU time: %.3f s (user %.3f, system %.3f) = %.2f %% of one core\n", what,
              user + sys, user, sys, 100.0 * (user + sys) / wall);
  std::printf("%-16s ticks: %zu (%.1f per second), repaints of the time label: %d\n", what,
              ticks.size(), ticks.size() / wall, counter.paints);
  std::printf("%-16s tick interval ms: min %.2f, median %.2f, p99 %.2f, max %.2f\n", what,
              gaps.empty() ? 0 : gaps.front(), Percentile(gaps, 0.5), Percentile(gaps, 0.99),
              gaps.empty() ? 0 : gaps.back());
  std::printf("CPU_PERCENT %.3f\n", 100.0 * (user + sys) / wall);
  return 0;
}
