// The watch's cost: the time-sync program with its window open and idle, or
// with the watch window open watching three SNTP test servers every second,
// the offset plot showing. Prints the process's CPU time over the run (every
// thread: the exchanges run on their own), its resident memory after 1 minute
// and at the end, and the longest time the UI thread could not run (a 1 ms
// pulse, kept in both modes so both pay for it). watch.sh runs both at once.
//
//   timesync_watch_bench idle|watch [minutes]   (default 10; offscreen unless
//                                                QT_QPA_PLATFORM chooses)
// The watch mode starts its servers itself and must run in a private network
// namespace (watch.sh does).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assembly.h"
#include "benchsupport.h"
#include "childprocess.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool watch = argc > 1 && std::strcmp(argv[1], "watch") == 0;
  if (argc < 2 || (!watch && std::strcmp(argv[1], "idle") != 0)) {
    std::fputs("usage: timesync_watch_bench idle|watch [minutes]\n", stderr);
    return 2;
  }
  const double minutes = argc > 2 ? std::atof(argv[2]) : 10.0;
  QApplication app(argc, argv);

  std::vector<std::unique_ptr<sntptools::TestServer>> servers;
  const auto program = timesync::AssembleTimesync();
  program->window.show();
  if (watch) {
    for (const char* offset : {"5000", "-20", "0"}) {
      // The test server stops after a minute unless told to last the run.
      const auto lasting_ms = static_cast<long>((minutes + 2) * 60'000);
      servers.push_back(std::make_unique<sntptools::TestServer>(std::vector<std::string>{
          "--offset-ms", offset, "--exit-after-ms", std::to_string(lasting_ms)}));
      if (servers.back()->port() == 0) {
        std::fputs("sntpserver did not start\n", stderr);
        return 1;
      }
    }
    program->OpenWatch();
    timesync::WatchWindow& w = program->watch->window;
    // In place of the window's default server, the three test servers.
    while (w.ServerList->count() > 0) {
      w.ServerList->setCurrentRow(0);
      w.RemoveClick();
    }
    for (const auto& s : servers) {
      w.ServerEdit->setText(QStringLiteral("127.0.0.1:%1").arg(s->port()));
      w.AddClick();
    }
    w.IntervalBox->setValue(1);
    w.StartClick();
  }

  QElapsedTimer clock;
  clock.start();
  clockcfg::bench::UiPulse pulse(clock);
  const double cpu_start = ProcessCpuSeconds();
  long rss_1min = -1;
  QTimer::singleShot(60'000, [&] { rss_1min = ResidentKiB(); });
  // The first second (servers and window starting) is not counted in the block.
  QTimer::singleShot(1000, [&] { pulse.Start(); });
  QTimer::singleShot(static_cast<int>(minutes * 60'000), &app, &QCoreApplication::quit);
  app.exec();
  pulse.Stop();
  const double seconds = clock.nsecsElapsed() / 1e9;
  const double cpu = ProcessCpuSeconds() - cpu_start;

  std::printf("%s: %.1f s, CPU %.2f s (%.2f %%)\n", watch ? "watch" : "idle", seconds, cpu,
              100.0 * cpu / seconds);
  std::printf("CPU_PERCENT %.4f\n", 100.0 * cpu / seconds);
  std::printf("%s: resident memory after 1 min %ld KiB, at the end %ld KiB\n", watch ? "watch" : "idle",
              rss_1min, ResidentKiB());
  std::printf("%s: longest UI-thread block %.1f ms (UI thread busy %.1f ms of it)\n",
              watch ? "watch" : "idle", pulse.longest_block_ns / 1e6, pulse.longest_block_cpu * 1e3);
  if (watch) {
    for (const auto& s : program->watch->watch.Servers())
      std::printf("watch: %s: %ld answers, %ld usable, %ld lost, %zu kept\n",
                  s.server.Label().toUtf8().constData(), s.history.count, s.history.usable,
                  s.history.lost, s.history.Answers().size());
  }
  return 0;
}
