// The watch over real sockets inside the private network namespace, against
// tools/sntpserver: one server 5 s ahead, one refusing with leap indicator 3,
// one silent. The layer on its threads, the window offscreen, and
// `timesync --watch` as a technician runs it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

#include "assembly.h"
#include "childprocess.h"
#include "fakes.h"
#include "private_netns.h"
#include "synccontroller.h"
#include "terminaltext.h"
#include "threadedexchanges.h"
#include "watchfakes.h"
#include "watchwindow.h"

namespace timesync {
namespace {

using sntptools::TestServer;

// Three servers at 1 s: +5 s, leap indicator 3, and one that never answers.
class WatchOnTheWire : public ::testing::Test {
 protected:
  // Each test server must have a port before any test runs.
  void SetUp() override {
    REQUIRE_PRIVATE_NETNS();
    ASSERT_GT(ahead.port(), 0);
    ASSERT_GT(unsynchronised.port(), 0);
    ASSERT_GT(silent.port(), 0);
  }
  static WatchServer Local(int port) { return {QStringLiteral("127.0.0.1"), port}; }

  TestServer ahead{{"--offset-ms", "5000"}};
  TestServer unsynchronised{{"--leap", "3", "--stratum", "16"}};
  TestServer silent{{"--no-reply"}};
};

// The exchanges and the ticker are built before the watch, so their callbacks reach it through
// watch_ptr. Nothing calls them before Start, which comes after watch_ptr is set. Each server is
// limited to three exchanges.
TEST_F(WatchOnTheWire, AnswersRefusalsAndSilenceSideBySideAndNeverTheClock) {
  ServerWatch* watch_ptr = nullptr;
  ThreadedExchanges exchanges([&](int id, const WatchAnswer& a) { watch_ptr->Answered(id, a); });
  QtWatchTicker ticker([&] { watch_ptr->Tick(); });
  ServerWatch watch({.exchanges = exchanges, .ticker = ticker});
  watch_ptr = &watch;
  const int a = watch.AddServer(Local(ahead.port()));
  const int u = watch.AddServer(Local(unsynchronised.port()));
  const int s = watch.AddServer(Local(silent.port()));
  watch.SetExchangeLimit(3);

  // The program's sync controller on the same server, with the setter's fake.
  testing::FakeView view;
  view.edit1 = QStringLiteral("127.0.0.1");
  view.edit2 = QString::number(ahead.port());
  testing::FakeDialogs dialogs;
  testing::FakeTimer timer;
  RecordingClockSetter setter;
  TSntpClient client;
  SntpClientExchange exchange(client);
  SyncController controller({.view = view, .dialogs = dialogs, .timer = timer, .sntp = exchange,
                             .setter = setter, .now = LocalNow});

  QElapsedTimer clock;
  clock.start();
  watch.Start();
  // The event loop is run for up to 10 s until every server has reached its limit.
  QTRY_VERIFY_WITH_TIMEOUT(watch.Finished(), 10000);
  watch.Stop();

  const WatchHistory& ah = watch.Find(a)->history;
  ASSERT_EQ(ah.usable, 3);
  for (const WatchAnswer& x : ah.Answers()) {
    // Every answer must be within 50 ms of the 5 s lead, and every delay must be between -1 ms and
    // 50 ms.
    EXPECT_NEAR(static_cast<double>(x.offset_us), 5e6, 50'000);
    EXPECT_GE(x.delay_us, -1000);
    EXPECT_LT(x.delay_us, 50'000);
    EXPECT_EQ(x.stratum, 2);
    EXPECT_EQ(x.leap, 0);
    EXPECT_EQ(x.precision, -20);
  }
  // The silent server held up nobody: the answers came at the ticks.
  EXPECT_LT(ah.Answers().back().at_us - ah.Answers().front().at_us, 2'600'000);
  const WatchHistory& uh = watch.Find(u)->history;
  ASSERT_EQ(uh.refused, 3);
  EXPECT_EQ(RefusalText(uh.Answers().back()), QStringLiteral("服务器未同步（闰秒指示3）"));
  EXPECT_EQ(LeapText(uh.Answers().back().leap), QStringLiteral("未同步"));
  const WatchHistory& sh = watch.Find(s)->history;
  EXPECT_EQ(sh.lost, 3);
  EXPECT_EQ(OutcomeText(sh.Answers().back()), QStringLiteral("无应答"));
  // Three rounds at 1 s must all finish within 5 s of Start.
  EXPECT_LT(clock.elapsed(), 5000);

  // Three usable answers 5 s ahead, and the clock setter never called; the
  // same server through sync now does reach it.
  EXPECT_TRUE(setter.calls.empty());
  // A single sync click reaches the setter exactly once.
  controller.Button1Click();
  EXPECT_EQ(setter.calls.size(), 1u);
}

// The first server comes from Prefill and the second from the text field with Return, so the
// window shows two rows.
TEST_F(WatchOnTheWire, TheWindowShowsBothServersTheirQualityAndThePlot) {
  WatchStation station;
  WatchWindow& w = station.window;
  w.Prefill(Local(ahead.port()));
  w.ServerEdit->setText(QStringLiteral("127.0.0.1:%1").arg(unsynchronised.port()));
  QTest::keyClick(w.ServerEdit, Qt::Key_Return);
  ASSERT_EQ(w.ServerList->count(), 2);
  w.show();
  QTest::mouseClick(w.StartButton, Qt::LeftButton);
  // While the watch runs, neither Start nor the interval can be changed.
  EXPECT_FALSE(w.StartButton->isEnabled());
  EXPECT_FALSE(w.IntervalBox->isEnabled());
  // A cell with no item reads as an empty string, so a check on an unfilled cell fails by value
  // instead of crashing.
  const auto cell = [&w](int row, int column) {
    const QTableWidgetItem* item = w.AnswerTable->item(row, column);
    return item ? item->text() : QString();
  };
  // toInt gives 0 for an empty cell, so a row that has not yet filled keeps the wait going until
  // its tally reaches 3.
  QTRY_VERIFY_WITH_TIMEOUT(cell(0, 12).toInt() >= 3 && cell(1, 13).toInt() >= 3, 10000);
  QTest::mouseClick(w.StopButton, Qt::LeftButton);
  EXPECT_TRUE(w.StartButton->isEnabled());

  EXPECT_EQ(cell(0, 0), QStringLiteral("127.0.0.1:%1").arg(ahead.port()));
  EXPECT_EQ(cell(0, 1), QStringLiteral("可用"));
  EXPECT_NEAR(cell(0, 3).toDouble(), 5000, 50) << cell(0, 3).toStdString();
  EXPECT_EQ(cell(0, 5), QStringLiteral("2"));
  EXPECT_EQ(cell(0, 6), QStringLiteral("正常"));
  EXPECT_EQ(cell(0, 8), QStringLiteral("2^-20秒"));
  EXPECT_EQ(cell(1, 1), QStringLiteral("拒绝：服务器未同步（闰秒指示3）"));
  EXPECT_EQ(cell(1, 5), QStringLiteral("16"));
  EXPECT_EQ(cell(1, 6), QStringLiteral("未同步"));
  // A refused answer leaves the offset cell empty.
  EXPECT_EQ(cell(1, 3), QString());  // no offset from a refused answer
  EXPECT_EQ(cell(1, 19), QStringLiteral("—"));

  // The table as a screen reader takes it: header and cells.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w.AnswerTable);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("最新结果"));
  EXPECT_EQ(table->tableInterface()->cellAt(1, 1)->text(QAccessible::Name),
            QStringLiteral("拒绝：服务器未同步（闰秒指示3）"));

  // The plot is refreshed first, so that the lines include every answer gathered.
  w.RefreshPlot();
  auto lines = w.PlottedLines();
  const QString ahead_label = QStringLiteral("127.0.0.1:%1").arg(ahead.port());
  ASSERT_GE(lines[ahead_label].size(), 3u);
  for (const PlotPoint& p : lines[ahead_label]) EXPECT_NEAR(p.value_ms, 5000, 50);
  // The refusing server appears in the map only with an empty line.
  EXPECT_TRUE(lines[QStringLiteral("127.0.0.1:%1").arg(unsynchronised.port())].empty());
  QAccessibleInterface* plot = QAccessible::queryAccessibleInterface(w.PlotView);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->text(QAccessible::Name), QStringLiteral("偏差曲线"));
  const QString summary = plot->text(QAccessible::Description);
  EXPECT_TRUE(summary.startsWith(QStringLiteral("偏差曲线，最近10分钟：") + ahead_label)) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("无可用应答"))) << summary.toStdString();

