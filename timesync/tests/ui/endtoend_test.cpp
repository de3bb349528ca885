// The assembled time-sync client, offscreen, clicked through its widgets
// against real SNTP servers on loopback in the private namespace: the
// project's SNTP test server and chronyd. The real clock setter is wired in;
// in the namespace it cannot set the clock, so a sync that would set it
// leaves no line.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

#include "assembly.h"
#include "childprocess.h"
#include "fakes.h"
#include "privatebus.h"
#include "private_netns.h"
#include "synctexts.h"

namespace timesync::testing {
namespace {

const QRegularExpression kNoSyncLine(QStringLiteral(
    "^无需同步：本机时间\\d\\d:\\d\\d:\\d\\d:\\d{3}，服务器时间\\d\\d:\\d\\d:\\d\\d:\\d{3}，误差(\\d+)$"));

// A UDP port on 127.0.0.1 that nobody listens on right now.
quint16 FreeUdpPort() {
  QUdpSocket probe;
  probe.bind(QHostAddress::LocalHost, 0);
  return probe.localPort();
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETNS();
    // The real clock setter is wired in: any sync here could try to set the
    // clock, which only a user namespace of its own refuses for certain.
    if (!::testsupport::InOwnUserNamespace())
      GTEST_SKIP() << "not in a private user namespace: the real setter could set the clock";
    // Without the right to set the clock the program's setter turns to the
    // time service on the system bus: here there is none to reach.
    KeepOffTheSystemBus();
    program_ = AssembleTimesync(&dialogs_);
    program_->window.show();
  }
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(3000)) server_.kill();
    }
  }

  // Starts the SNTP test server on a port of its choice; returns the port.
  quint16 StartSntpServer(const QStringList& options) {
    server_.start(QStringLiteral(SNTPSERVER_PATH),
                  QStringList{"--address", "127.0.0.1", "--port", "0", "--log"} + options);
    if (!server_.waitForStarted(3000)) return 0;
    QByteArray out;
    while (!out.contains('\n') && server_.waitForReadyRead(5000)) out += server_.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral("ready on [\\d.]+:(\\d+)")).match(QString::fromLatin1(out));
    return m.hasMatch() ? m.captured(1).toUShort() : 0;
  }
  int RequestsSeen() {
    server_.terminate();
    server_.waitForFinished(3000);
    return QString::fromLatin1(server_.readAllStandardError()).count(QStringLiteral("request "));
  }

  // Types the server into the window and clicks "立即校时".
  void SyncNowAgainst(const QString& host, const QString& port) {
    TForm1& w = program_->window;
    w.Edit1->clear();
    QTest::keyClicks(w.Edit1, host);
    w.Edit2->clear();
    QTest::keyClicks(w.Edit2, port);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
  }
  QStringList LogLines() const {
    return program_->window.Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
  }
  // A server in step: one "无需同步：" line with a small deviation, no box.
  void ExpectOneNoSyncLine() const {
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const auto m = kNoSyncLine.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_LT(m.captured(1).toInt(), 200);
    EXPECT_TRUE(dialogs_.messages.isEmpty());
  }

  FakeDialogs dialogs_;
  std::unique_ptr<TimesyncProgram> program_;
  QProcess server_;
};

TEST_F(EndToEnd, ServerInStepLogsNoSyncNeeded) {
  const quint16 port = StartSntpServer({});
  ASSERT_NE(port, 0);
  SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(port));
  ExpectOneNoSyncLine();
  EXPECT_EQ(RequestsSeen(), 1);
}

TEST_F(EndToEnd, ServerFiveSecondsAheadMakesTwoExchangesAndNoLine) {
  const quint16 port = StartSntpServer({"--offset-ms", "5000"});
  ASSERT_NE(port, 0);
  SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(port));
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(u'\n').toStdString();
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  EXPECT_EQ(RequestsSeen(), 2);
}

