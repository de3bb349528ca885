/*
 * Runs the server-watch window: the operator adds and removes servers, starts and stops a
 * ServerWatch, and sees one table row per server plus a plot of offset or delay over time. Each
 * list item holds the watch's server id under Qt::UserRole, and the list's order sets the table
 * rows and which server is "first" for the difference column. Answers arrive through Answered,
 * which refreshes table rows at once and starts a single-shot timer. That timer makes RefreshPlot
 * rebuild every line from the watch's histories and hand them to WatchPlotWidget. CSV and PNG
 * export go through the replaceable hooks ask_csv_path, ask_image_path and show_message, and
 * WatchStation wires the exchanges, ticker, watch and window together.
 */
#include "watchwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "csvtable.h"
#include "documentfile.h"
#include "placement.h"
#include "sntpclient.h"
#include "watchcsv.h"

namespace timesync {

namespace {

// Ten minutes in microseconds (10 × 60 × 1,000,000 = 600,000,000), the default look-back from now
// when the whole history is not asked for.
constexpr std::int64_t kRecentSpanUs = 10LL * 60 * 1'000'000;
// Passed to PlotPoints as the cap on points taken from one server's history.
constexpr std::size_t kMaxPlotPoints = 2000;  // per line
// Passed to PlotSegments as the cap on pieces of one server's line.
constexpr std::size_t kMaxPlotPieces = 50;    // per line: the breaks after are joined
// The value axis is at least 1 ms wide: a steady server's microseconds of
// jitter are not blown up to the plot's height.
constexpr double kMinPlotValueSpanMs = 1.0;
// An exported image is the plot as shown, at least this large.
constexpr QSize kMinImageSize(640, 360);

// The table's columns in display order; kColumnCount sizes both the table and the cells list in
// RefreshRow. Server through root dispersion come from the latest answer, count through jitter
// from the history's figures, and the difference is filled only for rows after the first.
enum Column {
  kServerColumn, kOutcomeColumn, kTimeColumn, kOffsetColumn, kDelayColumn, kStratumColumn,
  kLeapColumn, kReferenceColumn, kPrecisionColumn, kRootDelayColumn, kRootDispersionColumn,
  kCountColumn, kUsableColumn, kRefusedColumn, kLostColumn, kMinColumn, kMedianColumn,
  kMaxColumn, kJitterColumn, kDifferenceColumn, kColumnCount
};

// One title per Column, in the enum's order, because setHorizontalHeaderLabels pairs them by
// index; a new column needs its title at the same place.
QStringList ColumnTitles() {
  return {QStringLiteral("服务器"),           QStringLiteral("结果"),
          QStringLiteral("时间"),             QStringLiteral("偏差（毫秒）"),
          QStringLiteral("往返延迟（毫秒）"), QStringLiteral("层级"),
          QStringLiteral("闰秒指示"),         QStringLiteral("参考源"),
          QStringLiteral("精度"),             QStringLiteral("根延迟（毫秒）"),
          QStringLiteral("根离散（毫秒）"),   QStringLiteral("查询"),
          QStringLiteral("可用"),             QStringLiteral("拒绝"),
          QStringLiteral("无应答"),           QStringLiteral("最小偏差"),
          QStringLiteral("中位偏差"),         QStringLiteral("最大偏差"),
          QStringLiteral("抖动（毫秒）"),     QStringLiteral("与第一台之差（毫秒）")};
}

// Gives a widget its object name and, only when `spoken` is not empty, an accessible name. It
// returns the same pointer so creating and naming fit in one expression.
template <class W>
W* Named(W* w, const char* name, const QString& spoken) {
  w->setObjectName(QLatin1String(name));
  if (!spoken.isEmpty()) w->setAccessibleName(spoken);
  return w;
}

// A label tied to the widget it names through setBuddy.
QLabel* Caption(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

// A missing figure shows as a dash, otherwise as signed milliseconds.
QString OptionalMs(const std::optional<std::int64_t>& us) {
  return us ? SignedMilliseconds(*us) : QStringLiteral("—");
}

}  // namespace

// `clock_us` supplies "now" for the plot's span. The constructor builds the widgets, layouts, tab
// order, connections and default hooks, then refreshes once so the empty state shows before any
// server is added.
WatchWindow::WatchWindow(ServerWatch& watch, std::function<std::int64_t()> clock_us, QWidget* parent)
    : QWidget(parent, Qt::Window), watch_(watch), clock_us_(std::move(clock_us)) {
  setObjectName(QStringLiteral("WatchWindow"));
  setWindowTitle(QStringLiteral("服务器监测"));
  // Closing the time-sync window ends the program, this one open or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  // A family list with CJK fallbacks, since every caption and cell text here is Chinese.
  QFont font;
  font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("AR PL UMing CN")});
  font.setPixelSize(12);
  setFont(font);