  // Index 1 switches the plot to delay. Both the accessible name and the points follow, and every
  // delay is below 50 ms.
  w.PlotChoice->setCurrentIndex(1);
  lines = w.PlottedLines();
  for (const PlotPoint& p : lines[ahead_label]) EXPECT_LT(p.value_ms, 50);
  EXPECT_EQ(plot->text(QAccessible::Name), QStringLiteral("往返延迟曲线"));
  // Showing the whole history changes the span named in the description.
  w.WholeHistory->setChecked(true);
  EXPECT_TRUE(plot->text(QAccessible::Description).contains(QStringLiteral("全部记录")));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("监测.csv"));
  // The path prompt is replaced so that the export runs without a dialog.
  w.ask_csv_path = [&path] { return path; };
  QTest::mouseClick(w.ExportButton, Qt::LeftButton);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The file starts with the UTF-8 byte order mark. The three bytes are skipped before the records
  // are split on CRLF.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.left(8).toHex().toStdString();
  const QStringList records = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  long answers = 0;
  // There is one record for each answer of every server, whatever its outcome, plus the header.
  for (const auto& server : station.watch.Servers()) answers += server.history.count;
  EXPECT_EQ(records.size(), answers + 1);
  EXPECT_TRUE(records.value(0).startsWith(QStringLiteral("服务器,本机时间,结果")));

