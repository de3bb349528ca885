// Builds the configurator's objects and connects them: the device table, the
// UDP endpoint on port 60000, the computer's adapters, the 200 ms retry timer,
// the window, the exchange engine and the operator commands. The program's
// main and the end-to-end tests use the same assembly; tests pass their own
// dialogs and file choices so that no modal box waits for a human.
#pragma once

#include <memory>

#include "adapters.h"
#include "devicetable.h"
#include "exchangeengine.h"
#include "backgroundfirewall.h"
#include "firewall.h"
#include "operatorcommands.h"
#include "operatordialogs.h"
#include "plancommands.h"
#include "planrun.h"
#include "qtdialogs.h"
#include "tform1.h"
#include "udpendpoint.h"

namespace clockcfg {

// The caption of message and error boxes and the program's name.
inline constexpr char kApplicationTitle[] = "Vestrel";

struct Configurator {
  Configurator(OperatorDialogs* scripted_dialogs, FileChooser* scripted_files);
  // A plan dialog still open goes first: it reports to plan_run, which goes
  // before the window that owns the dialog.
  ~Configurator();

  // The plan dialog over the window for these entries, its summary going to
  // the status line when its run has finished.
  // The plan dialog for `entries`, read from `plan` (none for a series).
  void OpenPlanDialog(std::vector<PlanEntry> entries, OpenedPlanFile plan);
  // "批量编号…": the series dialog for the listed modules (those selected,
  // or all).
  void OpenSeriesDialog();

  DeviceTable table;
  UdpEndpoint endpoint;
  SystemAdapters adapters;
  SystemFirewall firewall;
  BackgroundFirewall background_firewall{firewall};
  QtRetryTimer timer;
  QtOperatorDialogs qt_dialogs;
  OperatorDialogs& dialogs;
  QtFileChooser qt_files;
  FileChooser& files;
  TForm1 window;
  ExchangeEngine engine;
  OperatorCommands commands;
  PlanCommands plan_commands;
  PlanRun plan_run;
};

// With no dialogs given, the operator sees Qt message boxes; with no file
// chooser, Qt's file dialogs.
std::unique_ptr<Configurator> AssembleConfigurator(OperatorDialogs* scripted_dialogs = nullptr,
                                                   FileChooser* scripted_files = nullptr);

}  // namespace clockcfg
