// The module list's context-menu commands up to where the window takes
// over: "导出列表…" writes the list to a file the operator chooses;
// "按计划表配置…" reads the plan the operator chooses and matches it against
// the listed modules, ready for the plan dialog; a series filled by
// "批量编号…" is saved as a plan file. Files are chosen through
// FileChooser, problems told through OperatorDialogs. No widgets.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "adapters.h"
#include "devicetable.h"
#include "moduleplan.h"
#include "operatordialogs.h"

namespace clockcfg {

// Where the operator wants a file; empty when they cancelled.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual QString SaveListPath() = 0;
  virtual QString OpenPlanPath() = 0;
  // Where a plan filled as a series goes (批量编号, 保存计划表…).
  virtual QString SavePlanPath() = 0;
};

// Where the module list went and how many modules it holds, the file's name
// first: "已导出20个模块到模块列表.csv（/home/user）。" (`-`: standard output).
QString ModuleListWrittenText(int modules, const QString& path);
// The same for a series' plan file: "已把40个模块的计划表写入计划表.csv（/home/user）。"
QString SeriesPlanWrittenText(int modules, const QString& path);

class PlanCommands {
 public:
  // `adapters` gives this PC's addresses for the warnings (none without it).
  PlanCommands(const DeviceTable& table, OperatorDialogs& dialogs, FileChooser& files,
               const AdapterSource* adapters = nullptr);

  // The status line's text once the list is written (ModuleListWrittenText),
  // empty when cancelled or refused (its message has been shown).
  QString ExportList();
  // The matched plan, or nothing (cancelled, or the file refused: its
  // message has been shown and nothing is sent).
  std::optional<std::vector<PlanEntry>> OpenPlan();
  // A series' entries written as a plan file the operator chooses
  // (SeriesPlanCsv): SeriesPlanWrittenText once written, empty when
  // cancelled or refused (its message has been shown).
  QString SavePlan(const std::vector<PlanEntry>& entries);

 private:
  const DeviceTable& table_;
  OperatorDialogs& dialogs_;
  FileChooser& files_;
  const AdapterSource* adapters_;
};

}  // namespace clockcfg
