#include "tform1.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <qdrawutil.h>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>

#include "designfonts.h"
#include "placement.h"
#include "diagnosticsview.h"
#include "readonlycell.h"
#include "tracecategory.h"
#include "userguide.h"

namespace clockcfg {
namespace {

// Outer size 676 x 377 at screen position 474, 219; the client area below is
// what remains inside a 4-pixel sizeable frame and a 26-pixel caption.
constexpr QPoint kWindowPosition(474, 219);
constexpr QSize kOuterSize(676, 377);
constexpr QSize kClientSize(668, 343);
constexpr int kGridRowHeight = 24;
// The module list's design: its width and its columns' widths.
constexpr int kGridWidth = 310;
constexpr std::array<int, 3> kGridColumnWidths = {102, 100, 100};

// The module list's column widths: the design's, or wider where the list's
// font needs more to show a whole IP address or MAC address (uppercase hex),
// whatever the scale. A cell's text sits inside the style's item margin on
// either side (QCommonStyle: PM_FocusFrameHMargin + 1), and the grid line
// takes a pixel of the cell.
std::array<int, 3> ModuleListColumnWidths(const QTableWidget& grid) {
  const QFontMetricsF metrics(grid.font());
  const double padding =
      2.0 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) +
      (grid.showGrid() ? 1 : 0);
  double digit = 0, hex = 0;
  for (const QChar c : QStringView(u"0123456789ABCDEF")) {
    hex = std::max(hex, metrics.horizontalAdvance(c));
    if (c.isDigit()) digit = std::max(digit, metrics.horizontalAdvance(c));
  }
  const double ip = 12 * digit + 3 * metrics.horizontalAdvance(u'.');     // 255.255.255.255
  const double mac = 12 * hex + 5 * metrics.horizontalAdvance(u':');      // 00:1A:2B:3C:4D:5E
  return {kGridColumnWidths[0],
          std::max(kGridColumnWidths[1], static_cast<int>(std::ceil(ip + padding))),
          std::max(kGridColumnWidths[2], static_cast<int>(std::ceil(mac + padding)))};
}

// The families the window asks for (designfonts.h), each followed by the CJK
// families that Debian's font packages provide where the first is missing.
const QStringList kKaiFamilies =
    desktop::DesignFamilies(QStringLiteral("楷体"), {"AR PL UKai CN", "Noto Serif CJK SC"});
const QStringList kSongFamilies =
    desktop::DesignFamilies(QStringLiteral("宋体"), {"AR PL UMing CN", "Noto Serif CJK SC"});
// Where the default family is missing, a Song (Ming) family draws the Chinese
// texts, as a Chinese system does; it also draws Latin letters at the same
// size, which keeps mixed labels such as "IP  地址：" even.
const QStringList kDefaultFamilies = desktop::DesignFamilies(
    QStringLiteral("MS Sans Serif"), {"宋体", "SimSun", "AR PL UMing CN", "Noto Sans CJK SC"});

QFont FontOf(const QStringList& families, int pixels, bool bold = false) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

template <typename W>
W* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(left, top, width, height);
  return w;
}

QLabel* AutoSizeLabel(QWidget* parent, const char* name, const QString& text,
                      int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

// The caption names the edit for a screen reader, without its spacing and
// colon ("模 块 名：" is read as 模块名).
QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text,
                     int left, int top, int width, int height, QLabel* caption) {
  auto* edit = Place<QLineEdit>(parent, name, left, top, width, height);
  edit->setText(text);
  edit->setCursorPosition(0);
  caption->setBuddy(edit);
  edit->setAccessibleName(caption->text().remove(QRegularExpression(QStringLiteral("[\\s：]"))));
  return edit;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text,
                         int left, int top, int width, int height, int font_pixels,
                         bool red) {
  auto* button = Place<QPushButton>(parent, name, left, top, width, height);
  button->setText(text);
  button->setFont(FontOf(kKaiFamilies, font_pixels, true));
  button->setAutoDefault(true);  // Enter presses the focused button, as Space does
  if (red) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::red);
    button->setPalette(palette);
  }
  return button;
}

// Group boxes drawn with an etched frame whose top line runs through the
// middle of the caption, the caption 8 pixels in. The controls inside expect
// this: with the frame below the caption, as some styles draw it, the name
// edit 18 pixels from the top of its box would sit on the frame line. Set on
// the boxes only, it leaves their children's style alone.
class EtchedGroupBoxStyle : public QProxyStyle {
 public:
  static constexpr int kCaptionIndent = 8;

