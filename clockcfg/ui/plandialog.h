// "按计划表配置": the plan beside the modules it will change, then the run.
//
// One row per plan row: its line, the MAC, the result (待配置, 配置中…, 成功,
// 不一致 with what differs, 超时, 未找到, MAC地址重复, 无变化, 已停止), the warnings of the single set-parameters,
// and for each setting the module's value, or "current → planned" where the
// plan changes it. A row with a warning shows a warning marker in its first
// cell, with the warnings as its tooltip and in what a screen reader says
// for it; the summary above counts rows by result and the warnings, and
// names the listed modules that no plan row names (a mistyped MAC shows
// there beside its row's 未找到).
// "开始配置" (the default button: Enter) asks the usual confirmation, then
// the run goes module after module through PlanRun;
// "停止" ends it after the module under way; "保存报告…", once the run has
// finished, saves its record (the commissioning report) through the report
// handler; "关闭" (or Escape) closes the
// dialog, and during a run Escape stops it rather than leaving it unseen.
// The module list behind shows what each module sent back; when the run has
// finished, its short summary goes to the handler (the window's status line).
//
// Window-modal: no other command can use the engine while the dialog is
// open. Its controls are named for tests and screen readers (PlanTable
// "计划表", PlanSummary, StartButton, StopButton, SaveReportButton,
// CloseButton).
#pragma once

#include <QDialog>
#include <QIcon>

#include <functional>
#include <vector>

#include "moduleplan.h"
#include "operatordialogs.h"
#include "planrun.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace clockcfg {

class PlanDialog : public QDialog, public PlanRunView {
  Q_OBJECT
 public:
  PlanDialog(PlanRun& run, std::vector<PlanEntry> entries, OperatorDialogs& dialogs,
             QWidget* parent = nullptr);
  ~PlanDialog() override;

  // Told the run's short summary (PlanRunStatus) when it has finished: the
  // window's status line.
  void SetRunFinishedHandler(std::function<void(const QString&)> handler) {
    run_finished_ = std::move(handler);
  }

  // "保存报告…": shown when there is a handler, enabled once the run has
  // finished. The handler writes the report of the run's entries and gives
  // what the summary then adds ("已保存报告到…"), empty when nothing was
  // saved (cancelled, or its message has been shown).
  void SetReportHandler(std::function<QString(const std::vector<PlanEntry>&)> handler);

  void StartClick();
  void StopClick();
  void SaveReportClick();

  // PlanRunView
  void PlanEntryChanged(std::size_t index) override;
  void PlanRunFinished() override;

 public slots:
  void reject() override;

 private:
  const std::vector<PlanEntry>& Entries() const;
  void ShowRow(std::size_t index);
  void ShowWarningMarker(std::size_t index);
  void ShowSummary();

  PlanRun& run_;
  std::vector<PlanEntry> entries_;  // before the run; the run's own after
  OperatorDialogs& dialogs_;
  std::function<void(const QString&)> run_finished_;
  std::function<QString(const std::vector<PlanEntry>&)> save_report_;
  QString report_saved_;  // what the last saved report's handler said
  QIcon warning_icon_;  // the marker of a row with a warning
  QString unplanned_;   // the listed modules no row names (UnplannedText)
  bool started_ = false;
  QTableWidget* table_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* report_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace clockcfg
