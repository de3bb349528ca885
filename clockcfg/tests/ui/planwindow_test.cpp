// The window's side of many modules at once: the module list's context menu
// (right click, Menu key, Shift+F10) and the plan dialog driven by keyboard
// over the real engine and plan run with a recording link and a timer ticked
// by hand.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "enginefakes.h"
#include "exchangeengine.h"
#include "modulereplies.h"
#include "plandialog.h"
#include "planrun.h"
#include "scripteddialogs.h"
#include "tform1.h"

namespace clockcfg {
namespace {

struct MenuWay {
  const char* name;
  std::function<void(QTableWidget*)> open;
};
void PrintTo(const MenuWay& w, std::ostream* os) { *os << w.name; }

class ModuleListMenu : public testing::TestWithParam<MenuWay> {};

TEST_P(ModuleListMenu, OpensOnceWithTheThreeCommandsAndSelectsNothing) {
  ScriptedDialogs dialogs;
  DeviceTable table;
  TForm1 window(table, dialogs);
  int exports = 0, plans = 0;
  window.SetCommands({{}, {}, {}, [&] { ++exports; }, [&] { ++plans; }});
  for (std::uint8_t n = 1; n <= 2; ++n) ASSERT_TRUE(table.AddDevice(ModuleReply(n)));
  window.RefreshDeviceGrid();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* grid = window.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  grid->setFocus();

  GetParam().open(grid);
  QApplication::processEvents();
  const auto menus = window.findChildren<QMenu*>(QStringLiteral("ModuleListMenu"));
  ASSERT_EQ(menus.size(), 1);
  QMenu* menu = menus.front();
  EXPECT_TRUE(menu->isVisible());
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("导出列表…"), QStringLiteral("按计划表配置…"),
                                QStringLiteral("批量编号…")}));
  EXPECT_EQ(table.SelectedDevice(), 0) << "the menu selects no module";

  menu->findChild<QAction*>(QStringLiteral("ApplyPlanAction"))->trigger();
  QApplication::processEvents();
  EXPECT_EQ(plans, 1);
  EXPECT_EQ(exports, 0);
  menu->close();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ModuleListMenu,
    testing::Values(
        MenuWay{"RightClick",
                [](QTableWidget* grid) {
                  // Through the window, as the platform delivers a click: the
                  // menu event follows the press there.
                  const QPoint at = grid->visualRect(grid->model()->index(2, 0)).center();
                  QWidget* top = grid->window();
                  QTest::mouseClick(top->windowHandle(), Qt::RightButton, {},
                                    grid->viewport()->mapTo(top, at));
                }},
        MenuWay{"MenuKey", [](QTableWidget* grid) { QTest::keyClick(grid, Qt::Key_Menu); }},
        MenuWay{"ShiftF10",
                [](QTableWidget* grid) { QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Three listed modules: module 1 and 2 get new names, module 3 is planned
// as it is, and one planned MAC is not listed.
class PlanDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::uint8_t n = 1; n <= 3; ++n) ASSERT_TRUE(table.AddDevice(ModuleReply(n, "M")));
    engine.SetOperationEndedHandler([this](OperationMode mode, int slot, bool confirmed) {
      run.OperationEnded(mode, slot, confirmed);
    });
    for (std::uint8_t n : {1, 2, 3, 9}) {
      PlanRow r;
      r.line = static_cast<int>(rows.size()) + 2;
      r.mac = {0x00, 0x11, 0x22, 0x33, 0x44, n};
      r.name = n == 3 ? QByteArray("M") : QByteArray("C") + QByteArray::number(n);
      rows.push_back(r);
    }
    dialog = std::make_unique<PlanDialog>(run, MatchPlan(rows, table, {}), dialogs);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    grid = dialog->findChild<QTableWidget*>(QStringLiteral("PlanTable"));
    ASSERT_NE(grid, nullptr);
  }
  QString Cell(int row, int column) { return grid->item(row, column)->text(); }
  QString Result(int row) { return Cell(row, 2); }
  QPushButton* Button(const char* name) {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  void Confirm(const ConfigFrame& request) {
    ConfigFrame reply = request;
    reply[140] = 0x81;
    engine.UdpServer1Read(reply);
  }

  ScriptedDialogs dialogs;
  DeviceTable table;
  RecordingLink link;
  ManualTimer timer;
  QuietView view;
  ExchangeEngine engine{table, link, timer, view};
  PlanRun run{table, engine};
  std::vector<PlanRow> rows;
  std::unique_ptr<PlanDialog> dialog;
  QTableWidget* grid = nullptr;
};

// Listed modules no plan row names are named under the counts, before and
// after the run, so that a mistyped MAC (row 未找到) shows at once; a name
// from the network is shown as text, never as markup.
TEST_F(PlanDialogTest, NamesTheListedModulesNoRowNames) {
  ASSERT_TRUE(table.AddDevice(ModuleReply(4, "<b>hall</b>")));
  ASSERT_TRUE(table.AddDevice(ModuleReply(5, "")));
  PlanDialog other(run, MatchPlan(rows, table, {}), dialogs);
  auto* summary = other.findChild<QLabel*>(QStringLiteral("PlanSummary"));
  const QString unplanned = QStringLiteral(
      "已应答但不在计划表中的模块2个：00:11:22:33:44:04（<b>hall</b>，10.0.0.4）、"
      "00:11:22:33:44:05（10.0.0.5）。");
  EXPECT_EQ(summary->text(),
            QStringLiteral("计划表共4行：待配置2个，无变化1个，未找到1个，警告0条。\n") + unplanned);
  EXPECT_EQ(summary->textFormat(), Qt::PlainText);
}

TEST_F(PlanDialogTest, ShowsCurrentAndPlannedAndIsReadByAScreenReader) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("按计划表配置"));
  EXPECT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(Cell(0, 1), QStringLiteral("00:11:22:33:44:01"));
  EXPECT_EQ(Cell(0, 3), QStringLiteral("")) << "no warning";
  EXPECT_EQ(Cell(0, 4), QStringLiteral("M → C1"));
  EXPECT_EQ(Cell(0, 5), QStringLiteral("10.0.0.1")) << "an empty cell keeps the module's value";
  EXPECT_TRUE(grid->item(0, 0)->icon().isNull()) << "no marker without a warning";
  EXPECT_EQ(Result(0), QStringLiteral("待配置"));
  EXPECT_EQ(Result(2), QStringLiteral("无变化"));
  EXPECT_EQ(Result(3), QStringLiteral("未找到"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"))->text(),
            QStringLiteral("计划表共4行：待配置2个，无变化1个，未找到1个，警告0条。"));
  QAccessibleInterface* table_spoken = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(table_spoken, nullptr);
  EXPECT_EQ(table_spoken->text(QAccessible::Name), QStringLiteral("计划表"));
  for (const char* name : {"StartButton", "StopButton", "CloseButton"})
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(Button(name))->text(QAccessible::Name).isEmpty())
        << name;
  EXPECT_TRUE(Button("StartButton")->isDefault());
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  EXPECT_TRUE(grid->hasFocus());
  QTest::keyClick(grid, Qt::Key_Tab);
  EXPECT_TRUE(Button("StartButton")->hasFocus()) << "the table is one Tab stop";
}

