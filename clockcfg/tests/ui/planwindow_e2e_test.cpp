// The whole configurator offscreen against simulated modules (modsim): the
// list exported from its menu, edited, applied through the plan dialog, and
// a new search showing the plan. Files are chosen by script. Broadcasts:
// private network namespace only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "assembly.h"
#include "modsimprocess.h"
#include "pdftext.h"
#include "plandialog.h"
#include "seriesdialog.h"
#include "typing.h"
#include "private_netns.h"
#include "scripteddialogs.h"

namespace clockcfg {
namespace {

// Answers each file question with a path the test has set beforehand, with no dialog shown.
class ScriptedFiles : public FileChooser {
 public:
  QString SaveListPath() override { return save; }
  QString OpenPlanPath() override { return open; }
  QString SavePlanPath() override { return save_plan; }
  QString SaveReportPath() override { return report; }
  // Set by each test just before the menu action or button that asks for that path.
  QString save, open, save_plan, report;
};

class PlanThroughTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETNS();
    ASSERT_TRUE(dir.isValid());
    // The assembled program asks the scripted dialogs and files, so no modal window blocks the
    // test.
    app = AssembleConfigurator(&dialogs, &files);
    app->window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window));
    // Row 0 of this grid is not a module. Names() and the loops below start at row 1.
    grid = app->window.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  }
  QString Status() { return app->window.findChild<QLabel*>(QStringLiteral("Label9"))->text(); }
  // Waits up to 5 s for the count sentence with exactly `expected` modules.
  void Search(int expected) {
    QTest::mouseClick(app->window.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Status() == QStringLiteral("检索完成，共检测设备%1个。").arg(expected); }, 5000))
        << Status().toStdString();
  }
  // Picks a command from the list's menu, opened by Shift+F10.
  void FromMenu(const char* action) {
    // Shift+F10 opens the context menu of the focused widget, so the grid must have focus first.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    // The menu is found by object name once it exists, and each action by its own object name.
    auto* menu = app->window.findChild<QMenu*>(QStringLiteral("ModuleListMenu"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QString::fromLatin1(action))->trigger();
    // Triggering an action does not close the menu here, so it is closed by hand.
    menu->close();
    // Lets the work the action queued run before the test checks files or status.
    QApplication::processEvents();
  }
  QStringList Names() {
    QStringList names;
    for (int r = 1; r < grid->rowCount(); ++r) names << grid->item(r, 0)->text();
    return names;
  }

  ScriptedDialogs dialogs;
  ScriptedFiles files;
  QTemporaryDir dir;
  std::unique_ptr<Configurator> app;
  QTableWidget* grid = nullptr;
};

