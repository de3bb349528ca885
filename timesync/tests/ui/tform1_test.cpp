// The time-sync window: make-up (places, texts, fonts, timers), keyboard and
// screen reader, its place on the screen, the live clock from a fake clock,
// and the wiring of its buttons.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "fakes.h"
#include "synctexts.h"
#include "tform1.h"
#include "userguidef1.h"

namespace timesync::testing {
namespace {

class WindowFixture : public ::testing::Test {
 protected:
  LocalInstant now = At(12, 34, 56, 789);
  TForm1 form{[this] { return now; }};

  template <class W = QWidget>
  W* Child(const char* name) {
    auto* w = form.findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* line = qobject_cast<LiveText*>(w)) return line->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
  if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
  return QStringLiteral("<no text>");
}

struct Place {
  const char* name;
  const char* parent;
  QRect rect;
  const char* text;  // nullptr: no text to check
};

TEST_F(WindowFixture, EveryControlSitsInItsPlaceWithItsText) {
  const Place places[] = {
      {"Panel1", "Form1", {5, 8, 388, 105}, nullptr},
      {"Label5", "Panel1", {35, 8, 313, 41}, "23:59:59:999"},
      {"Label4", "Panel1", {26, 56, 353, 41}, "2024-05-17   星期五"},
      {"GroupBox2", "Form1", {5, 118, 388, 115}, ""},
      {"Label1", "GroupBox2", {6, 13, 133, 13}, "服务器IP地址："},
      {"Edit1", "GroupBox2", {87, 10, 91, 21}, "192.168.0.69"},
      {"Label2", "GroupBox2", {6, 38, 125, 13}, "服务器端口号："},
      {"Edit2", "GroupBox2", {87, 35, 41, 21}, "123"},
      {"Edit3", "GroupBox2", {87, 60, 49, 21}, "60"},
      {"Label7", "GroupBox2", {143, 66, 42, 13}, "分钟"},
      {"Edit4", "GroupBox2", {87, 85, 49, 21}, "200"},
      {"Label9", "GroupBox2", {143, 90, 90, 13}, "毫秒自动校时"},
      {"Button1", "GroupBox2", {258, 26, 75, 25}, "立即校时"},
      {"Button2", "GroupBox2", {220, 60, 75, 25}, "自动校时"},
      {"Button3", "GroupBox2", {300, 60, 75, 25}, "停止校时"},
      {"Label6", "Form1", {168, 236, 65, 13}, "校时记录"},
      {"Memo1", "Form1", {8, 251, 385, 158}, ""},
      {"Label10", "Form1", {8, 416, 385, 13}, nullptr},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    QWidget* w = Child(p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(p.parent));
    EXPECT_EQ(w->geometry(), p.rect);
    EXPECT_FALSE(w->isHidden());
    if (p.text == nullptr) continue;
    EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text));
  }
  // Labels sized to their text keep their top-left corner.
  EXPECT_EQ(form.Label3->pos(), QPoint(6, 63));
  EXPECT_EQ(form.Label3->text(), QStringLiteral("校时间隔："));
  EXPECT_EQ(form.Label8->pos(), QPoint(6, 88));
  EXPECT_EQ(form.Label8->text(), QStringLiteral("误差大于："));
  EXPECT_GE(form.Label3->width(), 40);
  // The contact line names no company, address or telephone number.
  EXPECT_FALSE(form.Label10->text().isEmpty());
  EXPECT_FALSE(form.Label10->text().contains(QRegularExpression(QStringLiteral("\\d"))));
}

TEST_F(WindowFixture, WindowCaptionAndTimers) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("VestrelNTP校时Pimbra"));
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_TRUE(form.Timer2->isActive());
  EXPECT_EQ(form.Timer2->interval(), 10);
  EXPECT_EQ(form.Timer2->timerType(), Qt::PreciseTimer);
  EXPECT_EQ(form.Timer1->objectName(), QStringLiteral("Timer1"));
  EXPECT_EQ(form.Timer2->objectName(), QStringLiteral("Timer2"));
  EXPECT_TRUE(form.Button2->isEnabled());
}

// On Windows the bitmap "MS Sans Serif" gives way to its scalable twin.
#ifdef _WIN32
constexpr char kSansSerif[] = "Microsoft Sans Serif";
#else
constexpr char kSansSerif[] = "MS Sans Serif";
#endif

