// The configurator window offscreen: its make-up, selection by a press on the
// module list or by the arrow keys, Tab and Enter, what a screen reader
// announces, its place on the screen, the exit question and the error box for
// an event that fails. Commands are stand-ins; no engine, no socket.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "devicetable.h"
#include "enginefakes.h"
#include "exchangeengine.h"
#include "modulereplies.h"
#include "scripteddialogs.h"
#include "tform1.h"
#include "userguidef1.h"

namespace clockcfg {
namespace {

struct ControlCase {
  const char* name;
  const char* parent;
  QRect place;  // width -1: sized to its text
  bool shown;
  const char16_t* text;  // caption, label or edit text; nullptr: none to check
};

const ControlCase kControls[] = {
    {"GroupBox1", "Form1", {8, 5, 321, 276}, true, u""},
    {"GroupBox2", "GroupBox1", {3, 8, 310, 81}, true, u""},
    {"Button1", "GroupBox2", {6, 10, 299, 63}, true, u"搜索设备"},
    {"StringGrid1", "GroupBox1", {5, 92, 310, 173}, true, nullptr},
    {"GroupBox3", "Form1", {332, 5, 321, 276}, true, u""},
    {"GroupBox4", "GroupBox3", {8, 9, 297, 256}, true, u"基础参数"},
    {"Label1", "GroupBox4", {23, 22, -1, -1}, true, u"模 块 名："},
    {"Edit1", "GroupBox4", {106, 18, 169, 19}, true, u"SNTP_MODULE11"},
    {"Label2", "GroupBox4", {23, 55, -1, -1}, true, u"IP  地址："},
    {"Edit2", "GroupBox4", {106, 51, 105, 21}, true, u"192.168.0.200"},
    {"Label3", "GroupBox4", {23, 87, -1, -1}, true, u"子网掩码："},
    {"Edit3", "GroupBox4", {106, 83, 105, 21}, true, u"255.255.255.0"},
    {"Label4", "GroupBox4", {23, 118, -1, -1}, true, u"默认网关："},
    {"Edit4", "GroupBox4", {106, 114, 105, 21}, true, u"192.168.0.1"},
    {"Label5", "GroupBox4", {23, 150, -1, -1}, false, u"NTP服务器："},
    {"Edit5", "GroupBox4", {106, 146, 105, 21}, false, u"192.168.0.69"},
    {"Label6", "GroupBox4", {23, 181, -1, -1}, false, u"轮训间隔："},
    {"Edit6", "GroupBox4", {106, 177, 41, 21}, false, u"60000"},
    {"Label7", "GroupBox4", {184, 181, -1, -1}, false, u"（*10ms）"},
    {"Button2", "GroupBox4", {14, 147, 123, 55}, true, u"配置模块参数"},
    {"Button3", "GroupBox4", {150, 147, 123, 55}, true, u"恢复出厂设置"},
    {"Button4", "GroupBox4", {72, 210, 161, 39}, true, u"退  出"},
    {"GroupBox5", "Form1", {8, 288, 649, 41}, true, u""},
    {"Label8", "GroupBox5", {16, 16, -1, -1}, true, u"提示："},
    {"Label9", "GroupBox5", {64, 16, 297, 13}, true, u" "},
    {"Label10", "GroupBox5", {376, 16, 265, 13}, true, nullptr},
    {"Memo1", "Form1", {8, 392, 649, 153}, false, u""},
};

QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  return {};
}

class WindowTest : public testing::Test {
 protected:
  template <typename W = QWidget>
  W* Control(const char* name) {
    W* w = window.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTableWidget* Grid() { return Control<QTableWidget>("StringGrid1"); }
  QPoint CellCenter(int row, int column = 0) {
    return Grid()->visualRect(Grid()->model()->index(row, column)).center();
  }
  void Press(Qt::MouseButton button, QPoint at) {
    QTest::mousePress(Grid()->viewport(), button, {}, at);
    QTest::mouseRelease(Grid()->viewport(), button, {}, at);
  }
  void ListModules(int count) {
    for (int n = 1; n <= count; ++n) {
      const ConfigFrame reply =
          ModuleReply(static_cast<std::uint8_t>(n), QByteArray("\xB2\xE2\xCA\xD4") + char('0' + n));
      ASSERT_TRUE(table.AddDevice(reply));
    }
    window.RefreshDeviceGrid();
  }
  QStringList Editors() {
    QStringList texts;
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"})
      texts << Control<QLineEdit>(name)->text();
    return texts;
  }
  void SetUp() override {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  DeviceTable table;
  ScriptedDialogs dialogs;
  TForm1 window{table, dialogs};
};

// What the module list grows by beyond its design for its font (the
// columns and the vertical scroll bar); the controls that grow or move with
// it.
const QStringList kWidenedWithTheList = {"GroupBox1", "GroupBox2", "Button1", "StringGrid1", "GroupBox5"};
const QStringList kMovedWithTheList = {"GroupBox3"};

TEST_F(WindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("VestrelNTP母钟设置"));
  EXPECT_EQ(window.objectName(), "Form1");
  const int wider = Grid()->width() - 310;
  // The design's columns leave 8 px in the list for a scroll bar: too
  // little in every style, so the list always grows.
  EXPECT_GT(wider, 0);
  EXPECT_EQ(window.size(), QSize(668 + wider, 343));
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Control(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(w->pos(), c.place.topLeft() + QPoint(kMovedWithTheList.contains(name) ? wider : 0, 0));
    if (c.place.width() >= 0) {
      EXPECT_EQ(w->size(), c.place.size() + QSize(kWidenedWithTheList.contains(name) ? wider : 0, 0));
    }
    EXPECT_EQ(!w->isHidden(), c.shown);
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(w), QString::fromUtf16(c.text));
    }
  }
  EXPECT_FALSE(Control<QLabel>("Label10")->text().trimmed().isEmpty());