  ServerList = Named(new QListWidget, "ServerList", QStringLiteral("监测的服务器"));
  ServerList->setMaximumHeight(90);
  ServerEdit = Named(new QLineEdit, "ServerEdit", QStringLiteral("服务器地址"));
  ServerEdit->setPlaceholderText(QStringLiteral("地址或地址:端口"));
  AddButton = Named(new QPushButton(QStringLiteral("添加")), "AddButton", {});
  RemoveButton = Named(new QPushButton(QStringLiteral("删除")), "RemoveButton", {});
  IntervalBox = Named(new QSpinBox, "IntervalBox", QStringLiteral("查询间隔（秒）"));
  // The spin box starts at 1 second, the same as WatchOptions' default interval.
  IntervalBox->setRange(kMinWatchIntervalSeconds, kMaxWatchIntervalSeconds);
  IntervalBox->setValue(1);
  StartButton = Named(new QPushButton(QStringLiteral("开始")), "StartButton", {});
  StopButton = Named(new QPushButton(QStringLiteral("停止")), "StopButton", {});
  ExportButton = Named(new QPushButton(QStringLiteral("导出CSV…")), "ExportButton", {});
  ExportImageButton = Named(new QPushButton(QStringLiteral("导出图片…")), "ExportImageButton", {});
  // With auto-default, a focused button takes Enter, so the window works from the keyboard.
  for (QPushButton* b : {AddButton, RemoveButton, StartButton, StopButton, ExportButton, ExportImageButton})
    b->setAutoDefault(true);
  StatusLabel = Named(new QLabel(QStringLiteral("未开始：不设置本机时钟，只查询和记录。")),
                      "StatusLabel", {});
  StatusLabel->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  // Starts with no rows; RefreshRows sets the row count from the watch.
  AnswerTable = Named(new QTableWidget(0, kColumnCount), "AnswerTable", QStringLiteral("最新结果"));
  AnswerTable->setHorizontalHeaderLabels(ColumnTitles());
  AnswerTable->verticalHeader()->setVisible(false);
  AnswerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AnswerTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  AnswerTable->setTabKeyNavigation(false);
  AnswerTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  AnswerTable->setMaximumHeight(140);

  PlotChoice = Named(new QComboBox, "PlotChoice", QStringLiteral("曲线"));
  PlotChoice->addItems({QStringLiteral("偏差"), QStringLiteral("往返延迟")});
  WholeHistory = Named(new QCheckBox(QStringLiteral("显示全部记录（默认最近10分钟）")), "WholeHistory", {});