TEST_F(EndToEnd, NoServerShowsTheTimeoutBoxAfterThreeSeconds) {
  QElapsedTimer waited;
  waited.start();
  SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(FreeUdpPort()));
  const qint64 ms = waited.elapsed();
  EXPECT_EQ(dialogs_.messages, QStringList{TimeoutText()});
  EXPECT_GE(ms, 2900);
  EXPECT_LT(ms, 4500);
  EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(EndToEnd, PortOutsideTheUdpRangeEndsWithTheErrorBox) {
  SyncNowAgainst(QStringLiteral("127.0.0.1"), QStringLiteral("70000"));
  EXPECT_EQ(dialogs_.messages, QStringList{QStringLiteral("错误：服务器端口号70000无效，应为0到65535")});
  EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(EndToEnd, UnknownHostNameEndsWithTheErrorBoxInChinese) {
  // Refused by the resolver itself, so the test does not wait on DNS.
  SyncNowAgainst(QStringLiteral("no such host"), QStringLiteral("123"));
  EXPECT_EQ(dialogs_.messages,
            QStringList{QStringLiteral("错误：无法解析服务器地址“no such host”（没有这个名称）")});
}

// A datagram sent just before the real reply, claiming a time an hour ahead:
// a forgery from the server's own address and port whose originate is not
// our request's, or a copy from another port. The real reply, 30 ms later,
// is the one taken: one "无需同步" line, no box, no second exchange.
TEST_F(EndToEnd, DecoyBeforeTheRealReplyIsNeverTaken) {
  for (const char* decoy : {"spoof", "other-port"}) {
    SCOPED_TRACE(decoy);
    program_->window.Memo1->clear();
    const quint16 port = StartSntpServer({"--decoy", decoy, "--delay-ms", "30"});
    ASSERT_NE(port, 0);
    SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(port));
    ExpectOneNoSyncLine();
    EXPECT_EQ(RequestsSeen(), 1);
  }
}

