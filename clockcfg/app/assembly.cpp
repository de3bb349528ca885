#include "assembly.h"

#include "plandialog.h"
#include "qttranslation.h"
#include "seriesdialog.h"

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
  qt_dialogs.SetParentWindow(&window);
  qt_files.SetParentWindow(&window);
  window.SetCommands({
      [this] { commands.Button1Click(); },
      [this] { commands.Button2Click(); },
      [this] { commands.Button3Click(); },
      [this] {
        if (const QString written = plan_commands.ExportList(); !written.isEmpty())
          window.SetStatusText(written);
      },
      [this] {
        if (auto entries = plan_commands.OpenPlan()) OpenPlanDialog(std::move(*entries));
      },
      [this] { OpenSeriesDialog(); },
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

void Configurator::OpenPlanDialog(std::vector<PlanEntry> entries) {
  auto* dialog = new PlanDialog(plan_run, std::move(entries), dialogs, &window);
  // The last module's own "修改配置成功！" would stand for the plan.
  dialog->SetRunFinishedHandler([this](const QString& summary) { window.SetStatusText(summary); });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void Configurator::OpenSeriesDialog() {
  auto* dialog = new SeriesDialog(table, window.SelectedSlots(), adapters.LocalAddresses(), &window);
  dialog->SetOpenPlanHandler([this](std::vector<PlanEntry> entries) { OpenPlanDialog(std::move(entries)); });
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
