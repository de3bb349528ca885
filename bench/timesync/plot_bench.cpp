// The watch plot's cost to draw: the watch window with four servers, each
// with a full history of 86,400 answers at 1 s (24 hours, a lost answer now
// and then and one silent spell, so the lines break), shown offscreen. For
// the default span (the last 10 minutes) and the whole history, each frame is
// what the window does when answers come in: RefreshPlot (the points thinned
// out of the history, the pieces, the summary) and a turn of the event loop
// (deferred layout, the window's own repaint), then the plot drawn into an
// image of its size on the screen. Prints milliseconds per frame of the UI
// thread's CPU time (what the frame costs, whatever else the machine runs):
// median, mean and the slowest, the median split into refresh and drawing;
// and the median on the wall clock.
//
//   timesync_plot_bench [frames [folder]]   (default 30; offscreen unless QT_QPA_PLATFORM chooses)
//
// With a folder, the window and the last frame of each span are saved there
// as PNG images (watch-window.png, plot-10min.png, plot-whole.png) to be
// looked at.
// Fakes stand in for the exchanges: nothing goes on the network.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "watchfakes.h"
#include "watchwindow.h"

namespace {

// This thread's CPU time in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Figures {
  double median = 0, mean = 0, slowest = 0;
};
Figures Of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size()),
          ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QApplication app(argc, argv);

  using namespace timesync;
  constexpr int kServers = 4;
  constexpr int kAnswers = 86'400;
  FakeExchanges exchanges;
  FakeTicker ticker;
  ServerWatch watch({.exchanges = exchanges, .ticker = ticker});
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  WatchWindow w(watch, [now] { return now; });
  for (int s = 0; s < kServers; ++s) {
    w.ServerEdit->setText(QStringLiteral("192.168.0.%1:123").arg(69 + s));
    w.AddClick();
  }
  w.StartClick();
  std::vector<int> ids;
  for (const auto& started : exchanges.started) ids.push_back(started.id);

  QElapsedTimer fill;
  fill.start();
  std::mt19937 random(26);
  std::normal_distribution<double> jitter_us(0, 150);
  const double base_us[kServers] = {5'000'000, -20'000, 0, 1'500};
  double walk_us[kServers] = {};
  for (int i = 0; i < kAnswers; ++i) {
    const std::int64_t at = now - static_cast<std::int64_t>(kAnswers - i) * 1'000'000;
    for (int s = 0; s < kServers; ++s) {
      walk_us[s] += jitter_us(random) / 10;
      // Now and then a lost answer, and the second server silent for an hour.
      const bool lost = (i + 131 * s) % 997 == 0 || (s == 1 && i >= 40'000 && i < 43'600);
      if (lost) {
        watch.Answered(ids[s], Lost(at));
      } else {
        const auto offset = static_cast<std::int64_t>(base_us[s] + walk_us[s] + jitter_us(random) +
                                                      200 * std::sin(i / 3000.0));
        watch.Answered(ids[s], Usable(at, offset, 300 + static_cast<std::int64_t>(std::abs(jitter_us(random)))));
      }
    }
    watch.Tick();
  }
  std::printf("plot: %d servers x %zu answers kept (filled in %.1f s)\n", kServers,
              watch.Servers().front().history.Answers().size(), fill.elapsed() / 1e3);

  w.resize(692, 693);
  w.show();
  QCoreApplication::processEvents();
  QImage image(w.PlotView->size() * w.PlotView->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(w.PlotView->devicePixelRatioF());
  std::printf("plot: drawn at %d x %d pixels, %d frames each\n", image.width(), image.height(), frames);

  for (const bool whole : {false, true}) {
    w.WholeHistory->setChecked(whole);
    std::vector<double> refresh_ms, draw_ms, frame_ms, wall_ms;
    QElapsedTimer clock;
    for (int f = -2; f < frames; ++f) {  // two frames to warm up
      clock.start();
      const double start = ThreadCpuMs();
      w.RefreshPlot();
      QCoreApplication::processEvents();
      const double refreshed = ThreadCpuMs();
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        w.PlotView->render(&painter);
      }
      const double drawn = ThreadCpuMs();
      if (f < 0) continue;
      refresh_ms.push_back(refreshed - start);
      draw_ms.push_back(drawn - refreshed);
      frame_ms.push_back(drawn - start);
      wall_ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (!folder.isEmpty()) {
      const QString name = whole ? QStringLiteral("plot-whole.png") : QStringLiteral("plot-10min.png");
      image.save(QDir(folder).filePath(name));
      if (!whole) w.grab().save(QDir(folder).filePath(QStringLiteral("watch-window.png")));
    }
    const char* what = whole ? "whole history (24 h)" : "last 10 minutes";
    const Figures r = Of(refresh_ms), d = Of(draw_ms), t = Of(frame_ms), c = Of(wall_ms);
    std::printf("plot, %s: frame CPU %.2f ms median, %.2f ms mean, %.2f ms slowest "
                "(refresh %.2f ms, draw %.2f ms median); wall clock %.2f ms median\n",
                what, t.median, t.mean, t.slowest, r.median, d.median, c.median);
  }
  return 0;
}