// "保存报告…" is there only with a report handler, usable once the run has
// finished, named for a screen reader, and between 停止 and 关闭 in the Tab
// order; the summary then says what the handler saved, and nothing when it
// saved nothing.
TEST_F(PlanDialogTest, SaveReportOnceTheRunHasFinished) {
  QPushButton* save = Button("SaveReportButton");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isVisible()) << "no handler, no button";
  std::vector<std::size_t> handed;
  QString answer;
  dialog->SetReportHandler([&](const std::vector<PlanEntry>& entries) {
    handed.push_back(entries.size());
    return answer;
  });
  EXPECT_TRUE(save->isVisible());
  EXPECT_FALSE(save->isEnabled()) << "nothing to report before the run";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(save)->text(QAccessible::Name), QStringLiteral("保存报告"));
  EXPECT_EQ(save->nextInFocusChain(), Button("CloseButton"));

  dialogs.answers = {Answer::kYes};
  dialog->StartClick();
  EXPECT_FALSE(save->isEnabled()) << "nor during it";
  Confirm(link.sent.at(0));
  Confirm(link.sent.at(1));
  ASSERT_FALSE(run.Running());
  EXPECT_TRUE(save->isEnabled());
  auto* summary = dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"));
  const QString before = summary->text();
  QTest::mouseClick(save, Qt::LeftButton);  // cancelled, or refused with its own message
  EXPECT_EQ(summary->text(), before);
  answer = QStringLiteral("已保存报告到r.pdf（/tmp）。");
  QTest::keyClick(save, Qt::Key_Space);
  EXPECT_EQ(summary->text(), before + answer);
  EXPECT_EQ(handed, (std::vector<std::size_t>{4, 4})) << "every row of the run, each time";
}

// Enter starts (after the usual question), Escape during the run stops it
// after the module under way, Escape afterwards closes.
TEST_F(PlanDialogTest, EnterStartsEscapeStopsBetweenModulesThenCloses) {
  QStringList finished;
  dialog->SetRunFinishedHandler([&](const QString& summary) { finished << summary; });
  dialogs.answers = {Answer::kYes};
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_EQ(dialogs.confirmations.size(), 1);
  EXPECT_EQ(dialogs.confirmations[0],
            QStringLiteral("按计划表配置2个模块。\n警告:配置参数设置请谨慎!是否继续？"));
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(Result(0), QStringLiteral("配置中…"));
  EXPECT_FALSE(Button("StartButton")->isEnabled());
  EXPECT_TRUE(Button("StopButton")->isEnabled());

  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible()) << "Escape during a run stops it rather than hiding it";
  EXPECT_TRUE(run.Running());
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible()) << "nor while it is stopping";
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"))->text().count(QStringLiteral("正在停止")), 1)
      << "a second Escape says it once";
  Confirm(link.sent[0]);
  EXPECT_EQ(Result(0), QStringLiteral("成功"));
  EXPECT_EQ(Result(1), QStringLiteral("已停止"));
  EXPECT_EQ(link.sent.size(), 1u) << "nothing sent after the stop";
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"))->text(),
            QStringLiteral("配置结束：成功1个，超时0个，未找到1个，无变化1个，已停止1个。"
                           "再次按同一计划表配置时，只会配置尚未完成的1个模块："
                           "已按计划配置的模块显示为无变化，不再发送。"));
  EXPECT_EQ(finished, QStringList{QStringLiteral("配置结束：成功1个，未找到1个，无变化1个，已停止1个。")})
      << "the window's status line gets the plan's own summary";
  EXPECT_TRUE(Button("CloseButton")->hasFocus());

  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
}

