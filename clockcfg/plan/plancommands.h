// The module list's context-menu commands up to where the window takes
// over: "导出列表…" writes the list to a file the operator chooses;
// "按计划表配置…" reads the plan the operator chooses and matches it against
// the listed modules, ready for the plan dialog; a series filled by
// "批量编号…" is saved as a plan file. Files are chosen through
// FileChooser, problems told through OperatorDialogs. No widgets.
#pragma once

#include <QString>

#include <functional>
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
  // Where the commissioning report goes (PDF or HTML).
  virtual QString SaveReportPath() = 0;
};

// The plan file last opened: its path and the SHA-256 of its bytes.
struct OpenedPlanFile {
  QString path;
  QString sha256;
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

  // Writes the list to the paths it takes (the report's sheet as PDF or
  // HTML), giving the error message (empty when written), or nullopt for a
  // path it leaves to the CSV.
  using SheetWriter = std::function<std::optional<QString>(const QString& path)>;
  void SetSheetWriter(SheetWriter writer) { sheet_writer_ = std::move(writer); }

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
  // The file OpenPlan read last (empty before).
  const OpenedPlanFile& LastPlan() const { return last_plan_; }

 private:
  const DeviceTable& table_;
  OperatorDialogs& dialogs_;
  FileChooser& files_;
  const AdapterSource* adapters_;
  SheetWriter sheet_writer_;
  OpenedPlanFile last_plan_;
};

}  // namespace clockcfg