// The whole chain: the window, the controller, the client and the program's
// own setter, which (without the right to set the clock) asks the time
// service on the bus; here a stand-in on a private bus. A server 5 s ahead
// must give a step of about +5,000,000 us; a refusal must leave the window
// silent: no line, no box.
TEST_F(EndToEnd, ClockIsSetThroughTheTimeServiceOrSilentlyNot) {
  if (DbusDaemonPath().empty()) GTEST_SKIP() << "no dbus-daemon (set DBUS_DAEMON)";
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "the private dbus-daemon did not start";
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
  struct Row {
    const char* name;
    std::vector<std::string> service;
    bool set;
  };
  const Row rows[] = {{"set", {}, true},
                      {"automatic time sync on", {"--ntp"}, false},
                      {"authorisation refused", {"--deny", "access"}, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {FAKETIMEDATED_PATH, "--address", bus.address()};
    args.insert(args.end(), row.service.begin(), row.service.end());
    sntptools::ChildProcess service(args);
    ASSERT_TRUE(service.WaitForLine("faketimedated ready", 5000));
    program_->window.Memo1->clear();
    const quint16 port = StartSntpServer({"--offset-ms", "5000"});
    ASSERT_NE(port, 0);
    SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(port));

    const auto call = service.WaitForLine("SetTime usec=", 3000);
    ASSERT_TRUE(call);
    const long long usec = std::stoll(call->substr(std::string("SetTime usec=").size()));
    EXPECT_NEAR(usec, 5'000'000, 50'000);
    EXPECT_NE(call->find("relative=1 interactive=1 allow_interactive=1"), std::string::npos);
    if (row.set) {
      ASSERT_EQ(LogLines().size(), 1);
      EXPECT_TRUE(LogLines()[0].startsWith(QStringLiteral("同步成功：原时间")));
    } else {
      EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(u'\n').toStdString();
    }
    EXPECT_TRUE(dialogs_.messages.isEmpty());
    EXPECT_TRUE(dialogs_.errors.isEmpty());
    EXPECT_EQ(RequestsSeen(), 2);
  }
}

// Auto sync on a PC with nobody at it: every tick that needs the clock set
// calls the time service without letting it ask for a password; a service
// that wants one refuses, and the window stays silent while the reason is
// logged. The operator's own click may ask, and sets the clock.
TEST_F(EndToEnd, AutoSyncTicksNeverAskForAPasswordTheOperatorsClickMay) {
  if (DbusDaemonPath().empty()) GTEST_SKIP() << "no dbus-daemon (set DBUS_DAEMON)";
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "the private dbus-daemon did not start";
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
  sntptools::ChildProcess service(
      {FAKETIMEDATED_PATH, "--address", bus.address(), "--deny", "noninteractive"});
  ASSERT_TRUE(service.WaitForLine("faketimedated ready", 5000));
  const quint16 port = StartSntpServer({"--offset-ms", "5000"});
  ASSERT_NE(port, 0);
  static QStringList clock_log;
  clock_log.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category != nullptr && std::string(context.category) == "timesync.clock")
          clock_log << text;
      });
  TForm1& w = program_->window;
  w.Edit1->setText(QStringLiteral("127.0.0.1"));
  w.Edit2->setText(QString::number(port));
  std::vector<std::string> calls;
  const auto collect = [&] {
    while (auto line = service.ReadLine(10))
      if (line->rfind("SetTime", 0) == 0) calls.push_back(*line);
  };
  w.Timer1->start(10);  // ticks every 10 ms instead of every N minutes
  const bool ticked = QTest::qWaitFor([&] { collect(); return calls.size() >= 3; }, 20'000);
  w.Timer1->stop();
  QTest::qWait(50);
  collect();
  const std::size_t ticks = calls.size();
  SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(port));
  collect();
  qInstallMessageHandler(previous);

  ASSERT_TRUE(ticked) << ticks << " calls";
  ASSERT_EQ(calls.size(), ticks + 1);
  for (std::size_t i = 0; i < ticks; ++i)
    EXPECT_NE(calls[i].find("interactive=0 allow_interactive=0"), std::string::npos) << calls[i];
  EXPECT_NE(calls.back().find("interactive=1 allow_interactive=1"), std::string::npos)
      << calls.back();
  EXPECT_EQ(clock_log.size(), static_cast<qsizetype>(ticks)) << clock_log.join(u'\n').toStdString();
  for (const QString& line : clock_log)
    EXPECT_TRUE(line.contains(TimedatedAnswerText(TimedatedAnswer::kDenied)) &&
                line.endsWith(QStringLiteral("自动校时不询问密码")))
        << line.toStdString();
  // Only the click's sync wrote a line; no tick opened a box.
  ASSERT_EQ(LogLines().size(), 1) << LogLines().join(u'\n').toStdString();
  EXPECT_TRUE(LogLines()[0].startsWith(QStringLiteral("同步成功：原时间")));
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  KeepOffTheSystemBus();
}

// The window's start values for a server on 127.0.0.1:`port`.
StartSettings OnLoopback(quint16 port) {
  StartSettings start;
  start.server = QStringLiteral("127.0.0.1");
  start.port = port;
  return start;
}