TEST_F(WindowFixture, FontsOfTheDesign) {
  struct FontCase {
    const char* name;
    const char* family;
    int pixels;
    bool bold;
  };
  const FontCase fonts[] = {
      {"Label5", "黑体", 48, true},        {"Label4", "黑体", 35, true},
      {"Label1", "黑体", 11, false},       {"Label3", "黑体", 11, false},
      {"Label9", "黑体", 11, false},       {"Label6", "黑体", 14, false},
      {"Label10", "黑体", 11, false},      {"Edit1", kSansSerif, 11, false},
      {"Button1", kSansSerif, 11, false},  {"Memo1", kSansSerif, 11, false},
  };
  for (const FontCase& f : fonts) {
    SCOPED_TRACE(f.name);
    const QFont font = Child(f.name)->font();
    ASSERT_FALSE(font.families().isEmpty());
    EXPECT_EQ(font.families().first(), QString::fromUtf8(f.family));
    EXPECT_GE(font.families().size(), 2) << "a CJK fallback follows";
    EXPECT_EQ(font.pixelSize(), f.pixels);
    EXPECT_EQ(font.bold(), f.bold);
  }
}

TEST_F(WindowFixture, LogPane) {
  EXPECT_FALSE(form.Memo1->isReadOnly());
  EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Tab from the log: round the settings and buttons and back to the log,
// which passes Tab on rather than typing it.
TEST_F(WindowFixture, TabGoesRoundTheControlsInTheDesignedOrder) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Memo1->setFocus();
  QStringList order;
  for (int k = 0; k < 8; ++k) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, (QStringList{"Edit2", "Edit1", "Button1", "Edit3", "Edit4", "Button2",
                                "Button3", "Memo1"}));
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

// What a screen reader announces for each edit, the clock lines and the log.
TEST_F(WindowFixture, ScreenReaderNames) {
  struct Spoken {
    const char* name;
    const char* announced;
    const char* labelled_by;  // nullptr: no caption of its own
  };
  const Spoken cases[] = {
      {"Edit1", "服务器IP地址", "Label1"}, {"Edit2", "服务器端口号", "Label2"},
      {"Edit3", "校时间隔", "Label3"},     {"Edit4", "误差大于", "Label8"},
      {"Label5", "当前时间", nullptr},     {"Label4", "当前日期", nullptr},
      {"Memo1", "校时记录", nullptr},
  };
  for (const Spoken& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(Child(c.name));
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf8(c.announced));
    if (c.labelled_by == nullptr) continue;
    EXPECT_EQ(Child<QLabel>(c.labelled_by)->buddy(), Child(c.name));
  }
}

// The window at 702, 91 with its 424 x 476 frame does not fit the offscreen
// platform's screen, 800 pixels wide: it moves left by the overhang, no
// further, and keeps its height on the screen.
TEST_F(WindowFixture, WindowMovesOntoANarrowScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  if (area.topLeft() != QPoint(0, 0) || area.width() != 800 || area.height() < 600)
    GTEST_SKIP() << "screen is not 800 pixels wide and 600 high: " << area.width() << "x"
                 << area.height();
  EXPECT_EQ(form.pos(), QPoint(800 - 424, 91));
}

TEST_F(WindowFixture, LiveClockShowsTheClockAtEachTick) {
  struct Case {
    const char* name;
    LocalInstant now;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"single-digit hour", FromCalendar(2024, 5, 17, 9, 5, 3, 42), "2024-05-17 星期五 ",
       "9:05:03:042"},
      {"midnight", FromCalendar(2024, 1, 1, 0, 0, 0, 0), "2024-01-01 星期一 ", "0:00:00:000"},
      {"Sunday", FromCalendar(2023, 12, 31, 23, 59, 59, 999), "2023-12-31 星期日 ",
       "23:59:59:999"},
      {"Saturday", FromCalendar(2000, 2, 26, 10, 40, 7, 300), "2000-02-26 星期六 ",
       "10:40:07:300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now = c.now;
    form.Timer2Timer();
    EXPECT_EQ(form.Label4->text(), QString::fromUtf8(c.date));
    EXPECT_EQ(form.Label5->text(), QString::fromUtf8(c.time));
  }
}

// The window attached to a controller over fakes; the server never answers.
class WiredWindowFixture : public WindowFixture {
 protected:
  WiredWindowFixture() {
    sntp.answer = kNoTime;
    form.Attach(controller, dialogs);
  }

  FakeDialogs dialogs;
  FakeTimer timer;
  FakeSntp sntp;
  RecordingClockSetter setter;
  SyncController controller{{form, dialogs, timer, sntp, setter, [this] { return now; }}};
};

