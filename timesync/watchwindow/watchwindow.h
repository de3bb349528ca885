// The watch window "服务器监测": watches one or more SNTP servers side by side
// without setting the clock. Not modal: the time-sync window works on beside
// it.
//
// A server list (add an address with an optional ":port", remove the selected
// one), the query interval in seconds, start and stop, a table with the latest
// answer of every server (its quality fields, counts and offset figures), and
// a live plot (WatchPlotWidget) of the offset or the round-trip delay against
// time, one line per server in a colour of its own, over the last 10 minutes
// or the whole history. The history is exported as a CSV file, the plot as a
// PNG image. The window lays out widgets and shows what the watch
// (ServerWatch) keeps; the exchanges run on the watch's threads, never on
// this one.
//
// Keyboard: Tab runs through the list, the address field, the buttons, the
// interval, the table, the plot's choices and the plot; the address field
// takes Enter for "添加", the list Delete for "删除", the plot the menu key
// for its menu ("导出图片…"). Every control is announced by its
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
#include "watchplotwidget.h"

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
  // Saves the plot as shown as a PNG image at `path`, whole or not at all; an
  // empty text, or why not.
  QString ExportImage(const QString& path) const;
  // Where "导出图片…" saves; the real one asks with the system's file dialog.
  std::function<QString()> ask_image_path;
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
  QPushButton* ExportImageButton;
  QLabel* StatusLabel;
  QTableWidget* AnswerTable;
  QComboBox* PlotChoice;
  QCheckBox* WholeHistory;
  WatchPlotWidget* PlotView;

  // The plot's lines as shown, by server label, each piece's first point
  // after the first piece marked after_gap (tests read them).
  std::map<QString, std::vector<PlotPoint>> PlottedLines() const;

 public slots:
  void AddClick();
  void RemoveClick();
  void StartClick();
  void StopClick();
  void ExportClick();
  void ExportImageClick();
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
  // By server id: its colour's slot, kept while it is watched.
  std::map<int, int> colour_slots_;
  QTimer plot_timer_;  // coalesces answers into one redraw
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
