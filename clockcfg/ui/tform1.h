// The configurator's window: search button and module list on the left, the
// selected module's name and network settings with the set-parameters,
// restore and exit buttons on the right, the status line along the bottom.
//
// Controls sit at fixed places given in pixels at 96 dpi inside their parents
// (no layouts), so they keep their places when the window is resized; each
// carries its own name (Button1, StringGrid1, Edit1, ...) as objectName. One
// thing follows the font: where the module list's font needs more than the
// design's column widths for a whole MAC or IP address, with the vertical
// scroll bar showing, the list and the left column (and the status bar and
// the window) grow by what it needs and the right column moves over.
//
// The module list shows slot i of the device table in row i. Row 0 is the
// header; it is drawn by the grid's horizontal header, which stays in view
// when the list scrolls, and the grid's own row 0 is kept hidden so that the
// row numbers of the list and the slot numbers stay the same.
//
// Keyboard and screen reader: Tab runs Button1, the module list (one stop),
// subnet mask, gateway, name, IP address and the three buttons; the arrow
// keys move the list's selection, and a row reached by keyboard is selected
// as a click selects it; Enter or Space presses the focused button. Each edit
// is announced by its caption, the list by a name of its own.
//
// The module list has a context menu (right click, the Menu key, Shift+F10)
// with "导出列表…", "按计划表配置…" and "批量编号…"; a right click still
// selects nothing.
//
// Each module row carries the adapter its reply came in on as a tooltip; the
// status line's tooltip explains the latest operation (adapters, sends,
// datagrams, likely causes of an empty search) and F12 opens the diagnostics
// view with the same and the latest trace lines. F1 opens the user guide. A redraw of the list writes
// only the rows whose slot changed since they were drawn, so the list can be
// redrawn for every datagram of a stream.
//
// The window only lays out widgets, renders the table for the exchange engine
// (EngineView), lends its entry texts to the commands (EntryFields) and turns
// widget events into the event methods below. The commands themselves are
// handed in as plain callables; dialogs go through OperatorDialogs.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

#include "backgroundfirewall.h"
#include "devicetable.h"
#include "diagnostics.h"
#include "exchangeengine.h"
#include "operatorcommands.h"
#include "operatordialogs.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace clockcfg {

class DiagnosticsView;

class TForm1 : public QWidget, public EngineView, public EntryFields {
  Q_OBJECT
 public:
  struct Commands {
    std::function<void()> search;          // Button1
    std::function<void()> set_parameters;  // Button2
    std::function<void()> restore;         // Button3
    std::function<void()> export_list = {};  // the list's menu: 导出列表…
    std::function<void()> apply_plan = {};   // the list's menu: 按计划表配置…
    std::function<void()> fill_series = {};  // the list's menu: 批量编号…
  };

  TForm1(DeviceTable& table, OperatorDialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  void SetCommands(Commands commands) { commands_ = std::move(commands); }
  // The engine whose latest operation the status tooltip and F12 explain.
  void SetDiagnosticsSource(const ExchangeEngine* engine) { diagnostics_source_ = engine; }
  // The firewall an empty search's explanation looks at (none: general
  // advice), asked beside the window once a search has found nothing or the
  // diagnostics open; its answer updates the tooltip and the diagnostics.
  void SetFirewall(BackgroundFirewall* firewall);
  // F12: the diagnostics view, its text taken now.
  void ShowDiagnostics();

  // EngineView
  void RefreshDeviceGrid() override;
  void ShowDeviceRow(int row) override;
  void ShowDeviceFields(int slot) override;
  void SetStatusText(const QString& text) override;
  void Trace(const QString& line) override;
  void ReportError(const QString& message) override;
  bool TraceEnabled() const override;

  // EntryFields
  QString EntryText(Entry entry) const override;

  // Event methods.
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  // x, y in pixels within the list's cell area.
  void StringGrid1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            int x, int y);
  // The list's current cell moved by keyboard to row, column.
  void StringGrid1KeyMove(int row, int column);
  // The list's context menu at `at` (viewport coordinates), not waiting for
  // a choice (ModuleListMenu).
  void ShowModuleListMenu(const QPoint& at);
  // The listed modules whose rows are selected (highlighted), in list order.
  std::vector<int> SelectedSlots() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FormCreate();
  void RunCommand(const std::function<void()>& command);
  void SelectCell(int row, int column);
  void BuildDiagnostics();
  void UpdateStatusTip();
  void AskFirewallIfNeeded();
  bool RowShowsItsSlot(int row) const;

  DeviceTable& table_;
  OperatorDialogs& dialogs_;
  Commands commands_;
  const ExchangeEngine* diagnostics_source_ = nullptr;
  BackgroundFirewall* firewall_ = nullptr;
  bool firewall_stale_ = true;  // an operation ran since the firewall was last asked
  DiagnosticsView* diagnostics_ = nullptr;
  // Errors whose box is open now (ReportError).
  QStringList open_errors_;
  RecentLines recent_trace_{500};
  // What each row was last drawn from: its slot's bytes and adapter.
  struct ShownRow {
    bool valid = false;
    ConfigFrame slot{};
    QString adapter;
    bool ambiguous = false;  // marked: its MAC is another module's too
  };
  std::array<ShownRow, DeviceTable::kSlotCount> shown_rows_{};

  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QGroupBox* GroupBox5 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
};

}  // namespace clockcfg