  // Places are fixed: resizing the window moves nothing.
  window.resize(900, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(Control("Button4")->geometry(), QRect(72, 210, 161, 39));
  EXPECT_EQ(Control("GroupBox5")->geometry(), QRect(8, 288, 649 + Grid()->width() - 310, 41));
}

// On Windows the bitmap "MS Sans Serif" gives way to its scalable twin.
#ifdef _WIN32
constexpr char16_t kSansSerif[] = u"Microsoft Sans Serif";
#else
constexpr char16_t kSansSerif[] = u"MS Sans Serif";
#endif

TEST_F(WindowTest, FontsAskForTheDesignFamilies) {
  struct FontCase {
    const char* name;
    const char16_t* family;
    int pixels;
    bool bold;
    bool red;
  };
  const FontCase cases[] = {
      {"Button1", u"楷体", 56, true, false},     {"Button2", u"楷体", 16, true, false},
      {"Button3", u"楷体", 16, true, true},      {"Button4", u"楷体", 16, true, true},
      {"Edit1", u"宋体", 11, false, false},      {"StringGrid1", u"宋体", 11, false, false},
      {"Label1", kSansSerif, 11, false, false},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* w = Control(c.name);
    ASSERT_NE(w, nullptr);
    const QFont f = w->font();
    ASSERT_FALSE(f.families().isEmpty());
    EXPECT_EQ(f.families().first(), QString::fromUtf16(c.family));
    EXPECT_GT(f.families().size(), 1) << "no fallback for a missing family";
    EXPECT_EQ(f.pixelSize(), c.pixels);
    EXPECT_EQ(f.bold(), c.bold);
    EXPECT_EQ(w->palette().color(QPalette::ButtonText) == QColor(Qt::red), c.red);
  }
}

TEST_F(WindowTest, ModuleListHasHeaderAndFourEmptyRows) {
  QTableWidget* grid = Grid();
  ASSERT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->rowCount(), 5);
  EXPECT_TRUE(grid->isRowHidden(0));
  const QStringList headers = {"模块名", "模块IP", "模块MAC地址"};
  const int widths[] = {102, 100, 100};  // the design's; wider only where the font needs it
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), headers[c]);
    EXPECT_GE(grid->columnWidth(c), widths[c]);
  }
  EXPECT_EQ(grid->columnWidth(0), widths[0]) << "names are clipped as the design has them";
  EXPECT_EQ(grid->horizontalHeader()->height(), 24);
  for (int r = 1; r < 5; ++r) {
    EXPECT_EQ(grid->rowHeight(r), 24);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(grid->item(r, c) == nullptr || grid->item(r, c)->text().isEmpty());
  }
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(grid->showGrid());
}

