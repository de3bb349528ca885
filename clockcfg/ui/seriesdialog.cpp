/*
 * Collects the series choices from line edits, radio buttons and a combo box, and previews the
 * filled plan as the operator types. Every edit's text change, each switch between the two module
 * choices and each order change calls `Preview`. `Preview` rebuilds `series_` through `FillSeries`
 * from `Choices()` and redraws the summary and the table. The configure and save buttons call
 * `Preview` again before they use `series_`, so the handed-on entries always match the device
 * table as it is at that moment. `table_` is held by reference, so the table must outlive the
 * dialog.
 */
#include "seriesdialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "plansummary.h"
#include "readonlycell.h"

namespace clockcfg {
namespace {

// The order of these columns must match both the header labels and the `cells` array in
// `ShowEntries`. `kCount` is the number of columns.
enum Column { kMac, kResult, kWarnings, kName, kIp, kMask, kGateway, kNtp, kPoll, kCount };

// The caption without its mnemonic ("(&N)") and colon: the field's
// accessible name.
QString Spoken(QString caption) {
  // Matches a mnemonic such as "(&N)" anywhere, or a full-width colon at the end. For example,
  // "起始编号(&S)：" becomes "起始编号". Being static, it is compiled only once.
  static const QRegularExpression kMnemonicAndColon(QStringLiteral("\\(&.\\)|：$"));
  // `caption` is taken by value, so `remove` edits a copy.
  return caption.remove(kMnemonicAndColon);
}

}  // namespace

SeriesDialog::SeriesDialog(const DeviceTable& table, std::vector<int> selected,
                           QStringList local_addresses, QWidget* parent)
    : QDialog(parent), table_(table), selected_(std::move(selected)),
      local_addresses_(std::move(local_addresses)) {
  setObjectName(QStringLiteral("SeriesDialog"));
  setWindowTitle(QStringLiteral("批量编号"));
  setWindowModality(Qt::WindowModal);

  const QString kept = QStringLiteral("留空则保留原值");
  auto* form = new QFormLayout;
  pattern_ = AddField(form, QStringLiteral("模块名格式(&N)："), QStringLiteral("NamePatternEdit"),
                      QStringLiteral("如 {n}号楼层钟（{n}代表编号）；留空则保留原名"));
  first_number_ = AddField(form, QStringLiteral("起始编号(&S)："), QStringLiteral("FirstNumberEdit"),
                           QStringLiteral("0到999999，默认为1"));
  // Matches the placeholder's stated default of 1.
  first_number_->setText(QStringLiteral("1"));
  width_ = AddField(form, QStringLiteral("编号位数(&W)："), QStringLiteral("NumberWidthEdit"),
                    QStringLiteral("0到9，不足前面补0；留空不补0"));
  first_ip_ = AddField(form, QStringLiteral("起始IP地址(&I)："), QStringLiteral("FirstIpEdit"),
                       QStringLiteral("每个模块加1；") + kept);
  mask_ = AddField(form, QStringLiteral("子网掩码(&M)："), QStringLiteral("MaskEdit"), kept);
  gateway_ = AddField(form, QStringLiteral("默认网关(&G)："), QStringLiteral("GatewayEdit"), kept);
  ntp_server_ = AddField(form, QStringLiteral("NTP服务器(&T)："), QStringLiteral("NtpServerEdit"), kept);
  poll_ = AddField(form, QStringLiteral("轮训间隔（10毫秒）(&P)："), QStringLiteral("PollIntervalEdit"),
                   QStringLiteral("0到65535；") + kept);

  // Which modules, and in which order.
  const int picked = static_cast<int>(std::count_if(selected_.begin(), selected_.end(), [&](int slot) {
    // Only slots from 1 to `DeviceCount()` are counted. With the selection {2, 7} and five
    // devices, `picked` is 1.
    return slot >= 1 && slot <= table_.DeviceCount();
  }));
  all_ = new QRadioButton(QStringLiteral("全部模块（%1个）(&A)").arg(table_.DeviceCount()), this);
  all_->setObjectName(QStringLiteral("AllModulesButton"));
  selection_ = new QRadioButton(QStringLiteral("列表中选中的模块（%1个）(&L)").arg(picked), this);
  selection_->setObjectName(QStringLiteral("SelectedModulesButton"));
  // The selection choice can be picked with one selected row, but it is checked by default only
  // for two or more; with exactly one, `all_` starts checked.
  selection_->setEnabled(picked > 0);
  (picked > 1 ? selection_ : all_)->setChecked(true);
  // The group keeps exactly one of the two radio buttons checked.
  auto* which = new QButtonGroup(this);
  which->addButton(all_);
  which->addButton(selection_);
  auto* modules = new QHBoxLayout;
  modules->addWidget(all_);
  modules->addWidget(selection_);
  modules->addStretch();
  auto* modules_caption = new QLabel(QStringLiteral("模块："), this);
  form->addRow(modules_caption, modules);

  order_ = new QComboBox(this);
  order_->setObjectName(QStringLiteral("OrderBox"));
  order_->addItems({QStringLiteral("列表顺序（模块应答的顺序）"), QStringLiteral("按MAC地址")});
  auto* order_caption = new QLabel(QStringLiteral("编号顺序(&O)："), this);
  order_caption->setBuddy(order_);
  order_->setAccessibleName(Spoken(order_caption->text()));
  form->addRow(order_caption, order_);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("SeriesSummary"));
  summary_->setWordWrap(true);
  summary_->setTextFormat(Qt::PlainText);  // cells and names quoted from the operator and the network