  PlotView = Named(new WatchPlotWidget, "PlotView", QStringLiteral("偏差曲线"));
  PlotView->setMinimumHeight(260);
  // Tab focus lets the keyboard reach the plot, where paintEvent draws a focus frame and the menu
  // key opens the action below.
  PlotView->setFocusPolicy(Qt::TabFocus);
  // The plot's own menu (right click, or the menu key once it has the focus).
  auto* export_image = new QAction(QStringLiteral("导出图片…"), PlotView);
  export_image->setObjectName(QStringLiteral("ExportImageAction"));
  PlotView->addAction(export_image);
  // The plot's context menu is built from its actions, here only the image export.
  PlotView->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* servers = new QGridLayout;
  servers->addWidget(Caption(QStringLiteral("服务器："), ServerList), 0, 0, Qt::AlignTop);
  servers->addWidget(ServerList, 0, 1, 1, 3);
  servers->addWidget(Caption(QStringLiteral("添加服务器："), ServerEdit), 1, 0);
  servers->addWidget(ServerEdit, 1, 1);
  servers->addWidget(AddButton, 1, 2);
  servers->addWidget(RemoveButton, 1, 3);
  auto* run = new QHBoxLayout;
  run->addWidget(Caption(QStringLiteral("查询间隔（秒）："), IntervalBox));
  run->addWidget(IntervalBox);
  run->addWidget(StartButton);
  run->addWidget(StopButton);
  run->addStretch(1);
  run->addWidget(ExportButton);
  run->addWidget(ExportImageButton);
  auto* plot = new QHBoxLayout;
  plot->addWidget(Caption(QStringLiteral("曲线："), PlotChoice));
  plot->addWidget(PlotChoice);
  plot->addWidget(WholeHistory);
  plot->addStretch(1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(servers);
  all->addLayout(run);
  all->addWidget(StatusLabel);
  all->addWidget(AnswerTable);
  all->addLayout(plot);
  all->addWidget(PlotView, 1);
  // Left of the time-sync window's designed place (702, 91), so both show.
  // Outer size 700 x 720 with a 4-pixel frame and a 23-pixel caption.
  desktop::PlaceOnScreen(*this, QRect(0, 40, 700, 720));
  // Inner size from the outer 700 × 720: 700 − 2 × 4 = 692 wide and 720 − 23 − 4 = 693 high.
  resize(692, 693);

  // Tab order follows the layout from top to bottom, left to right.
  setTabOrder(ServerList, ServerEdit);
  setTabOrder(ServerEdit, AddButton);
  setTabOrder(AddButton, RemoveButton);
  setTabOrder(RemoveButton, IntervalBox);
  setTabOrder(IntervalBox, StartButton);
  setTabOrder(StartButton, StopButton);
  setTabOrder(StopButton, ExportButton);
  setTabOrder(ExportButton, ExportImageButton);
  setTabOrder(ExportImageButton, AnswerTable);
  setTabOrder(AnswerTable, PlotChoice);
  setTabOrder(PlotChoice, WholeHistory);
  setTabOrder(WholeHistory, PlotView);

  connect(AddButton, &QPushButton::clicked, this, &WatchWindow::AddClick);
  connect(ServerEdit, &QLineEdit::returnPressed, this, &WatchWindow::AddClick);
  connect(RemoveButton, &QPushButton::clicked, this, &WatchWindow::RemoveClick);
  // A widget shortcut, so Delete removes a server only while the list has the focus and not while
  // typing in the address edit.
  auto* remove_key = new QShortcut(QKeySequence::Delete, ServerList, nullptr, nullptr, Qt::WidgetShortcut);
  connect(remove_key, &QShortcut::activated, this, &WatchWindow::RemoveClick);
  connect(StartButton, &QPushButton::clicked, this, &WatchWindow::StartClick);
  connect(StopButton, &QPushButton::clicked, this, &WatchWindow::StopClick);
  connect(ExportButton, &QPushButton::clicked, this, &WatchWindow::ExportClick);
  connect(ExportImageButton, &QPushButton::clicked, this, &WatchWindow::ExportImageClick);
  connect(export_image, &QAction::triggered, this, &WatchWindow::ExportImageClick);
  // A change of quantity or of span redraws at once, without the timer.
  connect(PlotChoice, &QComboBox::currentIndexChanged, this, &WatchWindow::RefreshPlot);
  connect(WholeHistory, &QCheckBox::toggled, this, &WatchWindow::RefreshPlot);
  // Remove is enabled only while the list has a current item.
  connect(ServerList, &QListWidget::currentRowChanged, this, &WatchWindow::RefreshButtons);
  // Answered starts this 200 ms single-shot timer only when it is not already running, so a burst
  // of answers within 200 ms leads to one plot rebuild.
  plot_timer_.setSingleShot(true);
  plot_timer_.setInterval(200);
  connect(&plot_timer_, &QTimer::timeout, this, &WatchWindow::RefreshPlot);

  // These default hooks can be replaced; ExportClick and ExportImageClick check for empty hooks
  // before calling them.
  ask_csv_path = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("导出监测记录"),
                                        QStringLiteral("服务器监测.csv"),
                                        QStringLiteral("CSV文件 (*.csv)"));
  };
  // A modal box; exec returns only when the operator closes it.
  show_message = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    // The platform's message font lacks the CJK fallbacks; the window's has them.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setFont(this->font());
    box.exec();
  };
  ask_image_path = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("导出曲线图片"),
                                        QStringLiteral("服务器监测.png"),
                                        QStringLiteral("PNG图片 (*.png)"));
  };
  // The window's first, empty state: no rows, Stop and Remove disabled, and the plot's "no server"
  // text.
  RefreshRows();
  RefreshButtons();
  RefreshPlot();
}