// Every MAC address shows whole, whatever its digits, with 3 modules (no
// scroll bar) and with 20 (the vertical scroll bar takes its width from the
// list): the column fits its longest text in the list's font and lies wholly
// inside the visible part of the list. The same test runs at 150 % scale
// (QT_SCALE_FACTOR, see CMakeLists.txt).
TEST_F(WindowTest, EveryMacShowsWholeWithOrWithoutTheScrollBar) {
  QTableWidget* grid = Grid();
  const double padding =
      2.0 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
  const QFontMetricsF metrics(grid->font());
  const std::uint8_t digits[] = {0x88, 0xDD, 0xBB, 0xEE, 0xFF, 0x00, 0x4D, 0x9A};
  for (const int modules : {3, 20}) {
    SCOPED_TRACE(modules);
    table.ClearDevices();
    for (int n = 1; n <= modules; ++n) {
      ConfigFrame reply = ModuleReply(static_cast<std::uint8_t>(n), "M");
      for (std::size_t k = 0; k < 6; ++k) reply[offset::kModuleMac + k] = digits[(n + k) % std::size(digits)];
      for (std::size_t k = 0; k < 4; ++k) reply[offset::kModuleIp + k] = n % 2 ? 255 : 188;
      ASSERT_TRUE(table.AddDevice(reply));
    }
    window.RefreshDeviceGrid();
    // The list lays its rows out, and shows or hides its scroll bar, from
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->verticalScrollBar()->isVisible() == (modules == 20); }, 2000));
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "nothing hidden to the right";
    for (const int column : {1, 2}) {
      EXPECT_LE(grid->columnViewportPosition(column) + grid->columnWidth(column), grid->viewport()->width())
          << "column " << column << " cut by the viewport";
      for (int row = 1; row <= modules; ++row) {
        const QString text = grid->item(row, column)->text();
        EXPECT_LE(metrics.horizontalAdvance(text) + padding, grid->columnWidth(column))
            << "row " << row << ": " << text.toStdString();
      }
    }
  }
  EXPECT_GE(grid->columnWidth(2), 100);
}

// Tab from the search button: the list takes one stop however many rows it
// has, hidden fields none, and the order comes round to the search button.
TEST_F(WindowTest, TabGoesRoundTheControlsInTheDesignedOrder) {
  ListModules(3);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Control("Button1")->setFocus();
  QStringList order;
  for (int k = 0; k < 9; ++k) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, (QStringList{"StringGrid1", "Edit3", "Edit4", "Edit1", "Edit2", "Button2",
                                "Button3", "Button4", "Button1"}));
}

// What a screen reader announces for each edit and the list, and the caption
// each edit is labelled by.
TEST_F(WindowTest, ScreenReaderNames) {
  struct Spoken {
    const char* name;
    const char16_t* announced;
    const char* labelled_by;  // nullptr: no caption of its own
  };
  const Spoken cases[] = {
      {"Edit1", u"模块名", "Label1"},   {"Edit2", u"IP地址", "Label2"},
      {"Edit3", u"子网掩码", "Label3"}, {"Edit4", u"默认网关", "Label4"},
      {"StringGrid1", u"模块列表", nullptr},
  };
  for (const Spoken& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(Control(c.name));
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromUtf16(c.announced));
    if (c.labelled_by == nullptr) continue;
    EXPECT_EQ(Control<QLabel>(c.labelled_by)->buddy(), Control(c.name));
  }
}

// Enter and Space each press the focused button.
TEST_F(WindowTest, EnterAndSpacePressTheFocusedButton) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QStringList ran;
  window.SetCommands({[&] { ran << "search"; }, [&] { ran << "set"; }, [&] { ran << "restore"; }});
  const std::pair<const char*, Qt::Key> keys[] = {
      {"Return", Qt::Key_Return}, {"Enter on the keypad", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    ran.clear();
    for (const char* button : {"Button1", "Button2", "Button3"}) {
      Control(button)->setFocus();
      QTest::keyClick(Control(button), key);
    }
    EXPECT_EQ(ran, (QStringList{"search", "set", "restore"}));
  }
}

TEST_F(WindowTest, F1OnAnyControlOpensTheUserGuide) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const char* control : {"Edit2", "StringGrid1", "Button1"}) {
    SCOPED_TRACE(control);
    const desktop::F1Result f1 = desktop::PressF1On(window, Control(control));
    EXPECT_EQ(f1.opened, QList<QUrl>{f1.guide});
    EXPECT_EQ(f1.reported, QStringList());
  }
}

// The window at 474, 219 with its 676 x 377 frame (wider by what the module
// list needs for its font) does not fit the offscreen platform's screen, 800
// pixels wide: it moves left by the overhang, no further than the screen's
// left edge, and keeps its height on the screen.
TEST_F(WindowTest, WindowMovesOntoANarrowScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  if (area.topLeft() != QPoint(0, 0) || area.width() != 800 || area.height() < 600)
    GTEST_SKIP() << "screen is not 800 pixels wide and 600 high: " << area.width() << "x"
                 << area.height();
  EXPECT_EQ(window.pos(), QPoint(std::max(0, 800 - 676 - (Grid()->width() - 310)), 219));
}

