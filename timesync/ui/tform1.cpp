#include "tform1.h"

#include <QCoreApplication>
#include <QFont>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <cmath>

#include "designfonts.h"
#include "placement.h"
#include "synctexts.h"
#include "userguide.h"

namespace timesync {

namespace {

// The design's families first (designfonts.h); where they are missing (any
// Linux desktop), CJK fonts from the distribution so every Chinese text
// renders.
QFont DesignFont(const QString& family, int pixels, bool bold = false) {
  QFont font;
  font.setFamilies(desktop::DesignFamilies(
      family, {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("AR PL UMing CN"),
               QStringLiteral("AR PL UKai CN")}));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFont Heiti(int pixels, bool bold = false) { return DesignFont(QStringLiteral("黑体"), pixels, bold); }

template <class W>
W* Place(QWidget* parent, const char* name, const QRect& place) {
  auto* w = new W(parent);
  w->setObjectName(QLatin1String(name));
  w->setGeometry(place);
  return w;
}

// A label that draws its text from its top left with the baseline 0.88 em
// down, where a font whose line is exactly one em tall puts it. The CJK fonts
// of Linux have much taller lines, which would push the large clock digits
// out of their fixed boxes; the baseline stays inside the box.
class DesignLabel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const int em = font().pixelSize();
    const int baseline = std::min(static_cast<int>(std::lround(0.88 * em)), height() - 1);
    painter.drawText(QPoint(0, baseline), text());
  }
};

QLabel* PlaceLabel(QWidget* parent, const char* name, const QRect& place,
                   const QString& text, const QFont& font) {
  QLabel* label = Place<DesignLabel>(parent, name, place);
  label->setText(text);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

LiveText* PlaceLiveText(QWidget* parent, const char* name, const QRect& place,
                        const QString& text, const QFont& font, const QString& spoken_name) {
  auto* line = Place<LiveText>(parent, name, place);
  line->setFont(font);
  line->setText(text);
  line->setAccessibleName(spoken_name);
  return line;
}

QLabel* PlaceLabelSizedToText(QWidget* parent, const char* name, QPoint at,
                              const QString& text, const QFont& font) {
  auto* label = PlaceLabel(parent, name, QRect(at, QSize(1, 1)), text, font);
  label->adjustSize();
  return label;
}

// The caption names the edit for a screen reader, without its colon.
QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QRect& place,
                     const QString& text, QLabel* caption) {
  auto* edit = Place<QLineEdit>(parent, name, place);
  edit->setText(text);
  caption->setBuddy(edit);
  edit->setAccessibleName(caption->text().remove(QStringLiteral("：")));
  return edit;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QRect& place,
                         const QString& text) {
  auto* button = Place<QPushButton>(parent, name, place);
  button->setText(text);
  button->setAutoDefault(true);  // Enter presses the focused button, as Space does
  return button;
}

}  // namespace