// Warnings in sight: a marker in the first cell with the warnings as its
// tooltip and spoken text, the 警告 column in view without scrolling, and
// the count in the summary line.
TEST_F(PlanDialogTest, WarningsInSightMarkedAndCounted) {
  std::vector<PlanRow> rows(3);
  for (std::uint8_t n = 1; n <= 3; ++n) {
    rows[n - 1].line = n + 1;
    rows[n - 1].mac = {0x00, 0x11, 0x22, 0x33, 0x44, n};
    rows[n - 1].name = QByteArray("钟") + QByteArray::number(n) + QByteArray(40, 'x');
  }
  rows[1].ip = Ipv4Address{10, 0, 0, 9};       // this PC's address
  rows[2].mask = Ipv4Address{255, 0, 255, 0};  // a gap
  const QStringList this_pc{QStringLiteral("10.0.0.9")};
  dialog = std::make_unique<PlanDialog>(run, MatchPlan(rows, table, this_pc), dialogs);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  grid = dialog->findChild<QTableWidget*>(QStringLiteral("PlanTable"));

  std::vector<QStringList> warnings;
  for (const PlanEntry& e : MatchPlan(rows, table, this_pc)) warnings.push_back(e.warnings);
  ASSERT_TRUE(warnings[0].isEmpty());
  ASSERT_FALSE(warnings[1].isEmpty());
  ASSERT_FALSE(warnings[2].isEmpty());
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"))->text(),
            QStringLiteral("计划表共3行：待配置3个，无变化0个，未找到0个，警告%1条。")
                .arg(warnings[1].size() + warnings[2].size()));
  EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("警告"));
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    QTableWidgetItem* marker = grid->item(row, 0);
    const bool warned = !warnings[row].isEmpty();
    EXPECT_EQ(!marker->icon().isNull(), warned);
    EXPECT_EQ(marker->toolTip(), warnings[row].join(u'\n'));
    EXPECT_EQ(grid->item(row, 3)->text(), warnings[row].join(QString())) << "no “。；”";
    // What a screen reader says for the first cell.
    QAccessibleInterface* table_spoken = QAccessible::queryAccessibleInterface(grid);
    QAccessibleTableInterface* cells = table_spoken->tableInterface();
    ASSERT_NE(cells, nullptr);
    QAccessibleInterface* first = cells->cellAt(row, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name),
              warned ? QStringLiteral("%1，警告：%2").arg(row + 2).arg(warnings[row].join(QString()))
                     : QString::number(row + 2));
    // Marker and warnings in view as the dialog opens, without scrolling.
    for (int column : {0, 3})
      EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(row, column))))
          << "column " << column;
  }
}

// A module that confirms another name than planned: 不一致 with what
// differs, in the row (and its tooltip) and in the closing summary.
TEST_F(PlanDialogTest, AConfirmationWithOtherValuesShowsWhatDiffers) {
  dialogs.answers = {Answer::kYes};
  QTest::mouseClick(Button("StartButton"), Qt::LeftButton);
  ASSERT_EQ(link.sent.size(), 1u);
  ConfigFrame old_name = link.sent[0];
  old_name[68] = 'M';
  old_name[69] = 0;
  Confirm(old_name);
  Confirm(link.sent.back());
  const QString outcome = QStringLiteral("不一致（模块名：计划“C1”，模块报告“M”）");
  EXPECT_EQ(Result(0), outcome);
  EXPECT_EQ(grid->item(0, 2)->toolTip(), outcome);
  EXPECT_EQ(Result(1), QStringLiteral("成功"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"))->text(),
            QStringLiteral("配置结束：成功1个，不一致1个，超时0个，未找到1个，无变化1个，已停止0个。"
                           "再次按同一计划表配置时，只会配置尚未完成的1个模块："
                           "已按计划配置的模块显示为无变化，不再发送。"));
}

TEST_F(PlanDialogTest, ANoToTheQuestionSendsNothing) {
  dialogs.answers = {Answer::kClosed};
  QTest::mouseClick(Button("StartButton"), Qt::LeftButton);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_TRUE(Button("StartButton")->isEnabled());
  EXPECT_EQ(Result(0), QStringLiteral("待配置"));
}

}  // namespace
}  // namespace clockcfg