// Fills only an empty list, and goes through AddClick so the label is parsed like typed input.
void WatchWindow::Prefill(const WatchServer& server) {
  if (ServerList->count() > 0) return;
  ServerEdit->setText(server.Label());
  AddClick();
}

// A bad address leaves the typed text in the edit and shows the parse error in the status line.
void WatchWindow::AddClick() {
  const ParsedServer parsed = ParseServerAddress(ServerEdit->text());
  if (!parsed.server) {
    StatusLabel->setText(QStringLiteral("无法添加：") + parsed.error);
    return;
  }
  // When the watch returns an id that is already listed, no second list item is added; the edit is
  // cleared in both cases.
  const int id = watch_.AddServer(*parsed.server);
  if (RowOf(id) < 0) {
    auto* item = new QListWidgetItem(EscapedText(parsed.server->Label()));
    item->setData(Qt::UserRole, id);
    ServerList->addItem(item);
  }
  ServerEdit->clear();
  RefreshRows();
  RefreshButtons();
  RefreshPlot();
}

// Does nothing without a current item. It removes the server from the watch, the list and the
// colour slots before refreshing, so the refreshes no longer see it.
void WatchWindow::RemoveClick() {
  QListWidgetItem* item = ServerList->currentItem();
  if (item == nullptr) return;
  const int id = item->data(Qt::UserRole).toInt();
  watch_.RemoveServer(id);
  delete item;
  colour_slots_.erase(id);  // free for the next server added
  RefreshRows();
  RefreshButtons();
  RefreshPlot();
}

// The interval is handed to the watch just before Start; the box is then locked by RefreshButtons,
// so it cannot change during a run.
void WatchWindow::StartClick() {
  if (watch_.Servers().empty()) {
    StatusLabel->setText(QStringLiteral("请先添加服务器"));
    return;
  }
  watch_.SetIntervalSeconds(IntervalBox->value());
  watch_.Start();
  StatusLabel->setText(QStringLiteral("正在监测：每%1秒查询一次，不设置本机时钟。").arg(IntervalBox->value()));
  RefreshButtons();
}

void WatchWindow::StopClick() {
  watch_.Stop();
  StatusLabel->setText(QStringLiteral("已停止；记录保留，可导出。"));
  RefreshButtons();
}

