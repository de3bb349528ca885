// The watch window "服务器监测": watches one or more SNTP servers side by side
// without setting the clock. Not modal: the time-sync window works on beside
// it.
//
// A server list (add an address with an optional ":port", remove the selected
// one), the query interval in seconds, start and stop, a table with the latest
// answer of every server (its quality fields, counts and offset figures), and
// a live plot (Qt Charts) of the offset or the round-trip delay against time,
// one line per server, over the last 10 minutes or the whole history. The
// history is exported as a CSV file. The window lays out widgets and shows
// what the watch (ServerWatch) keeps; the exchanges run on the watch's
// threads, never on this one.
//
// Keyboard: Tab runs through the list, the address field, the buttons, the
// interval, the table and the plot's choices; the address field takes Enter
// for "添加", the list Delete for "删除". Every control is announced by its
// caption; the table by its cells, the plot by a summary (its accessible
// description) of every line: points, latest, lowest and highest value.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

#include "serverwatch.h"
#include "threadedexchanges.h"
#include "watchplot.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace timesync {

class WatchWindow final : public QWidget {
  Q_OBJECT

 public:
  // `clock_us`: this computer's clock (UTC microseconds), for the plot's span.
  WatchWindow(ServerWatch& watch, std::function<std::int64_t()> clock_us, QWidget* parent = nullptr);

  // Puts `server` in the list if the list is empty (the time-sync window's
  // server when the window opens).
  void Prefill(const WatchServer& server);
  // Writes the whole history to `path` as CSV, whole or not at all
  // (desktop::DocumentFile); an empty text, or why not, naming the path.
  QString ExportCsv(const QString& path) const;
  // Where "导出CSV…" saves; the real one asks with the system's file dialog.
  std::function<QString()> ask_csv_path;
  // A plain message box (why an export failed); tests record the text.
  std::function<void(const QString&)> show_message;

  QListWidget* ServerList;
  QLineEdit* ServerEdit;
  QPushButton* AddButton;
  QPushButton* RemoveButton;
  QSpinBox* IntervalBox;
  QPushButton* StartButton;
  QPushButton* StopButton;
  QPushButton* ExportButton;
  QLabel* StatusLabel;
  QTableWidget* AnswerTable;
  QComboBox* PlotChoice;
  QCheckBox* WholeHistory;
  QChartView* PlotView;

  // The plot's lines as shown, by server label, each piece's first point
  // after the first piece marked after_gap (tests read them).
  std::map<QString, std::vector<PlotPoint>> PlottedLines() const;

 public slots:
  void AddClick();
  void RemoveClick();
  void StartClick();
  void StopClick();
  void ExportClick();
  // The watch kept an answer of server `id`.
  void Answered(int id);
  // Redraws the plot and its summary now.
  void RefreshPlot();

 private:
  void RefreshButtons();
  void RefreshRow(int row, const ServerWatch::Watched& w, const WatchFigures& figures);
  void RefreshRows();
  int RowOf(int id) const;

  ServerWatch& watch_;
  std::function<std::int64_t()> clock_us_;
  QChart* chart_;
  QDateTimeAxis* time_axis_;
  QValueAxis* value_axis_;
  // By server id: one piece of line after another, broken where answers
  // were lost or refused; the first piece alone is named in the legend.
  std::map<int, std::vector<QLineSeries*>> series_;
  QTimer plot_timer_;                   // coalesces answers into one redraw
};

// The watch window with its watch, real exchanges (a thread per server) and
// ticker: what the time-sync window opens with F12.
struct WatchStation {
  WatchStation();
  ThreadedExchanges exchanges;
  QtWatchTicker ticker;
  ServerWatch watch;
  WatchWindow window;
};

}  // namespace timesync
