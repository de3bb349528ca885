// One search against many simulated modules that each answer every broadcast
// several times (by default 255 modules, three answers each), through the real
// engine, UdpEndpoint and QtRetryTimer. Prints the modules listed, datagrams
// sent by the simulator, received and handled, what the kernel dropped, CPU
// time spent in the handlers and peak memory. Exits 1 unless every module was
// listed. Must run inside the private network namespace (bench/clockcfg/run.sh).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include "benchsupport.h"
#include "exchangeengine.h"
#include "private_netns.h"
#include "udpendpoint.h"

namespace {

using namespace clockcfg;
using bench::ThreadCpuSeconds;

// The kernel's count of UDP datagrams dropped for a full receive queue, in
// this network namespace.
long long UdpReceiveBufferErrors() {
  // /proc/net/snmp has two lines starting "Udp:": first the field names, then their values in the
  // same order. The first is kept as the header, and the value is taken from the second at the
  // same position.
  QFile f(QStringLiteral("/proc/net/snmp"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  QList<QByteArray> header;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("Udp: ")) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (header.isEmpty()) {
      header = fields;
      continue;
    }
    // Position 0 is the "Udp:" label and -1 means the name is absent, so only i > 0 picks a real
    // column. A file that won't open, has no second Udp line or lacks RcvbufErrors gives -1.
    const qsizetype i = header.indexOf("RcvbufErrors");
    return i > 0 && i < fields.size() ? fields[i].toLongLong() : -1;
  }
  return -1;
}

// An EngineView that draws nothing. It keeps the last status text and counts redraws and trace
// calls so main can print them after the run. It reads the DeviceTable by reference, so the table
// must outlive it; main declares the table first.
class CountingView : public EngineView {
 public:
  CountingView(bool trace, int redraw_ns_per_row, const DeviceTable& table)
      : trace_(trace), redraw_ns_per_row_(redraw_ns_per_row), table_(table) {}
  // Stands for a window redrawing every listed row (busy, as a UI thread is).
  void RefreshDeviceGrid() override {
    ++grid_redraws;
    // The spin is bounded by thread CPU time, not wall time, so time the thread spends descheduled
    // does not shorten the simulated work. Example: 1000 ns per row with 200 rows listed spins 0.2
    // ms, and later redraws cost more as the list grows. At 0 ns per row the loop is skipped.
    const double until = ThreadCpuSeconds() + 1e-9 * redraw_ns_per_row_ * table_.DeviceCount();
    while (redraw_ns_per_row_ > 0 && ThreadCpuSeconds() < until) {
    }
  }
  void ShowDeviceRow(int) override {}
  void ShowDeviceFields(int) override {}
  void SetStatusText(const QString& text) override { status = text; }
  // Trace text is only counted; whether it is built at all follows TraceEnabled, which reports
  // --trace.
  void Trace(const QString&) override { ++trace_lines; }
  void ReportError(const QString& message) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(message));
  }
  bool TraceEnabled() const override { return trace_; }
  QString status;
  long long grid_redraws = 0;
  long long trace_lines = 0;

 private:
  bool trace_;
  int redraw_ns_per_row_;
  const DeviceTable& table_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  const QCommandLineOption modules_opt(QStringLiteral("modules"), QStringLiteral("Simulated modules (default 255)."), QStringLiteral("N"), QStringLiteral("255"));
  const QCommandLineOption repeat_opt(QStringLiteral("repeat"), QStringLiteral("Answers per broadcast and module (default 3)."), QStringLiteral("K"), QStringLiteral("3"));
  const QCommandLineOption trace_opt(QStringLiteral("trace"), QStringLiteral("Build the trace lines too (as with the trace category on)."));
  const QCommandLineOption rcvbuf_opt(QStringLiteral("receive-buffer"), QStringLiteral("Receive buffer to ask for, bytes."), QStringLiteral("BYTES"), QString::number(kReceiveBufferBytes));
  const QCommandLineOption gap_opt(QStringLiteral("gap-us"), QStringLiteral("Spacing of the simulator's answers in microseconds (0: as fast as loopback takes them)."), QStringLiteral("US"), QStringLiteral("0"));
  const QCommandLineOption redraw_opt(QStringLiteral("redraw-ns-per-row"), QStringLiteral("CPU time a list redraw takes per listed row, in nanoseconds (0: none)."), QStringLiteral("NS"), QStringLiteral("0"));
  p.addOptions({modules_opt, repeat_opt, trace_opt, rcvbuf_opt, gap_opt, redraw_opt});
  p.process(app);
  // The option text itself is handed to modsim below; this number is only used to check the listed
  // count at the end.
  const int modules = p.value(modules_opt).toInt();

  // The search broadcasts through the route; outside the private namespace
  // that is the real network.
  std::string why;
  if (!testsupport::InPrivateNetworkNamespace(&why)) {
    std::fprintf(stderr, "refusing to search: %s; run bench/clockcfg/run.sh\n", why.c_str());
    return 2;
  }

  // Same start-up as bench::StartModsim, written out so a failed start can print modsim's stderr.
  // Each wait allows 5 s, and output is accumulated because the ready line may arrive in pieces.
  QProcess modsim;
  modsim.setProgram(QStringLiteral(MODSIM_PATH));
  modsim.setArguments({QStringLiteral("--modules"), p.value(modules_opt), QStringLiteral("--repeat"),
                       p.value(repeat_opt), QStringLiteral("--gap-us"), p.value(gap_opt),
                       QStringLiteral("--exit-after-ms"), QStringLiteral("60000")});
  modsim.start();
  QByteArray out;
  while (!out.contains("modsim: ready")) {
    if (!modsim.waitForReadyRead(5000)) {
      std::fprintf(stderr, "modsim did not start: %s\n", modsim.readAllStandardError().constData());
      return 2;
    }
    out += modsim.readAllStandardOutput();
  }

  DeviceTable table;
  UdpEndpoint endpoint;
  // Set before OpenEndpoint below; the size actually granted is read back for the report.
  endpoint.SetReceiveBufferRequest(p.value(rcvbuf_opt).toInt());
  QtRetryTimer timer;
  CountingView view(p.isSet(trace_opt), p.value(redraw_opt).toInt(), table);
  ExchangeEngine engine(table, endpoint, timer, view);

  double handler_cpu = 0, tick_cpu = 0;
  // Thread CPU is measured around each call, so only the engine's handling of the datagram counts,
  // not time spent waiting in the event loop.
  endpoint.SetDatagramHandler([&](std::span<const std::uint8_t> d, int) {
    const double t0 = ThreadCpuSeconds();
    engine.UdpServer1Read(d);
    handler_cpu += ThreadCpuSeconds() - t0;
  });
  timer.SetTickHandler([&] {
    const double t0 = ThreadCpuSeconds();
    engine.Timer1Timer();
    tick_cpu += ThreadCpuSeconds() - t0;
    // The search has ended: let the answers to the last broadcast come in.
    if (engine.Mode() == OperationMode::Idle) QTimer::singleShot(500, &app, &QCoreApplication::quit);
  });
  // Caps the run at 20 s; exit code 3 comes back as rc and is returned before the module check.
  QTimer::singleShot(20000, &app, [&] {
    std::fprintf(stderr, "search did not end within 20 s\n");
    app.exit(3);
  });

  // The counter covers the whole network namespace, modsim's sockets included, so only the
  // difference across the run is reported.
  const long long drops_before = UdpReceiveBufferErrors();
  engine.OpenEndpoint();
  // The table is emptied and the search frame built into its outgoing buffer before StartExchange,
  // so the exchange starts from a clean list with the frame in place.
  table.ClearDevices();
  BuildSearchFrame(table.Outgoing());
  engine.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
  const int rc = app.exec();
  const long long drops = UdpReceiveBufferErrors() - drops_before;

  modsim.terminate();
  modsim.waitForFinished(3000);
  // modsim's totals line on stderr is matched after it exits; without a match both counts print as
  // "?".
  const QString summary = QString::fromUtf8(modsim.readAllStandardError());
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("done, (\\d+) datagrams in, (\\d+) answers out")).match(summary);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User and system time of all threads are summed, with microseconds added before dividing.
  // Example: 1 s 600000 us plus 0 s 700000 us gives 1 + 1.3 = 2.3 s.
  const double process_cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

  std::printf("status line:                  %s\n", qPrintable(view.status));
  std::printf("modules listed:               %d (of %d)\n", table.DeviceCount(), modules);
  std::printf("broadcasts received by modsim: %s\n", m.hasMatch() ? qPrintable(m.captured(1)) : "?");
  std::printf("datagrams sent by modsim:     %s\n", m.hasMatch() ? qPrintable(m.captured(2)) : "?");
  std::printf("datagrams received:           %llu\n", static_cast<unsigned long long>(endpoint.DatagramsReceived()));
  std::printf("datagrams handled:            %llu\n", static_cast<unsigned long long>(endpoint.DatagramsHandled()));
  std::printf("dropped by the endpoint:      %llu (in-process queue full)\n", static_cast<unsigned long long>(endpoint.DatagramsDropped()));
  std::printf("dropped by the kernel:        %lld (UDP RcvbufErrors)\n", drops);
  std::printf("receive buffer granted:       %d bytes\n", endpoint.ReceiveBufferSize());
  std::printf("list redraws / trace lines:   %lld / %lld\n", view.grid_redraws, view.trace_lines);
  // Guards against dividing by zero when nothing was handled.
  std::printf("CPU in reply handler:         %.3f ms (%.2f us per datagram)\n", handler_cpu * 1e3,
              endpoint.DatagramsHandled() ? handler_cpu * 1e6 / static_cast<double>(endpoint.DatagramsHandled()) : 0.0);
  std::printf("CPU in tick handler:          %.3f ms\n", tick_cpu * 1e3);
  std::printf("CPU of the whole process:     %.3f ms\n", process_cpu * 1e3);
  std::printf("peak memory (max RSS):        %ld KiB\n", usage.ru_maxrss);
  if (rc != 0) return rc;
  // At most kMaxDevices can be listed, so asking for more modules expects the capped count. Any
  // other count exits 1.
  return table.DeviceCount() == std::min(modules, DeviceTable::kMaxDevices) ? 0 : 1;
}
