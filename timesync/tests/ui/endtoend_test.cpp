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

#include <memory>

#include "assembly.h"
#include "fakes.h"
#include "private_netns.h"
#include "synctexts.h"

namespace timesync::testing {
namespace {

const QRegularExpression kNoSyncLine(QStringLiteral(
    "^无需同步：本机时间\\d\\d:\\d\\d:\\d\\d:\\d{3}，服务器时间\\d\\d:\\d\\d:\\d\\d:\\d{3}，误差(\\d+)$"));

// True when this process lives in a user namespace of its own, where setting
// the clock is refused whatever the process's rights inside it.
bool InPrivateUserNamespace() {
  QFile map(QStringLiteral("/proc/self/uid_map"));
  if (!map.open(QIODevice::ReadOnly)) return false;
  const QStringList fields =
      QString::fromLatin1(map.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return !(fields.size() >= 3 && fields[0] == u"0" && fields[1] == u"0" &&
           fields[2].trimmed() == u"4294967295");
}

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
    if (!InPrivateUserNamespace())
      GTEST_SKIP() << "not in a private user namespace: the real setter could set the clock";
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
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].startsWith(QStringLiteral("错误："))) << dialogs_.messages[0].toStdString();
  EXPECT_TRUE(dialogs_.messages[0].contains(QStringLiteral("70000")));
  EXPECT_TRUE(LogLines().isEmpty());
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