TEST_F(WindowTest, LeftPressOnARowSelectsThatModule) {
  ListModules(2);
  Press(Qt::LeftButton, CellCenter(2, 1));

  EXPECT_EQ(table.SelectedDevice(), 2);
  EXPECT_EQ(Grid()->currentRow(), 2);
  EXPECT_EQ(Editors(), (QStringList{QStringLiteral("测试2"), "10.0.0.2", "255.255.255.0",
                                    "10.0.0.254", "192.168.0.69", "60000"}));
  EXPECT_EQ(Grid()->item(2, 0)->text(), QStringLiteral("测试2"));
  EXPECT_EQ(Grid()->item(2, 2)->text(), "00:11:22:33:44:02");
}

TEST_F(WindowTest, RightPressHeaderAndBelowTheRowsChangeNothing) {
  ListModules(2);
  Press(Qt::LeftButton, CellCenter(1));
  const QStringList editors = Editors();

  Press(Qt::RightButton, CellCenter(2));
  QTest::mousePress(Grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(Grid()->horizontalHeader()->sectionViewportPosition(1) + 10, 10));
  Press(Qt::LeftButton, CellCenter(2) + QPoint(0, 3 * 24));

  EXPECT_EQ(table.SelectedDevice(), 1);
  EXPECT_EQ(Grid()->currentRow(), 1);
  EXPECT_EQ(Editors(), editors);
  const QModelIndexList selected = Grid()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 1);
}