  explicit EtchedGroupBoxStyle(QObject* owner)
      : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
    setParent(owner);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl sub, const QWidget* widget) const override {
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control == CC_GroupBox && sub == SC_GroupBoxLabel) rect.translate(kCaptionIndent, 0);
    return rect;
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    QRect frame = option->rect;
    if (box->text.isEmpty()) {
      qDrawShadeRect(painter, frame, option->palette, true, 1, 0);
      return;
    }
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
    frame.setTop(caption.center().y());
    painter->save();
    painter->setClipRegion(QRegion(option->rect).subtracted(caption.adjusted(-2, 0, 2, 0)));
    qDrawShadeRect(painter, frame, option->palette, true, 1, 0);
    painter->restore();
    QStyleOptionGroupBox caption_only = *box;
    caption_only.subControls = SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(control, &caption_only, painter, widget);
  }
};

// The module list; a move of its current cell by keyboard is reported after
// the list has made it.
class ModuleGrid final : public QTableWidget {
 public:
  ModuleGrid(QWidget* parent, std::function<void(int row, int column)> moved_by_key)
      : QTableWidget(parent), moved_by_key_(std::move(moved_by_key)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The Menu key and Shift+F10 open the context menu at the current row
    // (some platforms also send a menu event of their own for the Menu key:
    // the window opens one menu at a time).
    if ((event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
      const QModelIndex at = currentIndex();
      emit customContextMenuRequested(at.isValid() ? visualRect(at).center() : QPoint(0, 0));
      return;
    }
    const QModelIndex before = currentIndex();
    QTableWidget::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before) moved_by_key_(after.row(), after.column());
  }

 private:
  std::function<void(int, int)> moved_by_key_;
};

QGroupBox* PlaceGroup(QWidget* parent, const char* name, int left, int top,
                      int width, int height, const QString& title = {}) {
  auto* group = Place<QGroupBox>(parent, name, left, top, width, height);
  group->setTitle(title);
  group->setStyle(new EtchedGroupBoxStyle(group));
  return group;
}

}  // namespace