  preview_ = new QTableWidget(0, kCount, this);
  preview_->setObjectName(QStringLiteral("SeriesPreview"));
  preview_->setAccessibleName(QStringLiteral("预览"));
  preview_->setHorizontalHeaderLabels(
      {PlanColumnTitle(PlanColumn::kMac), QStringLiteral("结果"), QStringLiteral("警告"),
       PlanColumnTitle(PlanColumn::kName), PlanColumnTitle(PlanColumn::kIp), PlanColumnTitle(PlanColumn::kMask),
       PlanColumnTitle(PlanColumn::kGateway), PlanColumnTitle(PlanColumn::kNtpServer),
       PlanColumnTitle(PlanColumn::kPollInterval)});
  // Single selection and no editing, so the preview is for reading only.
  MakeRowList(preview_);
  summary_->setBuddy(preview_);

  configure_ = new QPushButton(QStringLiteral("配置这些模块…"), this);
  configure_->setObjectName(QStringLiteral("ConfigureButton"));
  save_ = new QPushButton(QStringLiteral("保存计划表…"), this);
  save_->setObjectName(QStringLiteral("SavePlanButton"));
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  // With auto-default set, Enter presses whichever button has the focus, and `configure_`
  // otherwise.
  for (QPushButton* b : {configure_, save_, cancel_}) b->setAutoDefault(true);
  configure_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(configure_);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(summary_);
  layout->addWidget(preview_, 1);
  layout->addLayout(buttons);

  QWidget* order[] = {pattern_, first_number_, width_, first_ip_, mask_, gateway_, ntp_server_, poll_,
                      all_,     selection_,    order_, preview_,  configure_, save_, cancel_};
  // Chains each widget to the next one in the array, giving 14 links for 15 widgets.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  for (QLineEdit* edit : {pattern_, first_number_, width_, first_ip_, mask_, gateway_, ntp_server_, poll_})
    connect(edit, &QLineEdit::textChanged, this, &SeriesDialog::Preview);
  // Switching in either direction changes the state of `all_`, so this one signal covers both
  // radio buttons.
  connect(all_, &QRadioButton::toggled, this, &SeriesDialog::Preview);
  connect(order_, &QComboBox::currentIndexChanged, this, &SeriesDialog::Preview);
  connect(configure_, &QPushButton::clicked, this, &SeriesDialog::ConfigureClick);
  connect(save_, &QPushButton::clicked, this, &SeriesDialog::SaveClick);
  connect(cancel_, &QPushButton::clicked, this, &SeriesDialog::reject);

  // Fetched before the first `Preview`, because `ShowEntries` marks warning rows with this icon.
  warning_icon_ = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  // Fills the preview once with the defaults, which also sets whether the two action buttons start
  // enabled.
  Preview();
  resize(820, 560);
  pattern_->setFocus();
}