TForm1::TForm1(std::function<LocalInstant()> now, QWidget* parent)
    : QWidget(parent), now_(std::move(now)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("VestrelNTP校时Pimbra"));
  setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
  // Outer size 424 x 476 with a 4-pixel sizeable frame and a 19-pixel caption.
  desktop::PlaceOnScreen(*this, QRect(702, 91, 424, 476));
  resize(416, 449);

  // Widgets are created back to front: a label whose box reaches under an
  // edit stays behind it.
  Panel1 = Place<QFrame>(this, "Panel1", {5, 8, 388, 105});
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Label5 = PlaceLiveText(Panel1, "Label5", {35, 8, 313, 41}, QStringLiteral("23:59:59:999"),
                         Heiti(48, true), QStringLiteral("当前时间"));
  Label4 = PlaceLiveText(Panel1, "Label4", {26, 56, 353, 41},
                         QStringLiteral("2024-05-17   星期五"), Heiti(35, true),
                         QStringLiteral("当前日期"));

  GroupBox2 = Place<QGroupBox>(this, "GroupBox2", {5, 118, 388, 115});
  const QFont small = Heiti(11);
  Label1 = PlaceLabel(GroupBox2, "Label1", {6, 13, 133, 13}, QStringLiteral("服务器IP地址："), small);
  Label2 = PlaceLabel(GroupBox2, "Label2", {6, 38, 125, 13}, QStringLiteral("服务器端口号："), small);
  Label3 = PlaceLabelSizedToText(GroupBox2, "Label3", {6, 63}, QStringLiteral("校时间隔："), small);
  Label7 = PlaceLabel(GroupBox2, "Label7", {143, 66, 42, 13}, QStringLiteral("分钟"), small);
  Label8 = PlaceLabelSizedToText(GroupBox2, "Label8", {6, 88}, QStringLiteral("误差大于："), small);
  Label9 = PlaceLabel(GroupBox2, "Label9", {143, 90, 90, 13}, QStringLiteral("毫秒自动校时"), small);
  Edit1 = PlaceEdit(GroupBox2, "Edit1", {87, 10, 91, 21}, QStringLiteral("192.168.0.69"), Label1);
  Edit2 = PlaceEdit(GroupBox2, "Edit2", {87, 35, 41, 21}, QStringLiteral("123"), Label2);
  Edit3 = PlaceEdit(GroupBox2, "Edit3", {87, 60, 49, 21}, QStringLiteral("60"), Label3);
  Edit4 = PlaceEdit(GroupBox2, "Edit4", {87, 85, 49, 21}, QStringLiteral("200"), Label8);
  Button1 = PlaceButton(GroupBox2, "Button1", {258, 26, 75, 25}, QStringLiteral("立即校时"));
  Button2 = PlaceButton(GroupBox2, "Button2", {220, 60, 75, 25}, QStringLiteral("自动校时"));
  Button3 = PlaceButton(GroupBox2, "Button3", {300, 60, 75, 25}, QStringLiteral("停止校时"));

  Label6 = PlaceLabel(this, "Label6", {168, 236, 65, 13}, QStringLiteral("校时记录"), Heiti(14));
  Memo1 = Place<QPlainTextEdit>(this, "Memo1", {8, 251, 385, 158});
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTabChangesFocus(true);
  Memo1->setAccessibleName(Label6->text());
  Label10 = PlaceLabel(this, "Label10", {8, 416, 385, 13}, SupportContactText(), Heiti(11));

  setTabOrder(Memo1, Edit2);
  setTabOrder(Edit2, Edit1);
  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Edit3);
  setTabOrder(Edit3, Edit4);
  setTabOrder(Edit4, Button2);
  setTabOrder(Button2, Button3);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Qt never re-enters a timer's own handler: a tick whose message box is
  // still open would hold back every later tick, and one unanswered box would
  // halt auto sync. So the tick is handed on through the event loop; a tick
  // that falls due while a box is open then runs a further sync now at once.
  // A tick handed on before a stop is dropped.
  connect(Timer1, &QTimer::timeout, this, [this] {
    QMetaObject::invokeMethod(
        this, [this] { if (Timer1->isActive()) Timer1Timer(); }, Qt::QueuedConnection);
  });

  // Qt composes every repaint of a widget off-screen and shows it whole, so
  // the window and Panel1 are double-buffered without further settings.
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  // A coarse timer may move a tick by a few milliseconds to bunch it with
  // others; each 10 ms tick shows the time it falls due.
  Timer2->setTimerType(Qt::PreciseTimer);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  Timer2->start(10);

  // The watch window: F12 anywhere in the window (as the configurator's F12
  // opens its diagnostics), or the log's context menu below Qt's own entries.
  auto* watch_key = new QShortcut(QKeySequence(Qt::Key_F12), this);
  watch_key->setObjectName(QStringLiteral("WatchShortcut"));
  connect(watch_key, &QShortcut::activated, this, &TForm1::WatchRequested);
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = Memo1->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* watch = menu->addAction(QStringLiteral("服务器监测（F12）"));
    watch->setObjectName(QStringLiteral("WatchAction"));
    connect(watch, &QAction::triggered, this, &TForm1::WatchRequested);
    menu->popup(Memo1->viewport()->mapToGlobal(at));
  });

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  new desktop::UserGuideKey(this);  // F1
}

void TForm1::Attach(SyncController& controller, Dialogs& dialogs) {
  controller_ = &controller;
  dialogs_ = &dialogs;
}

void TForm1::Run(void (SyncController::*action)()) {
  if (controller_ == nullptr) return;
  RunEventHandler(*dialogs_, [this, action] { (controller_->*action)(); });
}

void TForm1::Button1Click() { Run(&SyncController::Button1Click); }
void TForm1::Button2Click() { Run(&SyncController::Button2Click); }
void TForm1::Button3Click() { Run(&SyncController::Button3Click); }
void TForm1::Timer1Timer() { Run(&SyncController::Timer1Timer); }

void TForm1::Timer2Timer() {
  const CalendarTime now = ToCalendar(now_());
  // The date line is formatted afresh only when the date has changed.
  const int date = (now.year * 100 + now.month) * 100 + now.day;
  if (date != shown_date_) {
    Label4->setText(LiveDateText(now));
    shown_date_ = date;
  }
  Label5->setText(LiveTimeText(now));
}

namespace {
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
  // The box's text takes the platform's message font, which lacks the CJK
  // fallbacks; the window's own font renders every Chinese text.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    label->setFont(parent->font());
  box.exec();
}
}  // namespace

void MessageBoxes::ShowMessage(const QString& text) {
  ShowBox(parent_, QMessageBox::NoIcon, text);
}

void MessageBoxes::ShowErrorBox(const QString& text) {
  ShowBox(parent_, QMessageBox::Critical, text);
}

}  // namespace timesync
