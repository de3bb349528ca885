// "批量编号": a plan for the listed modules filled as a series (planseries.h)
// from what the operator types, previewed row by row with the plan's checks
// and warnings as it is typed, then handed on.
//
// Fields, each with its caption as label buddy (Alt + the underlined letter)
// and accessible name: 模块名格式, 起始编号, 编号位数, 起始IP地址, 子网掩码,
// 默认网关, NTP服务器, 轮训间隔（10毫秒）; an empty field keeps each
// module's own value. Then which modules (全部模块, or the rows selected in
// the list, the default when more than one is) and their order (列表顺序,
// 按MAC地址). Below, the refusal or the summary, and the preview table
// ("预览", one row per module: MAC, result, warnings, the planned values;
// a row with a warning carries the warning marker).
// "配置这些模块…" (the default button: Enter) hands the rows to the plan
// dialog, "保存计划表…" to a plan file; both are off while the series is
// refused. "取消" or Escape closes it. Tab follows the fields top down, then
// the choices, the preview and the buttons.
//
// The dialog only collects the choices: the plan layer fills, checks and
// matches the series.
#pragma once

#include <QDialog>
#include <QIcon>

#include <functional>
#include <vector>

#include "devicetable.h"
#include "moduleplan.h"
#include "planseries.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace clockcfg {

class SeriesDialog : public QDialog {
  Q_OBJECT
 public:
  // `selected`: the list's selected rows; `local_addresses`: this PC's.
  SeriesDialog(const DeviceTable& table, std::vector<int> selected, QStringList local_addresses,
               QWidget* parent = nullptr);

  // "配置这些模块…": the series' entries, the dialog closed.
  void SetOpenPlanHandler(std::function<void(std::vector<PlanEntry>)> handler) {
    open_plan_ = std::move(handler);
  }
  // "保存计划表…": the series' entries; gives what to show when written,
  // empty when cancelled or refused (the handler told why).
  void SetSavePlanHandler(std::function<QString(const std::vector<PlanEntry>&)> handler) {
    save_plan_ = std::move(handler);
  }

  // The choices as the fields hold them.
  SeriesChoices Choices() const;
  // Fills the series again from the fields and shows it.
  void Preview();

  void ConfigureClick();
  void SaveClick();

 private:
  QLineEdit* AddField(QFormLayout* form, const QString& caption, const QString& name,
                      const QString& placeholder);
  void ShowEntries();

  const DeviceTable& table_;
  std::vector<int> selected_;
  QStringList local_addresses_;
  SeriesPlan series_;
  std::function<void(std::vector<PlanEntry>)> open_plan_;
  std::function<QString(const std::vector<PlanEntry>&)> save_plan_;
  QIcon warning_icon_;
  QLineEdit* pattern_ = nullptr;
  QLineEdit* first_number_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* first_ip_ = nullptr;
  QLineEdit* mask_ = nullptr;
  QLineEdit* gateway_ = nullptr;
  QLineEdit* ntp_server_ = nullptr;
  QLineEdit* poll_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* selection_ = nullptr;
  QComboBox* order_ = nullptr;
  QLabel* summary_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QPushButton* configure_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace clockcfg