// Three modules start in factory state, and only module 2 reports V2.07.
TEST_F(PlanThroughTheWindow, ExportEditApplyAndANewSearchShowsThePlan) {
  testing::ModsimProcess modsim({"--modules", "3", "--factory", "--module-version", "2=V2.07"});
  ASSERT_TRUE(modsim.WaitReady());
  Search(3);
  // Each row's tooltip gives the version its module reports.
  for (int r = 1; r < grid->rowCount(); ++r)
    EXPECT_TRUE(grid->item(r, 1)->toolTip().startsWith(
        grid->item(r, 2)->text() == QStringLiteral("02:43:48:00:00:02") ? QStringLiteral("模块版本：V2.07\n")
                                                                       : QStringLiteral("模块版本：V1.03\n")))
        << grid->item(r, 1)->toolTip().toStdString();

  files.save = dir.filePath(QStringLiteral("模块列表.csv"));
  FromMenu("ExportListAction");
  QFile exported(files.save);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  // The first three bytes are dropped before decoding. The edited text is later written back
  // without them.
  QString text = QString::fromUtf8(exported.readAll().mid(3));
  EXPECT_EQ(text.count(QStringLiteral("SNTP_MODULE11,192.168.0.200,")), 3);
  // The version is the last column, and rows end in CRLF.
  EXPECT_EQ(text.count(QStringLiteral(",V2.07\r\n")), 1) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral(",V1.03\r\n")), 2) << text.toStdString();
  // The status gives the file name, then its folder in native separators.
  EXPECT_EQ(Status(), QStringLiteral("已导出3个模块到模块列表.csv（%1）。")
                          .arg(QDir::toNativeSeparators(QFileInfo(files.save).absolutePath())));
  // The same list as the report's sheet, printable: no results.
  const QString csv = files.save;
  // The same menu action with a .pdf path writes the printable sheet instead of CSV.
  files.save = dir.filePath(QStringLiteral("模块清单.pdf"));
  FromMenu("ExportListAction");
  EXPECT_EQ(Status(), QStringLiteral("已导出3个模块到模块清单.pdf（%1）。").arg(QDir::toNativeSeparators(dir.path())));
  const QString sheet = testing::Squeezed(testing::PdfText(files.save));
  // After squeezing, adjacent cells run together: MAC, version, name and IP.
  EXPECT_TRUE(sheet.contains(QStringLiteral("02:43:48:00:00:02V2.07SNTP_MODULE11192.168.0.200"))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("共检测设备3个。"))) << sheet.toStdString();
  EXPECT_FALSE(sheet.contains(QStringLiteral("结果")));
  // The CSV path is put back for the rest of the test.
  files.save = csv;

  // The technician's edit: two modules named and addressed, one left alone.
  text.replace(QStringLiteral("SNTP_MODULE11,192.168.0.200,255.255.255.0,192.168.0.1,02:43:48:00:00:01"),
               QStringLiteral("一号楼母钟,192.168.0.11,255.255.255.0,192.168.0.1,02:43:48:00:00:01"));
  text.replace(QStringLiteral("SNTP_MODULE11,192.168.0.200,255.255.255.0,192.168.0.1,02:43:48:00:00:02"),
               QStringLiteral("走廊子钟,192.168.0.12,255.255.255.0,192.168.0.1,02:43:48:00:00:02"));
  // The edited text is the plan the Apply action reads.
  files.open = dir.filePath(QStringLiteral("plan.csv"));
  QFile plan(files.open);
  ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
  plan.write(text.toUtf8());
  plan.close();

  // Opens the plan dialog on plan.csv, which this test just wrote.
  FromMenu("ApplyPlanAction");
  auto* dialog = app->window.findChild<PlanDialog*>(QStringLiteral("PlanDialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // Yes answers the confirmation that starting the plan asks for.
  dialogs.answers = {Answer::kYes};
  QTest::keyClick(dialog, Qt::Key_Return);
  auto* summary = dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return summary->text().startsWith(QStringLiteral("配置结束")); }, 5000))
      << summary->text().toStdString();
  // The per-result counts: 成功2, 无变化1, and the rest 0.
  EXPECT_EQ(summary->text(), QStringLiteral("配置结束：成功2个，超时0个，未找到0个，无变化1个，已停止0个。"));
  // The status line gives only the non-zero counts.
  EXPECT_EQ(Status(), QStringLiteral("配置结束：成功2个，无变化1个。"))
      << "the plan's summary, not the last module's own";
  // The rows keep their search order, and each now shows the name its module returned.
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("一号楼母钟"), QStringLiteral("走廊子钟"),
                                  QStringLiteral("SNTP_MODULE11")}))
      << "the list shows what the modules sent back";

  // The record of the run: a report that cannot be written is a box and
  // nothing said saved; then the PDF, as its reader gets it.
  auto* save = dialog->findChild<QPushButton*>(QStringLiteral("SaveReportButton"));
  // The save button must be reachable by screen readers and keyboard, so its name and state are
  // checked.
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isVisible());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(save->accessibleName(), QStringLiteral("保存报告"));
  // The folder "nowhere" does not exist, so the save must fail.
  files.report = dir.filePath(QStringLiteral("nowhere/调试报告.pdf"));
  QTest::mouseClick(save, Qt::LeftButton);
  // Exactly one box appears, naming the path.
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("无法写入文件“%1”：").arg(files.report)));
  // The summary must not claim a save that failed.
  EXPECT_FALSE(summary->text().contains(QStringLiteral("已保存")));
  dialogs.messages.clear();
  // The second attempt goes to an existing folder.
  files.report = dir.filePath(QStringLiteral("调试报告.pdf"));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(summary->text().endsWith(QStringLiteral("已保存报告到调试报告.pdf（%1）。")
                                           .arg(QDir::toNativeSeparators(dir.path()))))
      << summary->text().toStdString();
  const QString report = testing::Squeezed(testing::PdfText(files.report));
  for (const QString& expected :
       {QStringLiteral("时钟模块调试报告"), QStringLiteral("plan.csv"), QStringLiteral("02:43:48:00:00:02V2.07"),
        QStringLiteral("SNTP_MODULE11→一号楼母钟→一号楼母钟"), QStringLiteral("SNTP_MODULE11→走廊子钟→走廊子钟"),
        QStringLiteral("192.168.0.200→192.168.0.12→192.168.0.12"), QStringLiteral("成功"), QStringLiteral("无变化"),
        QStringLiteral("配置结束：成功2个，超时0个，未找到0个，无变化1个，已停止0个。"), QStringLiteral("验收人")})
    EXPECT_TRUE(report.contains(expected)) << expected.toStdString() << "\n" << report.toStdString();
  // Escape closes the plan dialog before the new search.
  QTest::keyClick(dialog, Qt::Key_Escape);

  Search(3);
  QStringList names = Names();
  // Sorted, because the reply order of a new search is not fixed.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("SNTP_MODULE11"), QStringLiteral("一号楼母钟"),
                                QStringLiteral("走廊子钟")}));
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// 40 factory-fresh modules numbered in the series dialog, typed as an
// operator types, saved as a plan file and handed to the plan dialog: every
// module confirms its name and address.
TEST_F(PlanThroughTheWindow, FortyModulesNumberedAsASeriesAndApplied) {
  // Forty modules in factory state, with MACs 02:43:48:00:00:01 to 02:43:48:00:00:28 (hex 28 =
  // 40).
  testing::ModsimProcess modsim({"--modules", "40", "--factory"});
  ASSERT_TRUE(modsim.WaitReady());
  Search(40);

  FromMenu("FillSeriesAction");
  auto* series = app->window.findChild<SeriesDialog*>(QStringLiteral("SeriesDialog"));
  ASSERT_NE(series, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(series));
  const auto type = [&](const char* field, const QString& text) {
    testing::Type(series->findChild<QLineEdit*>(QString::fromLatin1(field)), text);
  };
  // {n} with width 2 gives 01号楼层钟 for module 1 and 40号楼层钟 for module 40.
  type("NamePatternEdit", QStringLiteral("{n}号楼层钟"));
  type("NumberWidthEdit", QStringLiteral("2"));
  // Addresses count up from here, so module 40 gets 192.168.0.50.
  type("FirstIpEdit", QStringLiteral("192.168.0.11"));
  type("GatewayEdit", QStringLiteral("192.168.0.254"));
  auto* summary = series->findChild<QLabel*>(QStringLiteral("SeriesSummary"));
  // All 40 rows are to be configured. The mask was not typed, yet no warning appears.
  EXPECT_EQ(summary->text(), QStringLiteral("计划表共40行：待配置40个，无变化0个，未找到0个，警告0条。"));

  files.save_plan = dir.filePath(QStringLiteral("计划表.csv"));
  series->findChild<QPushButton*>(QStringLiteral("SavePlanButton"))->click();
  const QString written = QStringLiteral("已把40个模块的计划表写入计划表.csv（%1）。")
                              .arg(QDir::toNativeSeparators(QFileInfo(files.save_plan).absolutePath()));
  EXPECT_EQ(Status(), written);
  QFile saved(files.save_plan);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(saved.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("01号楼层钟,192.168.0.11,255.255.255.0,192.168.0.254,02:43:48:00:00:01,")));
  EXPECT_TRUE(text.contains(QStringLiteral("40号楼层钟,192.168.0.50,255.255.255.0,192.168.0.254,02:43:48:00:00:28,")));

  // Return in the last field hands the series to the plan dialog.
  QTest::keyClick(series->findChild<QLineEdit*>(QStringLiteral("GatewayEdit")), Qt::Key_Return);
  auto* dialog = app->window.findChild<PlanDialog*>(QStringLiteral("PlanDialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  dialogs.answers = {Answer::kYes};
  QTest::keyClick(dialog, Qt::Key_Return);
  auto* plan_summary = dialog->findChild<QLabel*>(QStringLiteral("PlanSummary"));
  // Allows 30 s, because forty modules each answer in turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return plan_summary->text().startsWith(QStringLiteral("配置结束")); }, 30000))
      << plan_summary->text().toStdString();
  EXPECT_EQ(plan_summary->text(), QStringLiteral("配置结束：成功40个，超时0个，未找到0个，无变化0个，已停止0个。"));
  EXPECT_EQ(Status(), QStringLiteral("配置结束：成功40个。"));
  QStringList expected;
  for (int m = 1; m <= 40; ++m) expected << QStringLiteral("%1号楼层钟").arg(m, 2, 10, QLatin1Char('0'));
  // Row order is unchanged. Each row shows the name its module confirmed.
  EXPECT_EQ(Names(), expected) << "the list shows what each module confirmed";
  // Row r holds module r, planned at 192.168.0.(10+r).
  for (int r = 1; r <= 40; ++r)
    EXPECT_EQ(grid->item(r, 1)->text(), QStringLiteral("192.168.0.%1").arg(10 + r));

  // The record handed over at acceptance: every module's name and address
  // before, planned and confirmed, and its result, on numbered A4 pages.
  files.report = dir.filePath(QStringLiteral("调试报告.pdf"));
  dialog->findChild<QPushButton*>(QStringLiteral("SaveReportButton"))->click();
  EXPECT_TRUE(plan_summary->text().endsWith(QStringLiteral("已保存报告到调试报告.pdf（%1）。")
                                                .arg(QDir::toNativeSeparators(dir.path()))))
      << plan_summary->text().toStdString();
  const QString report = testing::Squeezed(testing::PdfText(files.report));
  // The count is 41: one 成功 per row, plus the word in the summary sentence.
  EXPECT_EQ(report.count(QStringLiteral("成功")), 40 + 1) << report.toStdString();  // and the summary's
  for (int m = 1; m <= 40; ++m) {
    const QString name = QStringLiteral("%1号楼层钟").arg(m, 2, 10, QLatin1Char('0'));
    const QString ip = QStringLiteral("192.168.0.%1").arg(10 + m);
    // Each row gives the factory name, then the planned and confirmed names.
    EXPECT_TRUE(report.contains(QStringLiteral("SNTP_MODULE11→%1→%1").arg(name))) << name.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("192.168.0.200→%1→%1").arg(ip))) << ip.toStdString();
  }
  EXPECT_TRUE(report.contains(QStringLiteral("配置结束：成功40个，超时0个，未找到0个，无变化0个，已停止0个。")));
  EXPECT_TRUE(report.contains(QStringLiteral("技术人员")) && report.contains(QStringLiteral("验收人")));
  // Kept for a look at its pages when asked for.
  if (const QByteArray keep = qgetenv("VESTREL_KEEP_REPORT"); !keep.isEmpty())
    QFile::copy(files.report, QString::fromLocal8Bit(keep));
  // Escape closes the plan dialog.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// An export that cannot be written is told in a message box naming the file,
