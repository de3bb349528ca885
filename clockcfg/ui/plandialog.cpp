/*
 * Shows a plan as a table set against the modules found, then drives and follows a PlanRun. Before
 * the start, rows come from the dialog's own entries; once started_ is set, Entries() reads the
 * run's entries. The run calls PlanEntryChanged for each row and PlanRunFinished at the end, and
 * each call repaints rows and the summary. Start confirms through the operator dialogs and runs
 * inside RunEvent, and Stop and Escape ask the run to stop. The report and finished handlers are
 * optional callbacks.
 */
#include "plandialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "plansummary.h"
#include "readonlycell.h"

namespace clockcfg {
namespace {

// The result and the warnings early, where they stay in view however wide
// the values are; a row with a warning carries a marker in its first cell.
enum Column { kLine, kMac, kResult, kWarnings, kName, kIp, kMask, kGateway, kNtp, kPoll, kCount };

// The warnings column is cut to about this many characters (the rest is in
// its tooltip and the marker's), so the planned values stay near.
constexpr int kWarningsColumnChars = 24;

QString Cell(const QString& current, const QString& planned, bool found) {
  if (!found) return planned;
  return current == planned ? current : QStringLiteral("%1 → %2").arg(current, planned);
}

}  // namespace

PlanDialog::PlanDialog(PlanRun& run, std::vector<PlanEntry> entries, OperatorDialogs& dialogs,
                       QWidget* parent)
    : QDialog(parent), run_(run), entries_(std::move(entries)), dialogs_(dialogs) {
  setObjectName(QStringLiteral("PlanDialog"));
  setWindowTitle(QStringLiteral("按计划表配置"));
  setWindowModality(Qt::WindowModal);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("PlanSummary"));
  summary_->setWordWrap(true);
  summary_->setTextFormat(Qt::PlainText);  // module names from the network

  // Table rows are created in entry order, so a row index equals its entry index everywhere below.
  table_ = new QTableWidget(static_cast<int>(entries_.size()), kCount, this);
  table_->setObjectName(QStringLiteral("PlanTable"));
  table_->setAccessibleName(QStringLiteral("计划表"));
  table_->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("MAC地址"),
                                     QStringLiteral("结果"), QStringLiteral("警告"),
                                     QStringLiteral("模块名"),
                                     QStringLiteral("IP地址"), QStringLiteral("子网掩码"),
                                     QStringLiteral("默认网关"), QStringLiteral("NTP服务器"),
                                     PlanColumnTitle(PlanColumn::kPollInterval)});
  MakeRowList(table_);
  summary_->setBuddy(table_);

  start_ = new QPushButton(QStringLiteral("开始配置"), this);
  start_->setObjectName(QStringLiteral("StartButton"));
  stop_ = new QPushButton(QStringLiteral("停止"), this);
  stop_->setObjectName(QStringLiteral("StopButton"));
  stop_->setEnabled(false);
  report_ = new QPushButton(QStringLiteral("保存报告…"), this);
  report_->setObjectName(QStringLiteral("SaveReportButton"));
  report_->setAccessibleName(QStringLiteral("保存报告"));
  report_->setEnabled(false);
  // Hidden until SetReportHandler installs a handler, and disabled until the run finishes.
  report_->hide();
  close_ = new QPushButton(QStringLiteral("关闭"), this);
  close_->setObjectName(QStringLiteral("CloseButton"));
  // With autoDefault, Enter presses whichever of these buttons has focus.
  for (QPushButton* b : {start_, stop_, report_, close_}) b->setAutoDefault(true);
  start_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(report_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(table_);
  layout->addLayout(buttons);
  setTabOrder(table_, start_);
  setTabOrder(start_, stop_);
  setTabOrder(stop_, report_);
  setTabOrder(report_, close_);

  connect(start_, &QPushButton::clicked, this, &PlanDialog::StartClick);
  connect(stop_, &QPushButton::clicked, this, &PlanDialog::StopClick);
  connect(report_, &QPushButton::clicked, this, &PlanDialog::SaveReportClick);
  connect(close_, &QPushButton::clicked, this, &PlanDialog::reject);

  warning_icon_ = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // Worked out once, here; ShowSummary only appends it.
  unplanned_ = UnplannedText(FindUnplanned(entries_, run_.Table()));
  for (std::size_t i = 0; i < entries_.size(); ++i) ShowRow(i);
  table_->resizeColumnsToContents();
  // The result column is widened to fit 配置中… plus a margin, because that text only appears once
  // the run starts and resizeColumnsToContents never measured it.
  table_->setColumnWidth(kResult, std::max(table_->columnWidth(kResult),
                                           table_->fontMetrics().horizontalAdvance(QStringLiteral("配置中…")) + 16));
  // The warnings column is capped at the width of kWarningsColumnChars wide characters; longer
  // warnings are cut, and their full text is in the tooltip.
  table_->setColumnWidth(
      kWarnings, std::min(table_->columnWidth(kWarnings),
                          table_->fontMetrics().horizontalAdvance(QString(kWarningsColumnChars, u'警'))));
  // Wide enough for every column where the screen allows.
  const int wanted = table_->horizontalHeader()->length() + 2 * table_->frameWidth() + 40;
  // The screen of the parent when there is one, so the dialog fits the monitor the main window is
  // on.
  const QRect screen = (parent != nullptr ? parent->screen() : this->screen())->availableGeometry();
  // The width lies between 640 and the screen width less 40, and never drops below 640 even on a
  // narrow screen; the max keeps clamp's bounds ordered. For example, wanting 1500 on a 1280-wide
  // screen gives 1240.
  resize(std::clamp(wanted, 640, std::max(640, screen.width() - 40)), 420);
  // Start is offered only if some row is still pending; otherwise Close takes Enter.
  const bool anything = std::any_of(entries_.begin(), entries_.end(), [](const PlanEntry& e) {
    return e.result == PlanResult::kPending;
  });
  start_->setEnabled(anything);
  if (!anything) close_->setDefault(true);
  ShowSummary();
  table_->setFocus();
}

