// The assembled configurator (window offscreen, real endpoint and timer) under
// a stream of foreign datagrams during a search: by default 255 simulated
// modules answer while a second process sends 10,000 small junk datagrams per
// second for 10 s to port 60000. Prints the longest time the UI thread went
// without running its event loop, when the search ended (it should end about
// 2.2 s after its start), the datagrams received, handled and dropped, and
// peak memory. Bounded: the sender stops after --seconds, the program after
// the sender plus a few seconds (60 s at most). Must run inside the private
// network namespace (bench/clockcfg/flood.sh).
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "assembly.h"
#include "benchsupport.h"
#include "private_netns.h"

namespace {

using namespace clockcfg;
using bench::StartModsim;

// The sender process: `rate` datagrams of `size` bytes per second for
// `seconds`, to 127.0.0.1:port, spread over the milliseconds; each of
// random bytes with `random`, else all 'J'. Prints the number sent.
int SendJunk(int rate, int seconds, int size, int port, bool random) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 2;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<char> junk(static_cast<std::size_t>(size), 'J');
  std::mt19937 bytes(60000);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long long total = static_cast<long long>(rate) * seconds;
  long long sent = 0;
  for (int ms = 0; ms < seconds * 1000; ++ms) {
    // Datagrams due by the end of this millisecond.
    const long long due = total * (ms + 1) / (static_cast<long long>(seconds) * 1000);
    for (; sent < due; ++sent) {
      if (random)
        for (char& b : junk) b = static_cast<char>(bytes());
      ::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  ::close(fd);
  std::printf("%lld\n", sent);
  return 0;
}

class RecordingDialogs : public OperatorDialogs {
 public:
  Answer Confirm(const QString&) override { return Answer::kNo; }
  void ShowMessage(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
  void ShowError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string_view(argv[1]) == "--send-junk")
    return SendJunk(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                    std::string_view(argv[6]) == "random");

  QApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  const QCommandLineOption modules_opt(QStringLiteral("modules"), QStringLiteral("Simulated modules answering the search (default 255)."), QStringLiteral("N"), QStringLiteral("255"));
  const QCommandLineOption rate_opt(QStringLiteral("rate"), QStringLiteral("Foreign datagrams per second (default 10000)."), QStringLiteral("N"), QStringLiteral("10000"));
  const QCommandLineOption seconds_opt(QStringLiteral("seconds"), QStringLiteral("How long the foreign sender runs, 1..30 s (default 10)."), QStringLiteral("S"), QStringLiteral("10"));
  const QCommandLineOption size_opt(QStringLiteral("size"), QStringLiteral("Bytes per foreign datagram (default 16)."), QStringLiteral("BYTES"), QStringLiteral("16"));
  const QCommandLineOption random_opt(QStringLiteral("random"), QStringLiteral("Foreign datagrams of random bytes instead of all 'J' (with --size 368 some carry a reply code at byte 140)."));
  p.addOptions({modules_opt, rate_opt, seconds_opt, size_opt, random_opt});
  p.process(app);
  const int modules = p.value(modules_opt).toInt();
  const int rate = std::clamp(p.value(rate_opt).toInt(), 1, 200000);
  const int seconds = std::clamp(p.value(seconds_opt).toInt(), 1, 30);
  const int size = std::clamp(p.value(size_opt).toInt(), 0, 1400);

  // The search broadcasts through every adapter that is up; outside the
  // private namespace that is the real network. modsim refuses there too,
  // but not with --modules 0.
  std::string why;
  if (!testsupport::InPrivateNetworkNamespace(&why)) {
    std::fprintf(stderr, "refusing to search: %s; run bench/clockcfg/flood.sh\n", why.c_str());
    return 2;
  }

  QProcess modsim;
  if (modules > 0 &&
      !StartModsim(modsim, {QStringLiteral("--modules"), QString::number(modules),
                            QStringLiteral("--exit-after-ms"), QStringLiteral("60000")})) {
    std::fprintf(stderr, "modsim did not start\n");
    return 2;
  }

  RecordingDialogs dialogs;
  auto configurator = AssembleConfigurator(&dialogs);
  configurator->window.show();
  ExchangeEngine& engine = configurator->engine;

  QElapsedTimer clock;
  qint64 search_end_ns = -1;
  configurator->timer.SetTickHandler([&] {
    engine.Timer1Timer();
    if (engine.Mode() == OperationMode::Idle && search_end_ns < 0) search_end_ns = clock.nsecsElapsed();
  });

  bench::UiPulse pulse(clock);

  QProcess sender;
  sender.setProgram(QCoreApplication::applicationFilePath());
  sender.setArguments({QStringLiteral("--send-junk"), QString::number(rate), QString::number(seconds),
                       QString::number(size), QString::number(kLocalPort),
                       p.isSet(random_opt) ? QStringLiteral("random") : QStringLiteral("fixed")});
  QObject::connect(&sender, &QProcess::finished, &app, [&] {
    // Let what is still queued drain, then stop.
    QTimer::singleShot(2000, &app, &QCoreApplication::quit);
  });
  const int limit_ms = std::min(60000, seconds * 1000 + 20000);
  QTimer::singleShot(limit_ms, &app, [&] {
    std::fprintf(stderr, "bench did not finish in time\n");
    app.exit(3);
  });
  // A UI thread blocked past the limit cannot run the timer above.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms + 10000);
    while (!finished && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (finished) return;
    std::printf("longest UI-thread block:  > %.1f s (UI thread still blocked; stopped)\n", (limit_ms + 10000) / 1e3);
    std::fflush(stdout);
    std::_Exit(4);
  });

  QTimer::singleShot(300, &app, [&] {
    clock.start();
    pulse.Start();
    configurator->window.Button1Click();  // search; the endpoint opens here
    sender.start();
  });
  const int rc = app.exec();
  finished = true;
  watchdog.join();
  pulse.Stop();
  sender.waitForFinished(3000);
  const QByteArray sent = sender.readAllStandardOutput().trimmed();
  modsim.terminate();
  modsim.waitForFinished(3000);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("foreign datagrams:        %d/s x %d s, %d %s bytes each (%s sent)\n", rate, seconds, size,
              p.isSet(random_opt) ? "random" : "'J'", sent.isEmpty() ? "?" : sent.constData());
  std::printf("modules answering:        %d\n", modules);
  std::printf("longest UI-thread block:  %.1f ms (at %.2f s; %.1f ms of it on the CPU)\n", pulse.longest_block_ns / 1e6,
              pulse.longest_block_at_ns / 1e9, pulse.longest_block_cpu * 1e3);
  std::printf("longest busy stretch:     %.1f ms of UI-thread CPU between two turns of the event loop\n",
              pulse.longest_busy_cpu * 1e3);
  if (search_end_ns >= 0)
    std::printf("search ended after:       %.2f s\n", search_end_ns / 1e9);
  else
    std::printf("search ended after:       (not within the run)\n");
  std::printf("status line:              %s\n", qPrintable(configurator->window.findChild<QLabel*>(QStringLiteral("Label9"))->text()));
  std::printf("modules listed:           %d\n", configurator->table.DeviceCount());
  std::printf("datagrams received:       %llu\n", static_cast<unsigned long long>(configurator->endpoint.DatagramsReceived()));
  std::printf("datagrams handled:        %llu\n", static_cast<unsigned long long>(configurator->endpoint.DatagramsHandled()));
  std::printf("datagrams dropped:        %llu (endpoint queue full)\n", static_cast<unsigned long long>(configurator->endpoint.DatagramsDropped()));
  std::printf("peak memory (max RSS):    %ld KiB\n", usage.ru_maxrss);
  return rc;
}