TEST_F(WiredWindowFixture, ButtonsAndTimer1ReachTheController) {
  form.show();
  form.Edit1->setText(QStringLiteral("127.0.0.1"));

  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(sntp.queries, 1);
  EXPECT_EQ(sntp.host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(dialogs.messages, QStringList{TimeoutText()});

  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_TRUE(timer.enabled);
  EXPECT_FALSE(form.Button2->isEnabled());
  // The tick of a running Timer1 reaches the controller from the event loop.
  form.Timer1->start(60'000);
  ASSERT_TRUE(QMetaObject::invokeMethod(form.Timer1, "timeout"));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(sntp.queries, 2);
  form.Timer1->stop();

  QTest::mouseClick(form.Button3, Qt::LeftButton);
  EXPECT_FALSE(timer.enabled);
  EXPECT_TRUE(form.Button2->isEnabled());

  // An entry that is not an integer reaches the window's error box.
  form.Edit2->clear();
  QTest::keyClicks(form.Edit2, QStringLiteral("12a"));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("'12a' is not a valid integer value.")});
  EXPECT_EQ(sntp.queries, 2);
}

// Enter and Space each press the focused button.
TEST_F(WiredWindowFixture, EnterAndSpacePressTheFocusedButton) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const std::pair<const char*, Qt::Key> keys[] = {
      {"Return", Qt::Key_Return}, {"Enter on the keypad", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    form.Button2->setFocus();
    QTest::keyClick(form.Button2, key);
    EXPECT_TRUE(timer.enabled);
    form.Button3->setFocus();
    QTest::keyClick(form.Button3, key);
    EXPECT_FALSE(timer.enabled);
  }
}

TEST_F(WindowFixture, F1OnAnyControlOpensTheUserGuide) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  for (QWidget* control : std::initializer_list<QWidget*>{form.Edit2, form.Button1, form.Memo1}) {
    SCOPED_TRACE(control->objectName().toStdString());
    const desktop::F1Result f1 = desktop::PressF1On(form, control);
    EXPECT_EQ(f1.opened, QList<QUrl>{f1.guide});
    EXPECT_EQ(f1.reported, QStringList());
  }
}

// The real boxes: the application's title (the executable's name) as
// caption, the text in full, one OK button; no icon for a plain message, the
// stop icon for the error report. Each stays open until it is answered.
TEST_F(WindowFixture, MessageBoxesCarryTheApplicationTitleTextAndIcon) {
  struct Seen {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::Question;
    QMessageBox::StandardButtons buttons;
  };
  const auto answer_next_box = [](Seen& seen) {
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
      box->button(QMessageBox::Ok)->click();
    });
  };
  MessageBoxes boxes(&form);
  Seen plain;
  answer_next_box(plain);
  boxes.ShowMessage(TimeoutText());
  EXPECT_EQ(plain.caption, QCoreApplication::applicationName());
  EXPECT_EQ(plain.text, TimeoutText());
  EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
  EXPECT_EQ(plain.buttons, QMessageBox::Ok);

  Seen error;
  answer_next_box(error);
  boxes.ShowErrorBox(QStringLiteral("'12a' is not a valid integer value."));
  EXPECT_EQ(error.caption, QCoreApplication::applicationName());
  EXPECT_EQ(error.text, QStringLiteral("'12a' is not a valid integer value."));
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
}

// A failing tick opens a box; the auto-sync timer goes on ticking while the
// box is open, and the tick that falls due runs a further sync now at once (an
// unattended error box must not halt auto sync). Qt never re-enters a timer's
// own handler, so this needs the real Timer1, here at 1 ms; the wait only
// bounds the test.
TEST_F(WiredWindowFixture, AutoSyncTickRunsWhileTheBoxOfAnEarlierTickIsOpen) {
  int open_boxes = 0;
  int most_open = 0;
  dialogs.while_open = [&] {
    ++open_boxes;
    most_open = std::max(most_open, open_boxes);
    if (open_boxes == 1) (void)QTest::qWaitFor([&] { return sntp.queries >= 2; }, 5000);
    form.Timer1->stop();
    --open_boxes;
  };
  form.Timer1->start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sntp.queries >= 1 && open_boxes == 0; }, 5000));
  EXPECT_EQ(sntp.queries, 2);
  EXPECT_EQ(most_open, 2);
  EXPECT_EQ(dialogs.messages, (QStringList{TimeoutText(), TimeoutText()}));
}

// A tick that fell due before a stop never runs after it.
TEST_F(WiredWindowFixture, NoAutoSyncTickRunsAfterTheTimerIsStopped) {
  form.Timer1->start(60'000);
  ASSERT_TRUE(QMetaObject::invokeMethod(form.Timer1, "timeout"));
  form.Timer1->stop();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(sntp.queries, 0);
}

}  // namespace
}  // namespace timesync::testing