TEST_F(WindowTest, EmptyRowOfTheFreshWindowSelectsAZeroRecord) {
  Press(Qt::LeftButton, CellCenter(3));
  EXPECT_EQ(table.SelectedDevice(), 3);
  EXPECT_EQ(Editors(), (QStringList{"", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0"}));
}

// A row reached by the arrow keys is selected as a click selects it; the
// editors follow. Up from the first row stays there.
TEST_F(WindowTest, ArrowsMoveTheSelectionAndTheEditorsFollow) {
  ListModules(3);
  Press(Qt::LeftButton, CellCenter(1, 1));
  Grid()->setFocus();

  QTest::keyClick(Grid(), Qt::Key_Down);
  QTest::keyClick(Grid(), Qt::Key_Down);
  EXPECT_EQ(Grid()->currentRow(), 3);
  EXPECT_EQ(table.SelectedDevice(), 3);
  EXPECT_EQ(Editors()[0], QStringLiteral("测试3"));
  EXPECT_EQ(Editors()[1], "10.0.0.3");

  QTest::keyClick(Grid(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(Grid(), Qt::Key_Up);
  EXPECT_EQ(Grid()->currentRow(), 1);
  EXPECT_EQ(table.SelectedDevice(), 1);
  EXPECT_EQ(Editors()[0], QStringLiteral("测试1"));
}

class ExitTest : public WindowTest, public testing::WithParamInterface<Answer> {};

// Only an explicit Yes ends the program; No and closing the question leave
// the window running.
TEST_P(ExitTest, OnlyYesClosesTheWindow) {
  dialogs.answers = {GetParam()};
  QTest::mouseClick(Control("Button4"), Qt::LeftButton);
  EXPECT_EQ(dialogs.confirmations, QStringList{QStringLiteral("是否退出系统？")});
  EXPECT_EQ(window.isVisible(), GetParam() != Answer::kYes);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitTest,
                         testing::Values(Answer::kYes, Answer::kNo, Answer::kClosed));

TEST_F(WindowTest, ButtonsRunTheirCommandsAndShowWhatFails) {
  QStringList ran;
  window.SetCommands({
      [&] { ran << "search"; },
      [&] { throw std::runtime_error("The bound address is already in use"); },
      [&] { ran << "restore"; },
  });
  for (const char* name : {"Button1", "Button2", "Button3"})
    QTest::mouseClick(Control(name), Qt::LeftButton);

  EXPECT_EQ(ran, (QStringList{"search", "restore"}));
  EXPECT_EQ(dialogs.errors, QStringList{"The bound address is already in use"});
  EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, EngineOutputReachesStatusLineAndErrorBox) {
  window.SetStatusText(QStringLiteral("正在检索......"));
  window.ReportError("send failed");
  EXPECT_EQ(Control<QLabel>("Label9")->text(), QStringLiteral("正在检索......"));
  // The box opens from the event loop, not inside the engine's handler.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.errors.isEmpty(); }, 1000));
  EXPECT_EQ(dialogs.errors, QStringList{"send failed"});
}

// An error box still waiting for the event loop when the window goes is never
// opened: there is nothing left for it to stand over.
TEST(WindowGone, AnErrorBoxStillWaitingIsNotOpened) {
  DeviceTable table;
  ScriptedDialogs dialogs;
  auto window = std::make_unique<TForm1>(table, dialogs);
  window->ReportError("send failed");
  window.reset();
  QTest::qWait(50);
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

// Operations started one after another while an error box is open (a plan
// run with the network gone) report the same failure each: the box opens
// once, not one over the other per module; it opens again once closed.
TEST(ErrorBoxes, TheSameErrorIsNotStackedOverItsOpenBox) {
  // A box that stays open while `while_open` runs, as a modal box runs the
  // event loop under it.
  struct ModalDialogs : ScriptedDialogs {
    std::function<void()> while_open;
    void ShowError(const QString& text) override {
      ScriptedDialogs::ShowError(text);
      if (auto run = std::exchange(while_open, nullptr)) run();
    }
  };
  DeviceTable table;
  ModalDialogs dialogs;
  TForm1 window(table, dialogs);
  dialogs.while_open = [&] {
    window.ReportError("send failed");
    window.ReportError("send failed");
    window.ReportError("other");
    QTest::qWait(50);
  };
  window.ReportError("send failed");
  QTest::qWait(50);
  EXPECT_EQ(dialogs.errors, (QStringList{"send failed", "other"}));
  window.ReportError("send failed");
  QTest::qWait(50);
  EXPECT_EQ(dialogs.errors, (QStringList{"send failed", "other", "send failed"}));
}


// The window as the engine's view, with a link that records nothing and a
// timer driven by hand (enginefakes.h): what the list shows across searches.
class WindowWithEngineTest : public WindowTest {
 protected:
  void Search(std::initializer_list<std::uint8_t> answering) {
    table.ClearDevices();
    BuildSearchFrame(table.Outgoing());
    engine.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
    for (std::uint8_t n : answering) engine.UdpServer1Read(ModuleReply(n, "M" + QByteArray::number(n)));
    for (int k = 0; k < 11; ++k) engine.Timer1Timer();
    ASSERT_EQ(engine.Mode(), OperationMode::Idle);
  }
  QStringList RowTexts(int row) {
    QStringList cells;
    for (int c = 0; c < 3; ++c) cells << (Grid()->item(row, c) ? Grid()->item(row, c)->text() : QString());
    return cells;
  }

  SilentLink link;
  ManualTimer timer;
  ExchangeEngine engine{table, link, timer, window};
};

// Three modules, then one: the first reply of the second search leaves the
// header and one row.
TEST_F(WindowWithEngineTest, ASearchSetsTheListToItsModules) {
  Search({1, 2, 3});
  EXPECT_EQ(Grid()->rowCount(), 4);
  EXPECT_EQ(RowTexts(3), (QStringList{"M3", "10.0.0.3", "00:11:22:33:44:03"}));
  EXPECT_EQ(Control<QLabel>("Label9")->text(), QStringLiteral("检索完成，共检测设备3个。"));
  EXPECT_EQ(Editors()[0], "M1");

  Search({2});
  EXPECT_EQ(Grid()->rowCount(), 2);
  EXPECT_EQ(RowTexts(1), (QStringList{"M2", "10.0.0.2", "00:11:22:33:44:02"}));
}

// A search that got no answer leaves the earlier rows on display, over
// cleared records: a click selects the cleared record of that row.
TEST_F(WindowWithEngineTest, AfterAnEmptySearchTheOldRowsStayAndSelectZeroRecords) {
  Search({1, 2, 3});
  Press(Qt::LeftButton, CellCenter(3));
  ASSERT_EQ(table.SelectedDevice(), 3);

  Search({});
  EXPECT_EQ(Control<QLabel>("Label9")->text(), QStringLiteral("超时，搜索设备失败"));
  EXPECT_EQ(table.SelectedDevice(), 3);
  EXPECT_EQ(Grid()->rowCount(), 4);
  EXPECT_EQ(RowTexts(2), (QStringList{"M2", "10.0.0.2", "00:11:22:33:44:02"}));
  EXPECT_EQ(Editors()[0], "M3") << "the editors keep what they showed";

  Press(Qt::LeftButton, CellCenter(2));
  EXPECT_EQ(table.SelectedDevice(), 2);
  EXPECT_EQ(Editors(), (QStringList{"", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0"}));
}

}  // namespace
}  // namespace clockcfg