PlanDialog::~PlanDialog() {
  // A run outliving its dialog reports nowhere.
  if (started_) run_.Abandon();
}

const std::vector<PlanEntry>& PlanDialog::Entries() const {
  // Before the start, the dialog's own copy; after it, the run's entries.
  return started_ ? run_.Entries() : entries_;
}

void PlanDialog::ShowRow(std::size_t index) {
  const PlanEntry& e = Entries()[index];
  // A slot of 0 is taken as no module found for this row, so only planned values are shown.
  const bool found = e.slot != 0;
  // The started_ test keeps any row from showing 配置中… before a run begins, whatever Current()
  // returns then.
  const QString result = run_.Current() == index && started_
                             ? QStringLiteral("配置中…")
                             : PlanOutcomeText(e);
  const QString cells[kCount] = {
      QString::number(e.row.line),
      MacText(e.row.mac),
      result,
      e.warnings.join(QString()),  // each ends with its own full stop
      Cell(e.current.name, e.planned.name, found),
      Cell(e.current.ip, e.planned.ip, found),
      Cell(e.current.mask, e.planned.mask, found),
      Cell(e.current.gateway, e.planned.gateway, found),
      Cell(e.current.ntp_server, e.planned.ntp_server, found),
      Cell(e.current.poll_interval, e.planned.poll_interval, found)};
  const int row = static_cast<int>(index);
  for (int c = 0; c < kCount; ++c) {
    QTableWidgetItem* item = ReadOnlyCell(table_, row, c);
    item->setText(cells[c]);
    // Only the result cell gets its tooltip here; the warnings tooltip is set in
    // ShowWarningMarker.
    if (c == kResult) item->setToolTip(cells[c]);
  }
  ShowWarningMarker(index);
}

void PlanDialog::ShowWarningMarker(std::size_t index) {
  const PlanEntry& e = Entries()[index];
  const int row = static_cast<int>(index);
  // A screen reader says the line, then the warnings.
  MarkWarnings(ReadOnlyCell(table_, row, kLine), e.warnings, warning_icon_, QString::number(e.row.line));
  // The tooltip puts each warning on its own line, while the cell runs them together.
  ReadOnlyCell(table_, row, kWarnings)->setToolTip(e.warnings.join(u'\n'));
}