  // Removing a server takes its line and row away.
  w.ServerList->setCurrentRow(1);
  QTest::mouseClick(w.RemoveButton, Qt::LeftButton);
  EXPECT_EQ(w.AnswerTable->rowCount(), 1);
  EXPECT_EQ(w.PlottedLines().size(), 1u);
}

// The window over fake exchanges, its answers fed by hand.
class WindowOnFakes : public ::testing::Test {
 protected:
  FakeExchanges exchanges;
  FakeTicker ticker;
  ServerWatch watch{{.exchanges = exchanges, .ticker = ticker}, 5};
  // A fixed "now" lets the answer below be placed exactly one second earlier.
  const std::int64_t now = 1'800'000'000'000'000;
  WatchWindow w{watch, [this] { return now; }};
};
class WatchWindowExport : public WindowOnFakes {};

// "导出CSV…" that cannot write its file says so in a message box naming the
// file, and leaves the old file whole; a file that can be written is written.
TEST_F(WatchWindowExport, AFailedExportIsToldInABox) {
  w.Prefill({QStringLiteral("127.0.0.1"), 1123});
  QTest::mouseClick(w.StartButton, Qt::LeftButton);
  ASSERT_EQ(exchanges.started.size(), 1u);
  watch.Answered(exchanges.started[0].id, Usable(now - 1'000'000, 1000));
  QStringList boxes;
  w.show_message = [&boxes](const QString& text) { boxes << text; };
  QTemporaryDir dir;
  // An empty ordinary file, so that a path going through it as a folder cannot be opened.
  QFile(dir.filePath(QStringLiteral("a-file"))).open(QIODevice::WriteOnly);

  const QString targets[] = {QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("nowhere/监测.csv")),
                             dir.filePath(QStringLiteral("a-file/监测.csv"))};
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    boxes.clear();
    w.ask_csv_path = [&target] { return target; };
    QTest::mouseClick(w.ExportButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("无法写入文件“%1”：").arg(target))) << boxes[0].toStdString();
    EXPECT_TRUE(w.StatusLabel->text().startsWith(QStringLiteral("导出失败："))) << w.StatusLabel->text().toStdString();
  }

  boxes.clear();
  const QString good = dir.filePath(QStringLiteral("监测.csv"));
  w.ask_csv_path = [&good] { return good; };
  QTest::mouseClick(w.ExportButton, Qt::LeftButton);
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_EQ(w.StatusLabel->text(), QStringLiteral("已导出到“%1”").arg(good));
  QFile written(good);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The file has one CRLF after the header and one after the single answer.
  EXPECT_EQ(written.readAll().count("\r\n"), 2) << "the header and the one answer";
}

// F12 opens the watch as a non-modal window. It is prefilled with the main window's host and port
// as one "host:port" entry and is not yet running. Closing it and reopening it from the log's
// context menu shows the same window, still holding one server.
TEST(WatchWindowOpening, F12AndTheLogMenuOpenItWithTheWindowsServer) {
  const auto program = AssembleTimesync();
  program->window.Edit1->setText(QStringLiteral("10.1.2.3"));
  program->window.Edit2->setText(QStringLiteral("1123"));
  program->window.show();
  program->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window));
  QTest::keyClick(&program->window, Qt::Key_F12);
  ASSERT_NE(program->watch, nullptr);
  WatchWindow& w = program->watch->window;
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isModal());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("服务器监测"));
  ASSERT_EQ(w.ServerList->count(), 1);
  EXPECT_EQ(w.ServerList->item(0)->text(), QStringLiteral("10.1.2.3:1123"));
  EXPECT_FALSE(program->watch->watch.Running());

  w.close();
  // Emitting the signal directly opens the menu. The loop then finds the visible menu among the
  // top-level widgets and its action by object name.
  emit program->window.Memo1->customContextMenuRequested(QPoint(5, 5));
  QAction* action = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
      action = menu->findChild<QAction*>(QStringLiteral("WatchAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("服务器监测（F12）"));
  action->trigger();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.ServerList->count(), 1);  // the same window, as it was
}

