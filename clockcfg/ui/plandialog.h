// "按计划表配置": the plan beside the modules it will change, then the run.
//
// One row per plan row: its line, the MAC, and for each setting the module's
// value, or "current → planned" where the plan changes it; the warnings of
// the single set-parameters; the result (待配置, 配置中…, 成功, 不一致 with
// what differs, 超时, 未找到, MAC地址重复, 无变化, 已停止). "开始配置" (the default button: Enter) asks the usual
// confirmation, then the run goes module after module through PlanRun;
// "停止" ends it after the module under way; "关闭" (or Escape) closes the
// dialog, and during a run Escape stops it rather than leaving it unseen.
// The module list behind shows what each module sent back.
//
// Window-modal: no other command can use the engine while the dialog is
// open. Its controls are named for tests and screen readers (PlanTable
// "计划表", PlanSummary, StartButton, StopButton, CloseButton).
#pragma once

#include <QDialog>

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

  void StartClick();
  void StopClick();

  // PlanRunView
  void PlanEntryChanged(std::size_t index) override;
  void PlanRunFinished() override;

 public slots:
  void reject() override;

 private:
  const std::vector<PlanEntry>& Entries() const;
  void ShowRow(std::size_t index);
  void ShowSummary();

  PlanRun& run_;
  std::vector<PlanEntry> entries_;  // before the run; the run's own after
  OperatorDialogs& dialogs_;
  bool started_ = false;
  QTableWidget* table_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace clockcfg