TForm1::TForm1(DeviceTable& table, OperatorDialogs& dialogs, QWidget* parent)
    : QWidget(parent), table_(table), dialogs_(dialogs) {
  BuildControls();
  BuildDiagnostics();
  new desktop::UserGuideKey(this);  // F1
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("VestrelNTP母钟设置"));
  setFont(FontOf(kDefaultFamilies, 11));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);

  Memo1 = Place<QPlainTextEdit>(this, "Memo1", 8, 392, 649, 153);
  Memo1->setVisible(false);

  GroupBox1 = PlaceGroup(this, "GroupBox1", 8, 5, 321, 276);
  GroupBox2 = PlaceGroup(GroupBox1, "GroupBox2", 3, 8, 310, 81);
  Button1 = PlaceButton(GroupBox2, "Button1", QStringLiteral("搜索设备"), 6, 10, 299, 63,
                        56, false);

  StringGrid1 = new ModuleGrid(GroupBox1, [this](int row, int column) {
    StringGrid1KeyMove(row, column);
  });
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setGeometry(5, 92, 310, 173);
  StringGrid1->setAccessibleName(QStringLiteral("模块列表"));
  StringGrid1->setTabKeyNavigation(false);  // one Tab stop; the arrows move inside
  StringGrid1->setFont(FontOf(kSongFamilies, 11));
  StringGrid1->setColumnCount(3);
  StringGrid1->setRowCount(5);
  StringGrid1->setRowHidden(0, true);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setMinimumSectionSize(1);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  QHeaderView* header = StringGrid1->horizontalHeader();
  header->setFixedHeight(kGridRowHeight);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  StringGrid1->setShowGrid(true);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  StringGrid1->setWordWrap(false);
  StringGrid1->setTextElideMode(Qt::ElideNone);  // a cell clips, as a grid does
  const std::array<int, 3> widths = ModuleListColumnWidths(*StringGrid1);
  for (int column = 0; column < 3; ++column) StringGrid1->setColumnWidth(column, widths[column]);
  // Wide enough for the columns with the vertical scroll bar beside them
  // (20 modules need it): the left column, the status bar and the window
  // grow by what the list needs beyond its design, the right column moves
  // over. The design's 302 px of columns leave 8 px in the 310 px list,
  // its frame included, less than any scroll bar: the list always grows,
  // even with the design's font metrics. Measured on Linux: 9 px with
  // Fusion (frame 1 px each side, scroll bar 14 px, the MAC column 101 px in
  // AR PL UMing), 13 px with Qt's windows style (frame 2 px, scroll bar
  // 16 px).
  const int wider = std::max(0, 2 * StringGrid1->frameWidth() + widths[0] + widths[1] + widths[2] +
                                    StringGrid1->verticalScrollBar()->sizeHint().width() - kGridWidth);
  StringGrid1->viewport()->installEventFilter(this);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, &TForm1::ShowModuleListMenu);

  GroupBox3 = PlaceGroup(this, "GroupBox3", 332, 5, 321, 276);
  GroupBox4 = PlaceGroup(GroupBox3, "GroupBox4", 8, 9, 297, 256, QStringLiteral("基础参数"));
  Label1 = AutoSizeLabel(GroupBox4, "Label1", QStringLiteral("模 块 名："), 23, 22);
  Edit1 = PlaceEdit(GroupBox4, "Edit1", QStringLiteral("SNTP_MODULE11"), 106, 18, 169, 19, Label1);
  Edit1->setFont(FontOf(kSongFamilies, 11));
  Label2 = AutoSizeLabel(GroupBox4, "Label2", QStringLiteral("IP  地址："), 23, 55);
  Edit2 = PlaceEdit(GroupBox4, "Edit2", QStringLiteral("192.168.0.200"), 106, 51, 105, 21, Label2);
  Label3 = AutoSizeLabel(GroupBox4, "Label3", QStringLiteral("子网掩码："), 23, 87);
  Edit3 = PlaceEdit(GroupBox4, "Edit3", QStringLiteral("255.255.255.0"), 106, 83, 105, 21, Label3);
  Label4 = AutoSizeLabel(GroupBox4, "Label4", QStringLiteral("默认网关："), 23, 118);
  Edit4 = PlaceEdit(GroupBox4, "Edit4", QStringLiteral("192.168.0.1"), 106, 114, 105, 21, Label4);
  Label5 = AutoSizeLabel(GroupBox4, "Label5", QStringLiteral("NTP服务器："), 23, 150);
  Edit5 = PlaceEdit(GroupBox4, "Edit5", QStringLiteral("192.168.0.69"), 106, 146, 105, 21, Label5);
  Label6 = AutoSizeLabel(GroupBox4, "Label6", QStringLiteral("轮训间隔："), 23, 181);
  Edit6 = PlaceEdit(GroupBox4, "Edit6", QStringLiteral("60000"), 106, 177, 41, 21, Label6);
  Label7 = AutoSizeLabel(GroupBox4, "Label7", QStringLiteral("（*10ms）"), 184, 181);
  for (QWidget* hidden : std::initializer_list<QWidget*>{Label5, Edit5, Label6, Edit6, Label7})
    hidden->setVisible(false);
  Button2 = PlaceButton(GroupBox4, "Button2", QStringLiteral("配置模块参数"), 14, 147, 123, 55,
                        16, false);
  Button3 = PlaceButton(GroupBox4, "Button3", QStringLiteral("恢复出厂设置"), 150, 147, 123,
                        55, 16, true);
  Button4 = PlaceButton(GroupBox4, "Button4", QStringLiteral("退  出"), 72, 210, 161, 39, 16,
                        true);

  GroupBox5 = PlaceGroup(this, "GroupBox5", 8, 288, 649, 41);
  Label8 = AutoSizeLabel(GroupBox5, "Label8", QStringLiteral("提示："), 16, 16);
  Label9 = Place<QLabel>(GroupBox5, "Label9", 64, 16, 297, 13);
  Label9->setText(QStringLiteral("提示信息"));
  Label10 = Place<QLabel>(GroupBox5, "Label10", 376, 16, 265, 13);
  Label10->setText(QStringLiteral("技术支持：请与设备供应商联系"));

  // Hidden fields are skipped by the focus chain but keep their place in it.
  QWidget* const chain[] = {Memo1, Button1, StringGrid1, Edit3, Edit4, Edit6,
                            Edit5, Edit1, Edit2, Button2, Button3, Button4};
  for (std::size_t k = 1; k < std::size(chain); ++k) setTabOrder(chain[k - 1], chain[k]);

  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, GroupBox2, Button1, StringGrid1, GroupBox5})
    w->resize(w->width() + wider, w->height());
  GroupBox3->move(GroupBox3->x() + wider, GroupBox3->y());
  desktop::PlaceOnScreen(*this, QRect(kWindowPosition, kOuterSize + QSize(wider, 0)));
  resize(kClientSize + QSize(wider, 0));

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

void TForm1::FormCreate() {
  table_.Reset();
  StringGrid1->setHorizontalHeaderLabels(
      {QStringLiteral("模块名"), QStringLiteral("模块IP"), QStringLiteral("模块MAC地址")});
  Label9->setText(QStringLiteral(" "));
}