// `timesync --watch` as a technician runs it.
class WatchTerminal : public WatchOnTheWire {
 protected:
  struct Run {
    int status = -1;
    QString out, err;
  };
  // If the run does not finish within 20 s, the process is killed and the Run is returned with
  // status -1 and no output. A crash also gives -1, so a hang or a crash fails any status check.
  static Run Timesync(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral(TIMESYNC_PATH), arguments);
    Run r;
    if (!p.waitForFinished(20000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  QString Server(TestServer& s) { return QStringLiteral("127.0.0.1:%1").arg(s.port()); }
};

TEST_F(WatchTerminal, LinesSummaryCsvAndStatus) {
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("watch.csv"));
  // Two exchanges each with the leading and the refusing server at a 1 s interval, with the
  // records also written to a file.
  const Run both = Timesync({"--watch", "--server", Server(ahead), "--server", Server(unsynchronised),
                             "--interval", "1", "--count", "2", "--csv", csv});
  // The refusing server makes the exit status 1. Only the leading server gives 0, and only the
  // silent one gives 1, as shown below.
  EXPECT_EQ(both.status, 1) << both.out.toStdString() << both.err.toStdString();
  const QStringList lines = both.out.split(u'\n', Qt::SkipEmptyParts);
  const auto count = [&lines](const QString& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); });
  };
  // The server 5 s ahead, within what a loaded machine adds to the exchange.
  const QRegularExpression offset(QRegularExpression::escape(Server(ahead)) +
                                  QStringLiteral(" +([+-]\\d+\\.\\d{3}) +[+-]\\d+\\.\\d{3} "));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const QString& l) {
                            const auto m = offset.match(l);
                            return m.hasMatch() && std::abs(m.captured(1).toDouble() - 5000) < 50;
                          }),
            2)
      << both.out.toStdString();
  EXPECT_EQ(count(QStringLiteral("拒绝：服务器未同步（闰秒指示3）")), 2) << both.out.toStdString();
  // The column names and the bar's legend once; every line within a
  // terminal's 80 columns.
  EXPECT_EQ(count(QStringLiteral("偏差毫秒")), 1);
  EXPECT_EQ(count(QStringLiteral("偏差量级：")), 1);
  // DisplayWidth is used rather than the character count, because the wide characters in the lines
  // take more columns.
  for (const QString& line : lines) EXPECT_LE(desktop::DisplayWidth(line), 80) << line.toStdString();
  EXPECT_EQ(count(QStringLiteral("统计：")), 1);
  EXPECT_EQ(count(Server(ahead) + QStringLiteral("：查询2次，可用2次")), 1) << both.out.toStdString();
  EXPECT_EQ(count(Server(unsynchronised) + QStringLiteral("：查询2次，可用0次，拒绝2次")), 1);
  EXPECT_FALSE(both.err.contains(QStringLiteral("unusable reply"))) << both.err.toStdString();
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // The CSV holds the header plus two answers from each of the two servers, so five CRLFs.
  EXPECT_EQ(bytes.count("\r\n"), 5);

  const Run good = Timesync({"--watch", "--server", Server(ahead), "--count", "1"});
  EXPECT_EQ(good.status, 0) << good.out.toStdString() << good.err.toStdString();
  const Run dead = Timesync({"--watch", "--server", Server(silent), "--count", "1"});
  EXPECT_EQ(dead.status, 1) << dead.out.toStdString();
  EXPECT_TRUE(dead.out.contains(QStringLiteral("无应答"))) << dead.out.toStdString();
  // A name that cannot be looked up says why, whatever the resolver does.
  const Run unknown = Timesync({"--watch", "--server", "ntp.unknown.invalid", "--count", "1"});
  EXPECT_EQ(unknown.status, 1) << unknown.out.toStdString();
  EXPECT_TRUE(unknown.out.contains(QStringLiteral("ntp.unknown.invalid:123 无应答："))) << unknown.out.toStdString();
}