void PlanDialog::ShowSummary() {
  const PlanCounts counts = CountPlan(Entries());
  QString text;
  // While not started or still running, the preview counts are shown; after the run ends, the run
  // summary, the retry hint and any note from a saved report.
  if (!started_ || run_.Running()) {
    text = PlanPreviewSummary(counts);
    if (started_) {
      // Every row the run has reached and left.
      const int left = counts.rows - counts.Of(PlanResult::kPending) - counts.Of(PlanResult::kUnchanged) -
                       counts.Of(PlanResult::kNotFound) - counts.Of(PlanResult::kDuplicateMac);
      // For example, 10 rows with 3 pending, 2 unchanged, 1 not found and no duplicates give
      // 已完成4个. Unchanged, not-found and duplicate rows are not counted as done.
      text += QStringLiteral("已完成%1个。").arg(left);
    }
  } else {
    text = PlanRunSummary(counts) + PlanRetryHint(counts) + report_saved_;
  }
  // The unplanned list is added on its own line in every state.
  if (!unplanned_.isEmpty()) text += u'\n' + unplanned_;
  summary_->setText(text);
  // The same text becomes the table's accessible description, so a screen reader hears the counts.
  table_->setAccessibleDescription(text);
}

void PlanDialog::StartClick() {
  // A second click after the start does nothing; only pending rows and their warnings feed the
  // confirmation.
  if (started_) return;
  int pending = 0, warnings = 0;
  for (const PlanEntry& e : entries_) {
    if (e.result != PlanResult::kPending) continue;
    ++pending;
    warnings += static_cast<int>(e.warnings.size());
  }
  if (pending == 0) return;
  QString question = QStringLiteral("按计划表配置%1个模块。\n警告:配置参数设置请谨慎!是否继续？").arg(pending);
  if (warnings > 0)
    question += QStringLiteral("\n\n请注意：计划表中有%1条警告，见“警告”列。").arg(warnings);
  if (dialogs_.Confirm(question) != Answer::kYes) return;
  // started_ is set before Start so that any callback the run makes during Start already reads the
  // run's entries through Entries(). On an exception it is reset and rethrown for RunEvent to
  // handle, leaving the dialog unstarted.
  RunEvent(dialogs_, [&] {
    started_ = true;
    try {
      run_.Start(entries_, this);
    } catch (...) {
      started_ = false;
      throw;
    }
  });
  // started_ is false here only when Start threw.
  if (!started_) return;
  start_->setEnabled(false);
  // Stop is enabled only if the run is still going once Start returns.
  if (run_.Running()) {
    stop_->setEnabled(true);
    stop_->setDefault(true);
    stop_->setFocus();
  }
  ShowSummary();
}

void PlanDialog::SetReportHandler(std::function<QString(const std::vector<PlanEntry>&)> handler) {
  save_report_ = std::move(handler);
  report_->setVisible(static_cast<bool>(save_report_));
}

void PlanDialog::SaveReportClick() {
  // Works only with a handler and only after a run has ended.
  if (!save_report_ || !started_ || run_.Running()) return;
  QString saved;
  RunEvent(dialogs_, [&] { saved = save_report_(Entries()); });
  // An empty result, meaning nothing was saved, leaves the summary as it was.
  if (saved.isEmpty()) return;
  report_saved_ = saved;
  ShowSummary();
}

void PlanDialog::StopClick() {
  // Ignored when no run is going or a stop was already asked for, so repeated Escape presses add
  // the note once.
  if (!run_.Running() || run_.Stopping()) return;
  run_.Stop();
  stop_->setEnabled(false);
  summary_->setText(summary_->text() + QStringLiteral("正在停止：当前模块完成后不再配置其他模块。"));
}

void PlanDialog::PlanEntryChanged(std::size_t index) {
  ShowRow(index);
  // Keep the module under way in view, a page at a time: scrolling row by
  // row would repaint the whole table for every module.
  QTableWidgetItem* item = table_->item(static_cast<int>(index), kResult);
  // Scrolls only when the row's result cell is not wholly inside the viewport, and then puts that
  // row at the top.
  if (!table_->viewport()->rect().contains(table_->visualItemRect(item)))
    table_->scrollToItem(item, QAbstractItemView::PositionAtTop);
  ShowSummary();
}

void PlanDialog::PlanRunFinished() {
  // Every row is repainted so the last module's row loses its 配置中… mark.
  for (std::size_t i = 0; i < Entries().size(); ++i) ShowRow(i);
  stop_->setEnabled(false);
  report_->setEnabled(true);
  close_->setDefault(true);
  close_->setFocus();
  ShowSummary();
  // The finished handler is optional; when set, it gets the short status built from the final
  // counts.
  if (run_finished_) run_finished_(PlanRunStatus(CountPlan(Entries())));
}

void PlanDialog::reject() {
  // The Close button and Escape both reach here; during a run they stop it instead of closing, and
  // once it has ended they close normally.
  if (started_ && run_.Running()) {
    StopClick();
    return;
  }
  QDialog::reject();
}

}  // namespace clockcfg