void TForm1::RunCommand(const std::function<void()>& command) {
  if (command) RunEvent(dialogs_, command);
}

void TForm1::Button1Click() { RunCommand(commands_.search); }
void TForm1::Button2Click() { RunCommand(commands_.set_parameters); }
void TForm1::Button3Click() { RunCommand(commands_.restore); }

void TForm1::ShowModuleListMenu(const QPoint& at) {
  if (auto* open = findChild<QMenu*>(QStringLiteral("ModuleListMenu")); open && open->isVisible())
    return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ModuleListMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* export_list = menu->addAction(QStringLiteral("导出列表…"));
  export_list->setObjectName(QStringLiteral("ExportListAction"));
  QAction* apply_plan = menu->addAction(QStringLiteral("按计划表配置…"));
  apply_plan->setObjectName(QStringLiteral("ApplyPlanAction"));
  QAction* fill_series = menu->addAction(QStringLiteral("批量编号…"));
  fill_series->setObjectName(QStringLiteral("FillSeriesAction"));
  // Queued: the command's own dialogs open once the menu has closed.
  connect(export_list, &QAction::triggered, this, [this] { RunCommand(commands_.export_list); },
          Qt::QueuedConnection);
  connect(apply_plan, &QAction::triggered, this, [this] { RunCommand(commands_.apply_plan); },
          Qt::QueuedConnection);
  connect(fill_series, &QAction::triggered, this, [this] { RunCommand(commands_.fill_series); },
          Qt::QueuedConnection);
  menu->popup(StringGrid1->viewport()->mapToGlobal(at));
}

std::vector<int> TForm1::SelectedSlots() const {
  std::vector<int> selected;
  for (int row = 1; row <= table_.DeviceCount() && row < StringGrid1->rowCount(); ++row)
    if (StringGrid1->selectionModel()->isRowSelected(row)) selected.push_back(row);
  return selected;
}

void TForm1::Button4Click() {
  // Only an explicit Yes ends the program; closing the question is a No.
  if (dialogs_.Confirm(QStringLiteral("是否退出系统？")) == Answer::kYes) close();
}

void TForm1::StringGrid1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers,
                                  int x, int y) {
  if (button != Qt::LeftButton) return;
  SelectCell(StringGrid1->rowAt(y), StringGrid1->columnAt(x));
}

void TForm1::StringGrid1KeyMove(int row, int column) { SelectCell(row, column); }