// An empty path means the dialog was cancelled (or no hook is set), and then nothing is written.
void WatchWindow::ExportClick() {
  const QString path = ask_csv_path ? ask_csv_path() : QString();
  if (path.isEmpty()) return;
  const QString error = ExportCsv(path);
  if (error.isEmpty()) {
    StatusLabel->setText(QStringLiteral("已导出到“%1”").arg(path));
    return;
  }
  StatusLabel->setText(QStringLiteral("导出失败：") + error);
  if (show_message) show_message(error);
}

// A header, then one line per answer, server by server in the watch's order rather than the
// list's, written as UTF-8 with a BOM. It returns an empty string on success, otherwise the error
// text.
QString WatchWindow::ExportCsv(const QString& path) const {
  QString text = desktop::CsvLine(WatchCsvHeader());
  for (const ServerWatch::Watched& w : watch_.Servers())
    for (const WatchAnswer& a : w.history.Answers()) text += desktop::CsvLine(WatchCsvFields(w.server, a));
  return desktop::WriteDocumentFile(path, desktop::Utf8WithBom(text));
}

void WatchWindow::ExportImageClick() {
  QString path = ask_image_path ? ask_image_path() : QString();
  if (path.isEmpty()) return;
  // Adds ".png" only when there is no suffix at all; "plot.jpg" is kept, but it is still written
  // as PNG.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  const QString error = ExportImage(path);
  if (error.isEmpty()) {
    StatusLabel->setText(QStringLiteral("曲线图片已导出到“%1”").arg(QDir::toNativeSeparators(path)));
    return;
  }
  StatusLabel->setText(QStringLiteral("曲线图片未能导出"));
  if (show_message)
    show_message(QStringLiteral("无法保存曲线图片“%1”：%2").arg(QDir::toNativeSeparators(path), error));
}

QString WatchWindow::ExportImage(const QString& path) const {
  // The widget's size grown to at least 640 × 360: a 600 × 400 plot gives a 640 × 400 picture, or
  // 1280 × 800 pixels at a device pixel ratio of 2.
  const QImage image = PlotView->Picture(PlotView->size().expandedTo(kMinImageSize), PlotView->devicePixelRatioF());
  // Written beside the file and renamed over it only when whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    // Discards the temporary file so an existing file at `path` stays as it was.
    file.cancelWriting();
    return writer.errorString();
  }
  if (!file.commit()) return file.errorString();
  return {};
}

// Start and the interval box are enabled only while stopped, and Stop only while running.
void WatchWindow::RefreshButtons() {
  const bool running = watch_.Running();
  StartButton->setEnabled(!running);
  StopButton->setEnabled(running);
  IntervalBox->setEnabled(!running);
  RemoveButton->setEnabled(ServerList->currentItem() != nullptr);
}

// A linear search of the list by id; it returns −1 when the id is not listed.
int WatchWindow::RowOf(int id) const {
  for (int i = 0; i < ServerList->count(); ++i)
    if (ServerList->item(i)->data(Qt::UserRole).toInt() == id) return i;
  return -1;
}

// Ignores answers for ids that are gone from the watch or from the list.
void WatchWindow::Answered(int id) {
  const ServerWatch::Watched* w = watch_.Find(id);
  const int row = RowOf(id);
  if (w == nullptr || row < 0) return;
  // The difference column of the others follows the first server's median.
  if (row == 0) RefreshRows();
  else RefreshRow(row, *w, FiguresOf(w->history));
  // An already running timer is not restarted, so a steady flow of answers still redraws every 200
  // ms.
  if (!plot_timer_.isActive()) plot_timer_.start();
}

void WatchWindow::RefreshRows() {
  // Rows are indexed by list position, and the loop fills only the rows whose list item still has
  // a server in the watch.
  AnswerTable->setRowCount(static_cast<int>(watch_.Servers().size()));
  for (int row = 0; row < ServerList->count(); ++row)
    if (const ServerWatch::Watched* w = watch_.Find(ServerList->item(row)->data(Qt::UserRole).toInt()))
      RefreshRow(row, *w, FiguresOf(w->history));
}

