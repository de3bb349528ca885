// The commissioning report of a 255-module run: the processor time (and
// the wall-clock time) to build its HTML, to render it as an A4 PDF and to
// write the file, and the sizes. The run is
// made up in memory (every kind of result, Chinese names, warnings), as the
// plan dialog and --apply --report hand it over. Writes one temporary file.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

#include "gbk.h"
#include "moduleplan.h"
#include "reportfile.h"
#include "reportsheet.h"

namespace {

using namespace clockcfg;

ConfigFrame Module(int n) {
  ConfigFrame f{};
  std::copy(kIdentity.begin(), kIdentity.end(), f.begin());
  f[offset::kCommand] = ReplyCode(Command::kSearch);
  for (int i = 0; i < 6; ++i)
    f[offset::kTargetMac + i] = f[offset::kModuleMac + i] =
        static_cast<std::uint8_t>(i == 5 ? n : i == 4 ? 0 : 0x02 + i);
  const std::uint8_t rest[] = {192, 168, 0, 200, 255, 255, 255, 0, 192, 168, 0, 1};
  std::copy(std::begin(rest), std::end(rest), f.begin() + offset::kModuleIp);
  const std::uint8_t time[] = {192, 168, 0, 69, 0x60, 0xEA};
  std::copy(std::begin(time), std::end(time), f.begin() + offset::kNtpServer);
  const QByteArray name = QByteArrayLiteral("SNTP_MODULE11");
  std::copy(name.begin(), name.end(), f.begin() + offset::kModuleName);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  constexpr int kModules = DeviceTable::kMaxDevices;
  DeviceTable table;
  std::vector<PlanRow> rows;
  for (int n = 1; n <= kModules; ++n) {
    table.AddDevice(Module(n));
    table.SetAdapterOf(n, QStringLiteral("eth0（192.168.0.10）"));
    PlanRow row;
    row.line = n + 1;
    row.mac = ModuleMac(table.Slot(n));
    row.name = desktop::EncodeGbk(QStringLiteral("%1号楼层钟").arg(n)).value();
    row.ip = Ipv4Address{192, 168, static_cast<std::uint8_t>(10 + n / 200), static_cast<std::uint8_t>(n % 200 + 11)};
    row.ntp_server = Ipv4Address{10, 0, 0, 5};
    rows.push_back(row);
  }
  std::vector<PlanEntry> entries = MatchPlan(rows, table, {QStringLiteral("192.168.0.10")});
  // Every kind of result, the confirmation stored over the slot as the run
  // leaves it.
  const PlanResult kinds[] = {PlanResult::kConfirmed, PlanResult::kConfirmed, PlanResult::kConfirmed,
                              PlanResult::kMismatch,  PlanResult::kTimedOut,  PlanResult::kStopped};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PlanEntry& e = entries[i];
    e.result = kinds[i % std::size(kinds)];
    if (e.result == PlanResult::kConfirmed || e.result == PlanResult::kMismatch) {
      ConfigFrame confirmed{};
      BuildPlannedRequest(confirmed, table.Slot(e.slot), e.row);
      confirmed[offset::kCommand] = ReplyCode(Command::kSetParameters);
      if (e.result == PlanResult::kMismatch) confirmed[offset::kModuleIp + 3] = 99;
      e.differences = ConfirmationDifferences(table.Slot(e.slot), confirmed, e.row);
      table.StoreReply(e.slot, confirmed);
    }
  }

  // Processor time decides (the machine may be shared, and waiting for it
  // is not work); the wall-clock time is printed beside it.
  const auto cpu_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  QElapsedTimer clock;
  clock.start();
  const double cpu_start = cpu_ms();
  const QString html =
      RunReportHtml(HeadingNow(table, QStringLiteral("bench"), QStringLiteral("plan.csv"),
                               QString(64, u'0')),
                    entries, table);
  const double html_cpu = cpu_ms() - cpu_start;
  const qint64 html_wall = clock.restart();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  const QString error = WriteReport(path, html);
  const double total_cpu = cpu_ms() - cpu_start;
  const qint64 total_wall = html_wall + clock.elapsed();
  if (!error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  std::printf("modules          %d\n", kModules);
  std::printf("HTML             %.0f ms processor (%lld ms wall), %lld bytes\n", html_cpu,
              static_cast<long long>(html_wall), static_cast<long long>(html.toUtf8().size()));
  std::printf("PDF file         %lld bytes, %s\n", static_cast<long long>(QFileInfo(path).size()),
              qPrintable(QFileInfo(path).fileName()));
  std::printf("whole report     %.0f ms processor (%lld ms wall): HTML, layout, PDF and the file; "
              "target 1000 ms\n",
              total_cpu, static_cast<long long>(total_wall));
  const double total_ms = total_cpu;
  return total_ms <= 1000 ? 0 : 1;
}