void TForm1::SelectCell(int row, int column) {
  if (row <= 0 || column < 0) return;
  StringGrid1->setCurrentCell(row, column);
  table_.SetSelectedDevice(row);
  ShowDeviceFields(row);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1->viewport() &&
      (event->type() == QEvent::MouseButtonPress ||
       event->type() == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    StringGrid1MouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y());
    // The list's own handling (highlight, dragging a range) only follows a
    // left press on a cell; anything else must leave the highlight alone.
    const bool on_cell = StringGrid1->rowAt(at.y()) > 0 && StringGrid1->columnAt(at.x()) >= 0;
    return mouse->button() != Qt::LeftButton || !on_cell;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::RefreshDeviceGrid() {
  const int rows = table_.DeviceCount() + 1;
  if (StringGrid1->rowCount() != rows) {
    // Rows dropped now come back, if ever, without their cells.
    for (int row = rows; row < DeviceTable::kSlotCount; ++row) shown_rows_[row].valid = false;
    StringGrid1->setRowCount(rows);
  }
  for (int row = 1; row < rows; ++row) {
    if (!RowShowsItsSlot(row)) ShowDeviceRow(row);
  }
}

bool TForm1::RowShowsItsSlot(int row) const {
  const ShownRow& shown = shown_rows_[row];
  return shown.valid && shown.slot == table_.Slot(row) && shown.adapter == table_.AdapterOf(row) &&
         shown.ambiguous == table_.MacAmbiguous(row);
}

void TForm1::ShowDeviceRow(int row) {
  // A stale selection can point past the rows on display; nothing to redraw.
  if (row <= 0 || row >= StringGrid1->rowCount()) return;
  const QString& adapter = table_.AdapterOf(row);
  // Two modules answering to one MAC: a warning sign before the name, and
  // why in the tooltip and for the screen reader.
  const QString ambiguity = table_.AmbiguousMacText(row);
  const QString version = table_.ModuleVersionText(row);
  QStringList tip;
  if (!ambiguity.isEmpty()) tip << ambiguity;
  if (!version.isEmpty()) tip << QStringLiteral("模块版本：") + version;
  if (!adapter.isEmpty()) tip << QStringLiteral("网卡：") + adapter;
  const QString cells[3] = {table_.ModuleNameText(row),
                            table_.DottedQuadText(row, offset::kModuleIp),
                            table_.MacAddressText(row)};
  for (int column = 0; column < 3; ++column) {
    QTableWidgetItem* item = ReadOnlyCell(StringGrid1, row, column);
    item->setText(cells[column]);
    item->setToolTip(tip.join(u'\n'));
    item->setData(Qt::AccessibleDescriptionRole, ambiguity.isEmpty() ? QVariant() : ambiguity);
  }
  StringGrid1->item(row, 0)->setIcon(ambiguity.isEmpty()
                                         ? QIcon()
                                         : style()->standardIcon(QStyle::SP_MessageBoxWarning));
  shown_rows_[row] = {true, table_.Slot(row), adapter, !ambiguity.isEmpty()};
}

void TForm1::ShowDeviceFields(int slot) {
  Edit1->setText(table_.ModuleNameText(slot));
  Edit2->setText(table_.DottedQuadText(slot, offset::kModuleIp));
  Edit3->setText(table_.DottedQuadText(slot, offset::kSubnetMask));
  Edit4->setText(table_.DottedQuadText(slot, offset::kGateway));
  Edit5->setText(table_.DottedQuadText(slot, offset::kNtpServer));
  Edit6->setText(table_.PollIntervalText(slot));
}

void TForm1::SetStatusText(const QString& text) {
  Label9->setText(text);
  UpdateStatusTip();
}

void TForm1::Trace(const QString& line) {
  recent_trace_.Add(line);
  qCDebug(lcClockcfgTrace).noquote() << line;
}

bool TForm1::TraceEnabled() const { return lcClockcfgTrace().isDebugEnabled(); }

void TForm1::ReportError(const QString& message) {
  // From the event loop, not from inside the tick or reply handler that
  // reports it: a modal box opened there would hold that handler's timer.
  // Operations started one after another while the box is open (a plan
  // run, module after module, with the network gone) would each stack the
  // same box over the last: it opens once, and again after it is closed.
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        if (open_errors_.contains(message)) return;
        open_errors_ << message;
        const QPointer<TForm1> alive(this);
        dialogs_.ShowError(message);
        if (alive) open_errors_.removeOne(message);
      },
      Qt::QueuedConnection);
}

void TForm1::BuildDiagnostics() {
  auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
  f12->setContext(Qt::WindowShortcut);
  connect(f12, &QShortcut::activated, this, &TForm1::ShowDiagnostics);
}

void TForm1::SetFirewall(BackgroundFirewall* firewall) {
  firewall_ = firewall;
  if (firewall_ == nullptr) return;
  connect(firewall_, &BackgroundFirewall::Changed, this, [this] {
    UpdateStatusTip();
    if (diagnostics_ != nullptr && diagnostics_->isVisible()) ShowDiagnostics();
  });
}

// The firewall is asked once per search that found nothing, after its last
// broadcast: never while a search is under way.
void TForm1::AskFirewallIfNeeded() {
  if (firewall_ == nullptr || diagnostics_source_ == nullptr) return;
  if (diagnostics_source_->Mode() != OperationMode::Idle) {
    firewall_stale_ = true;
    return;
  }
  if (firewall_stale_ && diagnostics_source_->LastReport().mode == OperationMode::Searching &&
      table_.DeviceCount() == 0) {
    firewall_stale_ = false;
    firewall_->Refresh();
  }
}

void TForm1::UpdateStatusTip() {
  if (diagnostics_source_ == nullptr) return;
  AskFirewallIfNeeded();
  Label9->setToolTip(
      OperationSummary(diagnostics_source_->LastReport(), table_.DeviceCount(), firewall_));
}

void TForm1::ShowDiagnostics() {
  if (diagnostics_ == nullptr) diagnostics_ = new DiagnosticsView(this);
  AskFirewallIfNeeded();
  const ExchangeReport none;
  diagnostics_->ShowText(DiagnosticsText(
      diagnostics_source_ != nullptr ? diagnostics_source_->LastReport() : none,
      table_.DeviceCount(), recent_trace_.Lines(), firewall_));
}

QString TForm1::EntryText(Entry entry) const {
  switch (entry) {
    case Entry::kModuleName: return Edit1->text();
    case Entry::kIpAddress: return Edit2->text();
    case Entry::kSubnetMask: return Edit3->text();
    case Entry::kGateway: return Edit4->text();
  }
  return {};
}

}  // namespace clockcfg