// With no history yet, the outcome reads "waiting for an answer" when a request is outstanding and
// "not queried" otherwise, and the answer cells stay empty while the counts still show.
void WatchWindow::RefreshRow(int row, const ServerWatch::Watched& w, const WatchFigures& f) {
  QStringList cells(kColumnCount);
  cells[kServerColumn] = EscapedText(w.server.Label());
  if (w.history.Answers().empty()) {
    cells[kOutcomeColumn] = w.outstanding ? QStringLiteral("等待应答") : QStringLiteral("未查询");
  } else {
    const WatchAnswer& a = w.history.Answers().back();
    cells[kOutcomeColumn] = OutcomeText(a);
    cells[kTimeColumn] = LocalTimeText(a.at_us).mid(11);
    // A lost answer has no header fields; an answer that was not usable still shows stratum, leap,
    // reference, precision and root values, but no offset or delay.
    if (a.kind != AnswerKind::kNoAnswer) {
      if (a.Usable()) {
        cells[kOffsetColumn] = SignedMilliseconds(a.offset_us);
        cells[kDelayColumn] = Milliseconds(a.delay_us);
      }
      cells[kStratumColumn] = QString::number(a.stratum);
      cells[kLeapColumn] = LeapText(a.leap);
      cells[kReferenceColumn] = ReferenceText(a.stratum, a.reference_id);
      cells[kPrecisionColumn] = PrecisionText(a.precision);
      cells[kRootDelayColumn] = Milliseconds(a.root_delay_us);
      cells[kRootDispersionColumn] = Milliseconds(a.root_dispersion_us);
    }
  }
  cells[kCountColumn] = QString::number(f.count);
  cells[kUsableColumn] = QString::number(f.usable);
  cells[kRefusedColumn] = QString::number(f.refused);
  cells[kLostColumn] = QString::number(f.lost);
  cells[kMinColumn] = OptionalMs(f.min_offset_us);
  cells[kMedianColumn] = OptionalMs(f.median_offset_us);
  cells[kMaxColumn] = OptionalMs(f.max_offset_us);
  // The jitter is fractional and is rounded to whole microseconds: 1234.6 µs becomes 1235 µs.
  cells[kJitterColumn] =
      f.jitter_us ? Milliseconds(static_cast<std::int64_t>(std::llround(*f.jitter_us))) : QStringLiteral("—");
  // The difference is against the server in list row 0; that row's own cell is left empty, and a
  // missing result shows as a dash.
  if (row > 0 && !watch_.Servers().empty()) {
    const ServerWatch::Watched* first = watch_.Find(ServerList->item(0)->data(Qt::UserRole).toInt());
    const auto d = first ? OffsetDifference(FiguresOf(first->history), f) : std::nullopt;
    cells[kDifferenceColumn] = OptionalMs(d);
  }
  // Items are created on first use, and text is set only when it changed, so unchanged cells are
  // left alone on every answer.
  for (int column = 0; column < kColumnCount; ++column) {
    QTableWidgetItem* item = AnswerTable->item(row, column);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      AnswerTable->setItem(row, column, item);
    }
    if (item->text() != cells[column]) item->setText(cells[column]);
  }
}