// and the status line does not say it was exported; the old list stays whole.
TEST_F(PlanThroughTheWindow, AnExportThatFailsIsToldInABox) {
  testing::ModsimProcess modsim({"--modules", "2"});
  ASSERT_TRUE(modsim.WaitReady());
  Search(2);
  const QString status = Status();
  // Creates a plain file, so a path below it cannot be created.
  QFile(dir.filePath(QStringLiteral("a-file"))).open(QIODevice::WriteOnly);
  // On Linux, /dev/full opens but every write fails. The other two paths fail at opening: a
  // missing folder, and a file used as a folder.
  const QString targets[] = {QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("nowhere/模块列表.csv")),
                             dir.filePath(QStringLiteral("a-file/模块列表.csv"))};
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    // Cleared so each target must raise exactly one box of its own.
    dialogs.messages.clear();
    files.save = target;
    FromMenu("ExportListAction");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("无法写入文件“%1”：").arg(target)))
        << dialogs.messages[0].toStdString();
    // The status still shows the last search's count, untouched by the failed export.
    EXPECT_EQ(Status(), status) << "nothing said to be exported";
  }
  EXPECT_TRUE(dialogs.errors.isEmpty());
}

// The program ends while a run waits for a module that never confirms: the
// dialog goes without touching the plan run that is gone.
TEST_F(PlanThroughTheWindow, EndingDuringARun) {
  // Module 1 never sends a confirmation, so the run stays waiting.
  testing::ModsimProcess modsim({"--modules", "1", "--factory", "--no-confirm", "1"});
  ASSERT_TRUE(modsim.WaitReady());
  Search(1);
  files.open = dir.filePath(QStringLiteral("plan.csv"));
  QFile plan(files.open);
  ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
  // A plan holding only the MAC and name columns.
  plan.write(QStringLiteral("MAC地址,模块名\r\n02:43:48:00:00:01,一号楼母钟\r\n").toUtf8());
  plan.close();
  FromMenu("ApplyPlanAction");
  auto* dialog = app->window.findChild<PlanDialog*>(QStringLiteral("PlanDialog"));
  ASSERT_NE(dialog, nullptr);
  dialogs.answers = {Answer::kYes};
  // Starts the run directly, without a key or click.
  dialog->StartClick();
  // The run must still be waiting at the moment the program is destroyed.
  ASSERT_TRUE(app->plan_run.Running());
  // The test passes if destroying the program while the run waits does not crash.
  app.reset();
}

}  // namespace
}  // namespace clockcfg
