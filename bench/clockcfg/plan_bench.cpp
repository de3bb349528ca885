// The assembled configurator (window offscreen, real endpoint and timer)
// applying a plan to many simulated modules through the plan dialog: by
// default 255 factory-fresh modules, each given a name, an address, an NTP
// server and a poll interval. Prints the total time of the run, the time per
// module, the longest time the UI thread went without running its event loop
// during the run, and the results. Bounded: the run must end within 120 s
// (a module that never answered would cost 2.2 s). Must run inside the
// private network namespace (bench/clockcfg/plan.sh).
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <ctime>
#include <cstdio>

#include "assembly.h"
#include "benchsupport.h"
#include "moduleplan.h"
#include "plandialog.h"
#include "private_netns.h"

namespace {

using namespace clockcfg;
using bench::StartModsim;

class YesDialogs : public OperatorDialogs {
 public:
  Answer Confirm(const QString&) override { return Answer::kYes; }
  void ShowMessage(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
  void ShowError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  const QCommandLineOption modules_opt(QStringLiteral("modules"), QStringLiteral("Simulated modules, all planned (1..255, default 255)."), QStringLiteral("N"), QStringLiteral("255"));
  const QCommandLineOption delay_opt(QStringLiteral("delay-ms"), QStringLiteral("Each module answers this late (default 0: at once)."), QStringLiteral("MS"), QStringLiteral("0"));
  p.addOptions({modules_opt, delay_opt});
  p.process(app);
  const int modules = std::clamp(p.value(modules_opt).toInt(), 1, 255);
  const int delay_ms = std::clamp(p.value(delay_opt).toInt(), 0, 150);

  std::string why;
  if (!testsupport::InPrivateNetworkNamespace(&why)) {
    std::fprintf(stderr, "refusing to run: %s; run bench/clockcfg/plan.sh\n", why.c_str());
    return 2;
  }
  QProcess modsim;
  if (!StartModsim(modsim, {QStringLiteral("--modules"), QString::number(modules), QStringLiteral("--factory"),
                            QStringLiteral("--delay-ms"), QString::number(delay_ms),
                            QStringLiteral("--exit-after-ms"), QStringLiteral("150000")})) {
    std::fprintf(stderr, "modsim did not start\n");
    return 2;
  }

  YesDialogs dialogs;
  auto configurator = AssembleConfigurator(&dialogs);
  configurator->window.show();
  PlanRun& run = configurator->plan_run;

  QElapsedTimer clock;
  clock.start();
  qint64 run_start_ns = -1, run_end_ns = -1;
  // Measured from the start of the run to its end, seen on the pulse.
  bench::UiPulse pulse(clock);
  pulse.on_tick = [&] {
    if (run.Running()) return;
    run_end_ns = clock.nsecsElapsed();
    pulse.Stop();
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
  };

  PlanDialog* dialog = nullptr;
  configurator->engine.SetOperationEndedHandler([&](OperationMode mode, int slot, bool confirmed) {
    run.OperationEnded(mode, slot, confirmed);
    if (mode != OperationMode::Searching) return;
    // The search is over: plan every module found.
    std::vector<PlanRow> rows;
    for (int s = 1; s <= configurator->table.DeviceCount(); ++s) {
      PlanRow r;
      r.line = s + 1;
      r.mac = ModuleMac(configurator->table.Slot(s));
      r.name = QStringLiteral("CLOCK-%1").arg(s, 3, 10, QLatin1Char('0')).toLatin1();
      r.ip = Ipv4Address{10, 20, static_cast<std::uint8_t>(s / 250), static_cast<std::uint8_t>(1 + s % 250)};
      r.ntp_server = Ipv4Address{10, 20, 0, 250};
      r.poll_interval = 6000;
      rows.push_back(r);
    }
    dialog = new PlanDialog(run, MatchPlan(rows, configurator->table, {}), dialogs, &configurator->window);
    dialog->show();
    QTimer::singleShot(100, &app, [&] {
      run_start_ns = clock.nsecsElapsed();
      pulse.Start();
      dialog->StartClick();
    });
  });
  QTimer::singleShot(120000, &app, [&] {
    std::fprintf(stderr, "bench did not finish in time\n");
    app.exit(3);
  });
  QTimer::singleShot(300, &app, [&] {
    configurator->window.Button1Click();
  });
  const int rc = app.exec();
  modsim.terminate();
  modsim.waitForFinished(3000);

  int confirmed = 0, timed_out = 0;
  for (const PlanEntry& e : run.Entries()) {
    confirmed += e.result == PlanResult::kConfirmed;
    timed_out += e.result == PlanResult::kTimedOut;
  }
  const double total_ms = (run_end_ns - run_start_ns) / 1e6;
  std::printf("modules listed / planned:  %d / %zu (answering after %d ms)\n",
              configurator->table.DeviceCount(), run.Entries().size(), delay_ms);
  std::printf("results:                   %d confirmed, %d timed out\n", confirmed, timed_out);
  if (run_end_ns >= 0) {
    std::printf("run total:                 %.1f ms\n", total_ms);
    std::printf("per module:                %.2f ms\n", run.Entries().empty() ? 0.0 : total_ms / static_cast<double>(run.Entries().size()));
  }
  std::printf("longest UI-thread block:   %.1f ms during the run (%.1f ms of it on the CPU at most)\n",
              pulse.longest_block_ns / 1e6, pulse.longest_busy_cpu * 1e3);
  return rc;
}