// A record that cannot be written is never taken for one: a full device, a
// folder that does not exist or is a file, and a file that grows past the
// size the system allows (a full disk's stand-in) midway, which ends the
// watch at once and leaves the old file whole, with no half file beside it;
// the lines themselves to a full standard output. Status 1, as the
// configurator's export, the path named.
TEST_F(WatchTerminal, ARecordThatCannotBeWrittenEndsTheWatchWithStatus1) {
  QTemporaryDir dir;
  const QString old_record = dir.filePath(QStringLiteral("watch.csv"));
  {
    QFile f(old_record);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("yesterday's record\r\n");
    QFile a_file(dir.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(a_file.open(QIODevice::WriteOnly));
  }
  const struct {
    const char* name;
    QString csv;           // empty: no --csv
    QString stdout_file;   // empty: a pipe
    bool file_size_limit;  // 400 bytes: the header and a record or two
  } cases[] = {
      {"full device", QStringLiteral("/dev/full"), {}, false},
      {"no such folder", dir.filePath(QStringLiteral("nowhere/watch.csv")), {}, false},
      {"folder is a file", dir.filePath(QStringLiteral("a-file/watch.csv")), {}, false},
      {"disk full midway", old_record, {}, true},
      {"lines to a full standard output", {}, QStringLiteral("/dev/full"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess p;
    if (c.file_size_limit) {
      // This runs in the child before the program starts. With SIGXFSZ ignored, a write past the
      // 400-byte limit returns an error instead of killing the process.
      p.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{400, 400};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
    }
    if (!c.stdout_file.isEmpty()) p.setStandardOutputFile(c.stdout_file);
    QStringList args{"--watch", "--server", Server(ahead), "--interval", "1", "--count", "10"};
    if (!c.csv.isEmpty()) args << "--csv" << c.csv;
    p.start(QStringLiteral(TIMESYNC_PATH), args);
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    const QString says = c.csv.isEmpty() ? QStringLiteral("错误：无法写入标准输出。")
                                         : QStringLiteral("错误：无法写入文件“%1”：").arg(c.csv);
    EXPECT_TRUE(err.startsWith(says)) << err.toStdString();
    if (c.file_size_limit) {
      // The summary is still printed, but the watch stopped well short of its ten queries.
      EXPECT_TRUE(out.contains(QStringLiteral("统计："))) << out.toStdString();
      EXPECT_FALSE(out.contains(QStringLiteral("查询10次"))) << "ended at once: " << out.toStdString();
    }
  }
  QFile kept(old_record);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("yesterday's record\r\n"));
  // Hidden files are listed too, so a leftover temporary file beside the record would show.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a-file", "watch.csv"}));
}

// The test waits for the first output naming the offset column before sending SIGINT, so the
// signal arrives while the watch is running. The run must then end with status 0 and still print
// its summary.
TEST_F(WatchTerminal, CtrlCEndsWithTheSummary) {
  QProcess p;
  p.start(QStringLiteral(TIMESYNC_PATH), {"--watch", "--server", Server(ahead)});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray out;
  QElapsedTimer waited;
  waited.start();
  while (!out.contains("偏差") && waited.elapsed() < 10000)
    if (p.waitForReadyRead(1000)) out += p.readAllStandardOutput();
  ASSERT_TRUE(out.contains("偏差")) << out.toStdString();
  kill(static_cast<pid_t>(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(5000));
  out += p.readAllStandardOutput();
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("统计："))) << out.toStdString();
}

// Each line is refused with status 2 and an error on standard error. This covers a zero or
// fractional interval, a zero count, bad ports or addresses, the watch combined with diagnose,
// interval or count without the watch, and "-" as the CSV path.
TEST(WatchCommandLine, BadLinesAreRefusedWithStatus2) {
  const std::vector<QStringList> cases = {
      {"--watch", "--interval", "0"},
      {"--watch", "--interval", "1.5"},
      {"--watch", "--count", "0"},
      {"--watch", "--server", "127.0.0.1:0"},
      {"--watch", "--port", "0"},
      {"--watch", "--server", "[::1]:123"},
      {"--watch", "--server", QString(254, u'n')},
      {"--watch", "--server", ""},
      {"--watch", "--diagnose"},
      {"--interval", "5"},
      {"--count", "3"},
      {"--watch", "--csv", "-"},
  };
  for (const QStringList& arguments : cases) {
    QProcess p;
    p.start(QStringLiteral(TIMESYNC_PATH), arguments);
    // The arguments are streamed so that the failing line is identified.
    ASSERT_TRUE(p.waitForFinished(10000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).startsWith(QStringLiteral("错误：")))
        << arguments.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace timesync