void WatchWindow::RefreshPlot() {
  // Combo index 1 is the delay and anything else the offset, in the order the items were added.
  const PlotQuantity quantity = PlotChoice->currentIndex() == 1 ? PlotQuantity::kDelay : PlotQuantity::kOffset;
  const bool whole = WholeHistory->isChecked();
  const std::int64_t now = clock_us_();
  // The whole history starts at the lowest int64, so no answer is cut off; otherwise it starts
  // 600,000,000 µs before now.
  const std::int64_t from = whole ? std::numeric_limits<std::int64_t>::min() : now - kRecentSpanUs;
  std::vector<PlotLine> lines;
  WatchPlotWidget::Plot plot;
  // Both ends start at now, so the span always reaches the present, and each line widens them by
  // its first and last point.
  std::int64_t earliest = now, latest = now;
  for (int row = 0; row < ServerList->count(); ++row) {
    const int id = ServerList->item(row)->data(Qt::UserRole).toInt();
    const ServerWatch::Watched* w = watch_.Find(id);
    if (w == nullptr) continue;
    PlotLine line{EscapedText(w->server.Label()), PlotPoints(w->history, quantity, from, kMaxPlotPoints)};
    if (!line.points.empty()) {
      earliest = std::min(earliest, line.points.front().at_us);
      latest = std::max(latest, line.points.back().at_us);
    }
    // A server keeps its colour while it is watched: the lowest slot free
    // when it first showed.
    auto slot = colour_slots_.find(id);
    // The lowest slot no other server holds: with slots 0, 1 and 2 in use and the server at 1
    // removed, the next new server gets 1 while the one at 2 keeps 2.
    if (slot == colour_slots_.end()) {
      int free = 0;
      while (std::any_of(colour_slots_.begin(), colour_slots_.end(),
                         [free](const auto& used) { return used.second == free; }))
        ++free;
      slot = colour_slots_.emplace(id, free).first;
    }
    // LineColour wraps after ten slots, so slot 10 has the same colour as slot 0.
    plot.lines.push_back({line.server, WatchPlotWidget::LineColour(slot->second),
                          PlotSegments(line.points, kMaxPlotPieces)});
    // The unsplit points are kept for PlotSummary, which writes the accessible description.
    lines.push_back(std::move(line));
  }
  plot.span = ChoosePlotSpan(now, earliest, latest);
  plot.from_zero = quantity == PlotQuantity::kDelay;
  plot.min_span_ms = kMinPlotValueSpanMs;
  plot.value_title = quantity == PlotQuantity::kOffset ? QStringLiteral("偏差（毫秒）")
                                                       : QStringLiteral("往返延迟（毫秒）");
  PlotView->SetPlot(std::move(plot));
  const QString span = whole ? QStringLiteral("全部记录") : QStringLiteral("最近10分钟");
  PlotView->setAccessibleName(quantity == PlotQuantity::kOffset ? QStringLiteral("偏差曲线")
                                                                : QStringLiteral("往返延迟曲线"));
  PlotView->setAccessibleDescription(PlotSummary(quantity, span, lines));
}

// Flattens the shown pieces back into one point list per server text, marking the first point of
// every piece after the first with after_gap: pieces [a, b] and [c] give a, b, c with only c
// marked. Lines with the same text fall into one entry of the map.
std::map<QString, std::vector<PlotPoint>> WatchWindow::PlottedLines() const {
  std::map<QString, std::vector<PlotPoint>> lines;
  for (const WatchPlotWidget::Line& line : PlotView->Shown().lines) {
    std::vector<PlotPoint>& points = lines[line.server];
    for (const auto& piece : line.pieces) {
      for (std::size_t i = 0; i < piece.size(); ++i) {
        PlotPoint p = piece[i];
        p.after_gap = i == 0 && !points.empty();
        points.push_back(p);
      }
    }
  }
  return lines;
}

// Exchanges report each answer to watch.Answered, and the ticker drives watch.Tick. The window
// shares the watch and reads the time from UtcNowMicroseconds. on_answer passes only the id on,
// and the window then reads the answer from the watch's history.
WatchStation::WatchStation()
    : exchanges([this](int id, const WatchAnswer& a) { watch.Answered(id, a); }),
      ticker([this] { watch.Tick(); }),
      watch({.exchanges = exchanges, .ticker = ticker}),
      window(watch, UtcNowMicroseconds) {
  watch.on_answer = [this](int id, const WatchAnswer&) { window.Answered(id); };
}

}  // namespace timesync