// The start nobody attends (timesync --server … --port … --minutes 5
// --threshold 100 --auto-sync at logon): the fields take the values, auto
// sync is on with the interval asked for, and one sync runs at once, as a
// tick runs it (it would set the clock without asking anyone).
TEST_F(EndToEnd, UnattendedStartFillsTheFieldsStartsAutoSyncAndSyncsAtOnce) {
  const quint16 port = StartSntpServer({});
  ASSERT_NE(port, 0);
  StartSettings start = OnLoopback(port);
  start.minutes = 5;
  start.threshold_ms = 100;
  start.auto_sync = true;
  program_->Prefill(start);
  program_->StartAutoSync();
  TForm1& w = program_->window;
  EXPECT_EQ(w.Edit1->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(w.Edit2->text(), QString::number(port));
  EXPECT_EQ(w.Edit3->text(), QStringLiteral("5"));
  EXPECT_EQ(w.Edit4->text(), QStringLiteral("100"));
  EXPECT_FALSE(w.Button2->isEnabled());
  EXPECT_TRUE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 5 * 60'000);
  ExpectOneNoSyncLine();
  EXPECT_EQ(RequestsSeen(), 1);
}

// The same start with an interval the timer cannot hold typed in the field
// (the command line refuses one; here the field holds it): auto sync stays
// off with the window's box, and nothing is sent.
TEST_F(EndToEnd, UnattendedStartWithARefusedIntervalStaysOffAndSendsNothing) {
  const quint16 port = StartSntpServer({});
  ASSERT_NE(port, 0);
  program_->Prefill(OnLoopback(port));
  program_->window.Edit3->setText(QStringLiteral("40000"));
  program_->StartAutoSync();
  EXPECT_TRUE(program_->window.Button2->isEnabled());
  EXPECT_FALSE(program_->window.Timer1->isActive());
  EXPECT_EQ(dialogs_.messages, QStringList{IntervalRefusedText()});
  EXPECT_TRUE(LogLines().isEmpty());
  EXPECT_EQ(RequestsSeen(), 0);
}

// Auto sync with every tick failing: while the first tick's box stays open
// (the technician is away), the timer keeps ticking and each further tick
// fails too, but the program opens no second box.
TEST_F(EndToEnd, FailingAutoSyncTicksWhileABoxIsOpenOpenNoMoreBoxes) {
  TForm1& w = program_->window;
  w.Edit2->setText(QStringLiteral("70000"));  // every sync fails at once with the error box
  int open = 0, most_open = 0;
  dialogs_.while_open = [&] {
    most_open = std::max(most_open, ++open);
    (void)QTest::qWaitFor([&] { return program_->boxes.Suppressed() >= 20; }, 5000);
    w.Timer1->stop();
    --open;
  };
  w.Timer1->start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs_.messages.isEmpty() && open == 0; }, 10000));
  EXPECT_EQ(most_open, 1);
  EXPECT_GE(program_->boxes.Suppressed(), 20);
  EXPECT_EQ(dialogs_.messages.size(), 1);
}

TEST_F(EndToEnd, PortThatIsNotAnIntegerReachesTheErrorBox) {
  SyncNowAgainst(QStringLiteral("127.0.0.1"), QStringLiteral("12 3"));
  EXPECT_EQ(dialogs_.errors, QStringList{QStringLiteral("'12 3' is not a valid integer value.")});
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(EndToEnd, ChronydAsTheServer) {
  // chronyd as ./scripts/test.sh unpacks it from Debian's chrony package
  // (CHRONYD_PATH); missing is a failure, not a skip.
  const QString chronyd = QStringLiteral(CHRONYD_PATH);
  ASSERT_TRUE(QFileInfo(chronyd).isExecutable())
      << "no chronyd at " CHRONYD_PATH "; ./scripts/test.sh fetches it";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const quint16 port = FreeUdpPort();
  QFile conf(dir.filePath(QStringLiteral("chrony.conf")));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write(QStringLiteral("local stratum 8\nallow\nport %1\ncmdport 0\n"
                            "pidfile %2/chronyd.pid\ndriftfile %2/chrony.drift\n")
                 .arg(port)
                 .arg(dir.path())
                 .toUtf8());
  conf.close();
  // -x: never touch the clock.
  server_.start(chronyd, {"-x", "-d", "-u", "root", "-f", conf.fileName()});
  ASSERT_TRUE(server_.waitForStarted(3000));

  // chronyd needs a moment to open its port; ask it briefly until it answers.
  TSntpClient probe;
  probe.Host = QStringLiteral("127.0.0.1");
  probe.Port = port;
  probe.ReceiveTimeout = 200;
  LocalInstant answer = kNoTime;
  for (int i = 0; i < 25 && answer == kNoTime && server_.state() == QProcess::Running; ++i)
    answer = probe.QueryServerTime();
  ASSERT_NE(answer, kNoTime) << server_.readAllStandardError().toStdString();

  SyncNowAgainst(QStringLiteral("127.0.0.1"), QString::number(port));
  ExpectOneNoSyncLine();
}

}  // namespace
}  // namespace timesync::testing
