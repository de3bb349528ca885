/*
 * Builds the configurator from its members, which are constructed in the header's order. The
 * dialogs and file chooser fall back to the Qt ones when none are scripted. The constructor then
 * wires the callbacks: window buttons go to the operator and plan commands, datagrams and timer
 * ticks go into the engine through RunEvent, and the end of each operation goes to plan_run. Plan
 * and series dialogs are created on demand as children of the window and delete themselves when
 * closed.
 */
#include "assembly.h"

#include "commandline.h"
#include "plandialog.h"
#include "qttranslation.h"
#include "seriesdialog.h"
#include "reportfile.h"
#include "reportsheet.h"

namespace clockcfg {

Configurator::Configurator(OperatorDialogs* scripted_dialogs, FileChooser* scripted_files)
    : qt_dialogs(QString::fromLatin1(kApplicationTitle)),
      dialogs(scripted_dialogs != nullptr ? *scripted_dialogs : qt_dialogs),
      files(scripted_files != nullptr ? *scripted_files : qt_files),
      window(table, dialogs),
      engine(table, endpoint, timer, window, &adapters),
      commands(table, engine, dialogs, window, &adapters),
      plan_commands(table, dialogs, files, &adapters),
      plan_run(table, engine) {
  desktop::InstallQtChinese();  // Qt's own texts (standard buttons, socket errors) in Chinese
  // The window exists only after every member is built, so boxes and file dialogs are given it as
  // parent here rather than at construction.
  qt_dialogs.SetParentWindow(&window);
  qt_files.SetParentWindow(&window);
  window.SetCommands({
      [this] { commands.Button1Click(); },
      [this] { commands.Button2Click(); },
      [this] { commands.Button3Click(); },
      [this] {
        // An empty result leaves the status line untouched.
        if (const QString written = plan_commands.ExportList(); !written.isEmpty())
          window.SetStatusText(written);
      },
      [this] {
        if (auto entries = plan_commands.OpenPlan())
          OpenPlanDialog(std::move(*entries), plan_commands.LastPlan());
      },
      [this] { OpenSeriesDialog(); },
  });
  // "导出列表…" to a .pdf or .html file: the report's sheet of the search.
  plan_commands.SetSheetWriter([this](const QString& path) -> std::optional<QString> {
    // A path with no report extension yields no value; otherwise the result is WriteReport's error
    // text, empty on success.
    if (!ReportFormatOf(path)) return std::nullopt;
    return WriteReport(path, SearchReportHtml(HeadingNow(table, desktop::ProgramVersion()), table));
  });
  engine.SetOperationEndedHandler([this](OperationMode mode, int slot, bool confirmed) {
    plan_run.OperationEnded(mode, slot, confirmed);
  });
  endpoint.SetDatagramHandler([this](std::span<const std::uint8_t> datagram, int adapter) {
    RunEvent(dialogs, [&] { engine.UdpServer1Read(datagram, adapter); });
  });
  window.SetDiagnosticsSource(&engine);
  window.SetFirewall(&background_firewall);
  timer.SetTickHandler([this] { RunEvent(dialogs, [this] { engine.Timer1Timer(); }); });
}

void Configurator::OpenPlanDialog(std::vector<PlanEntry> entries, OpenedPlanFile plan) {
  auto* dialog = new PlanDialog(plan_run, std::move(entries), dialogs, &window);
  // The last module's own "修改配置成功！" would stand for the plan.
  dialog->SetRunFinishedHandler([this](const QString& summary) { window.SetStatusText(summary); });
  // A series' plan has no file: its report names none.
  dialog->SetReportHandler([this, plan = std::move(plan)](const std::vector<PlanEntry>& run) {
    const QString path = files.SaveReportPath();
    // An empty path means no report was chosen; the empty result tells the dialog nothing was
    // written.
    if (path.isEmpty()) return QString();
    const ReportHeading heading = HeadingNow(table, desktop::ProgramVersion(), plan.path, plan.sha256);
    if (const QString error = WriteReport(path, RunReportHtml(heading, run, table)); !error.isEmpty()) {
      dialogs.ShowMessage(error);
      return QString();
    }
    return ReportWrittenText(path);
  });
  // open() shows the dialog without blocking, so this returns at once; WA_DeleteOnClose frees it
  // when it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void Configurator::OpenSeriesDialog() {
  auto* dialog = new SeriesDialog(table, window.SelectedSlots(), adapters.LocalAddresses(), &window);
  // A series has no plan file, so the plan passed is empty.
  dialog->SetOpenPlanHandler([this](std::vector<PlanEntry> entries) { OpenPlanDialog(std::move(entries), {}); });
  dialog->SetSavePlanHandler([this](const std::vector<PlanEntry>& entries) {
    const QString written = plan_commands.SavePlan(entries);
    if (!written.isEmpty()) window.SetStatusText(written);
    return written;
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

Configurator::~Configurator() { qDeleteAll(window.findChildren<PlanDialog*>()); }

std::unique_ptr<Configurator> AssembleConfigurator(OperatorDialogs* scripted_dialogs,
                                                   FileChooser* scripted_files) {
  return std::make_unique<Configurator>(scripted_dialogs, scripted_files);
}

}  // namespace clockcfg