// The label's buddy takes the focus on Alt plus the mnemonic letter. The screen reader gets the
// stripped caption as the name and the placeholder as the description.
QLineEdit* SeriesDialog::AddField(QFormLayout* form, const QString& caption, const QString& name,
                                  const QString& placeholder) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  edit->setPlaceholderText(placeholder);
  auto* label = new QLabel(caption, this);
  label->setBuddy(edit);
  edit->setAccessibleName(Spoken(caption));
  edit->setAccessibleDescription(placeholder);
  form->addRow(label, edit);
  return edit;
}

SeriesChoices SeriesDialog::Choices() const {
  SeriesChoices c;
  c.name_pattern = pattern_->text();
  c.first_number = first_number_->text();
  c.number_width = width_->text();
  c.first_ip = first_ip_->text();
  c.mask = mask_->text();
  c.gateway = gateway_->text();
  c.ntp_server = ntp_server_->text();
  c.poll_interval = poll_->text();
  // Index 1 is MAC order; any other index falls back to list order.
  c.order = order_->currentIndex() == 1 ? SeriesOrder::kMac : SeriesOrder::kList;
  // When `all_` is checked, `c.chosen` is left empty.
  if (selection_->isChecked()) c.chosen = selected_;
  return c;
}

void SeriesDialog::Preview() {
  series_ = FillSeries(table_, Choices(), local_addresses_);
  ShowEntries();
}

void SeriesDialog::ShowEntries() {
  // Refused means `FillSeries` set an error. The rows it returned are still drawn below.
  const bool refused = !series_.error.isEmpty();
  summary_->setText(refused ? series_.error : PlanPreviewSummary(CountPlan(series_.entries)));
  // Gives the screen reader the same refusal or summary text when it reaches the table.
  preview_->setAccessibleDescription(summary_->text());
  // Rows beyond the new count are dropped. `ReadOnlyCell` creates items only for new cells and
  // reuses existing ones.
  preview_->setRowCount(static_cast<int>(series_.entries.size()));
  for (std::size_t i = 0; i < series_.entries.size(); ++i) {
    const PlanEntry& e = series_.entries[i];
    const int row = static_cast<int>(i);
    const QString cells[kCount] = {MacText(e.row.mac), PlanOutcomeText(e), e.warnings.join(QString()),
                                   e.planned.name, e.planned.ip, e.planned.mask, e.planned.gateway,
                                   e.planned.ntp_server, e.planned.poll_interval};
    for (int c = 0; c < kCount; ++c) ReadOnlyCell(preview_, row, c)->setText(cells[c]);
    // The MAC cell carries the warning marker, and the MAC is spoken before the warnings.
    MarkWarnings(ReadOnlyCell(preview_, row, kMac), e.warnings, warning_icon_, cells[kMac]);
    // The cell text joins the warnings with nothing between them, while the tooltip puts each
    // warning on its own line.
    ReadOnlyCell(preview_, row, kWarnings)->setToolTip(e.warnings.join(u'\n'));
  }
  preview_->resizeColumnsToContents();
  // Caps the warnings column at the width of 20 CJK characters, so that long warnings do not push
  // the planned values out of view. The tooltip still holds the full text.
  preview_->setColumnWidth(kWarnings, std::min(preview_->columnWidth(kWarnings),
                                               preview_->fontMetrics().horizontalAdvance(QString(20, u'警'))));
  configure_->setEnabled(!refused);
  save_->setEnabled(!refused);
}

void SeriesDialog::ConfigureClick() {
  Preview();  // the table as it is now
  if (!series_.error.isEmpty()) return;
  // Copied before `accept()` closes the dialog, and the handler runs only after the close.
  std::vector<PlanEntry> entries = series_.entries;
  accept();
  if (open_plan_) open_plan_(std::move(entries));
}

void SeriesDialog::SaveClick() {
  Preview();
  // Without a save handler, or while refused, the click does nothing beyond refreshing the
  // preview.
  if (!series_.error.isEmpty() || !save_plan_) return;
  // A non-empty result is shown on a new line beneath the summary. An empty one leaves the summary
  // as `Preview` set it.
  if (const QString written = save_plan_(series_.entries); !written.isEmpty())
    summary_->setText(PlanPreviewSummary(CountPlan(series_.entries)) + u'\n' + written);
}

}  // namespace clockcfg
