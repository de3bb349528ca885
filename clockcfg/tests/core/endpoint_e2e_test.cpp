// The real engine, UdpEndpoint and QtRetryTimer against the real modsim
// process, over real sockets. Runs only inside the private network namespace
// of the test command (where broadcasts stay on lo); skipped elsewhere.
// Waits are bounded and event-driven (QSignalSpy::wait), never sleeps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QThread>
#include <QSignalSpy>
#include <QTest>
#include <QStringEncoder>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <set>

#include "exchangeengine.h"
#include "modsimprocess.h"
#include "private_netns.h"
#include "udpendpoint.h"

namespace clockcfg {
namespace {

// An EngineView that ignores the grid, row and field redraws and records only what the end-to-end
// checks read: the latest status, the trace lines and the error boxes. Each status change is also
// emitted as a signal, so a QSignalSpy can wait on it instead of sleeping.
class SignallingView : public QObject, public EngineView {
  Q_OBJECT
 public:
  void RefreshDeviceGrid() override {}
  void ShowDeviceRow(int) override {}
  void ShowDeviceFields(int) override {}
  void SetStatusText(const QString& text) override {
    status = text;
    emit statusChanged(text);
  }
  void Trace(const QString& line) override { traces << line; }
  void ReportError(const QString& message) override { errors << message; }
  QString status;
  QStringList traces;
  QStringList errors;

 signals:
  void statusChanged(const QString& text);
};

using Modsim = testing::ModsimProcess;

// The engine is declared last because members are built in declaration order and it holds
// references to the table, endpoint, timer and view. They therefore exist before it and are
// destroyed after it.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wires the real endpoint and timer to the engine's two entry points, the same ones
    // engine_test calls directly. The adapter index the endpoint passes is dropped here, so the
    // engine's single-argument read is used.
    endpoint.SetDatagramHandler([this](std::span<const std::uint8_t> d, int) { engine.UdpServer1Read(d); });
    timer.SetTickHandler([this] { engine.Timer1Timer(); });
  }
  // Starts an operation and waits for its final status line.
  QString Run(OperationMode mode, const QString& status, int timeout_ms = 5000) {
    // The spy is created before StartExchange, so a status set while the exchange starts is
    // already counted.
    QSignalSpy spy(&view, &SignallingView::statusChanged);
    engine.StartExchange(mode, status);
    // Each wait returns true as soon as a new status arrives and false once timeout_ms passes with
    // none. The loop therefore ends when the engine is idle or goes quiet. The last status seen is
    // returned either way, so a hang shows up as the in-progress text rather than a blocked test.
    while (engine.Mode() != OperationMode::Idle && spy.wait(timeout_ms)) {
    }
    return view.status;
  }
  // Slots are numbered from 1 to DeviceCount, so 0 can serve as "no module of that name".
  int SlotNamed(const QString& name) const {
    for (int i = 1; i <= table.DeviceCount(); ++i)
      if (table.ModuleNameText(i) == name) return i;
    return 0;
  }

  DeviceTable table;
  UdpEndpoint endpoint;
  QtRetryTimer timer;
  SignallingView view;
  ExchangeEngine engine{table, endpoint, timer, view};
};

TEST_F(EndToEnd, FindsThreeModulesThenConfirmsSetParametersAndRestore) {
  REQUIRE_PRIVATE_NETNS();
  Modsim modsim({QStringLiteral("--modules"), QStringLiteral("3"), QStringLiteral("--preset"),
                 QStringLiteral("demo"), QStringLiteral("--repeat"), QStringLiteral("2")});
  // The simulator must be listening before the endpoint opens and the search goes out.
  // OpenEndpoint reports failure by throwing EndpointError, as the other tests show.
  ASSERT_TRUE(modsim.WaitReady());
  ASSERT_NO_THROW(engine.OpenEndpoint());

  table.ClearDevices();
  // The search request is built into the table's outgoing record, which StartExchange then sends.
  BuildSearchFrame(table.Outgoing());
  EXPECT_EQ(Run(OperationMode::Searching, QStringLiteral("正在检索......")),
            QStringLiteral("检索完成，共检测设备3个。"));
  ASSERT_EQ(table.DeviceCount(), 3);
  EXPECT_EQ(table.SelectedDevice(), 1);
  QStringList macs;
  for (int i = 1; i <= 3; ++i) macs << table.MacAddressText(i);
  // Slots follow the order in which modules first answered, and over real sockets that order is
  // not fixed, so the MACs are compared sorted.
  macs.sort();
  EXPECT_EQ(macs, (QStringList{QStringLiteral("02:43:48:00:00:01"), QStringLiteral("02:43:48:00:00:02"),
                               QStringLiteral("02:43:48:00:00:03")}));
  // The module is found by name rather than by slot number for the same reason: its slot depends
  // on arrival order.
  const int hall = SlotNamed(QStringLiteral("走廊子钟"));
  ASSERT_NE(hall, 0) << "the GBK name arrives and reads back";
  EXPECT_NE(SlotNamed(QStringLiteral("一号楼母钟")), 0);
  // Byte 171, read as a dotted quad, is where the set-parameters request below puts its first
  // address, so this is the value before the change.
  EXPECT_EQ(table.DottedQuadText(hall, 171), QStringLiteral("192.168.1.3"));
  // Kept so the check after configuring can show the request left this field as the module had it.
  const QString poll = table.PollIntervalText(hall);

  // The module is selected before the request is built: with no slot passed to StartExchange, the
  // engine confirms the reply from the selected module.
  table.SetSelectedDevice(hall);
  const QByteArray name = QStringEncoder("GBK").encode(QStringLiteral("大厅母钟"));
  // The request is built from the hall slot's own record. It carries the GBK name bytes and three
  // four-byte quads; the first two are read back at 171 and 175 below.
  BuildSetParametersFrame(table.Outgoing(), table.Slot(hall),
                          std::span(reinterpret_cast<const std::uint8_t*>(name.constData()),
                                    static_cast<std::size_t>(name.size())),
                          {10, 0, 0, 9}, {255, 255, 0, 0}, {10, 0, 0, 1});
  EXPECT_EQ(Run(OperationMode::Configuring, QStringLiteral("正在进行配置下发........")),
            QStringLiteral("修改配置成功！"));
  // After a confirmed set-parameters, the slot holds the module's reply rather than the request,
  // so these read-backs show what the simulator itself now reports.
  EXPECT_EQ(table.ModuleNameText(hall), QStringLiteral("大厅母钟"));
  EXPECT_EQ(table.DottedQuadText(hall, 171), QStringLiteral("10.0.0.9"));
  EXPECT_EQ(table.DottedQuadText(hall, 175), QStringLiteral("255.255.0.0"));
  EXPECT_EQ(table.DottedQuadText(hall, 217), QStringLiteral("192.168.0.69"))
      << "the module keeps its time source";
  EXPECT_EQ(table.PollIntervalText(hall), poll);

  // Built from the slot as just updated, so the restore goes to the same module. The MAC check
  // below shows the restore keeps the module's identity while its name and address change.
  BuildRestoreFrame(table.Outgoing(), table.Slot(hall));
  EXPECT_EQ(Run(OperationMode::Restoring, QStringLiteral("正在进行初始化........")),
            QStringLiteral("初始化成功！"));
  EXPECT_EQ(table.ModuleNameText(hall), QStringLiteral("SNTP_MODULE11"));
  EXPECT_EQ(table.DottedQuadText(hall, 171), QStringLiteral("192.168.0.200"));
  EXPECT_EQ(table.MacAddressText(hall), QStringLiteral("02:43:48:00:00:02"));
  // Any error box would be a failure; joining them puts their texts in the failure message.
  EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

TEST_F(EndToEnd, AModuleThatNeverAnswersEndsInTheTimeoutTexts) {
  REQUIRE_PRIVATE_NETNS();
  // Two modules are started, with module 2 muted, so the search lists only module 1.
  Modsim modsim({QStringLiteral("--modules"), QStringLiteral("2"), QStringLiteral("--mute"),
                 QStringLiteral("2")});
  ASSERT_TRUE(modsim.WaitReady());
  engine.OpenEndpoint();
  table.ClearDevices();
  BuildSearchFrame(table.Outgoing());
  ASSERT_EQ(Run(OperationMode::Searching, QStringLiteral("正在检索......")),
            QStringLiteral("检索完成，共检测设备1个。"));
  // Module 2 never answers: a restore addressed to a record made up for it.
  table.Slot(2) = table.Slot(1);
  table.Slot(2)[146] = 2;
  table.SetSelectedDevice(2);
  BuildRestoreFrame(table.Outgoing(), table.Slot(2));
  // With no answer, the restore runs through all its retries and ends in its time-out status,
  // which Run returns.
  EXPECT_EQ(Run(OperationMode::Restoring, QStringLiteral("正在进行初始化........")),
            QStringLiteral("恢复出厂设置失败，请检查设备及网络。"));
}

TEST_F(EndToEnd, LateMiscodedForeignAndShortAnswersAreJudgedAsReplies) {
  REQUIRE_PRIVATE_NETNS();
  // 1 answers late; 2 with a set-parameters code; 3 with module 1's key, before
  // module 1 itself; 4 with 200-byte datagrams.
  Modsim modsim({QStringLiteral("--modules"), QStringLiteral("4"), QStringLiteral("--delay-ms"),
                 QStringLiteral("1=300"), QStringLiteral("--code"), QStringLiteral("2=0x81"),
                 QStringLiteral("--foreign-mac"), QStringLiteral("3=1"), QStringLiteral("--length"),
                 QStringLiteral("4=200")});
  ASSERT_TRUE(modsim.WaitReady());
  engine.OpenEndpoint();
  table.ClearDevices();
  BuildSearchFrame(table.Outgoing());
  EXPECT_EQ(Run(OperationMode::Searching, QStringLiteral("正在检索......")),
            QStringLiteral("检索完成，共检测设备2个。"));
  ASSERT_EQ(table.DeviceCount(), 2);
  EXPECT_EQ(table.ModuleNameText(1), QStringLiteral("CLOCK-003"));
  // The MAC text read at slot 1 is module 3's, while TargetMac, the key, is module 1's, so the two
  // are read from different bytes of the record.
  EXPECT_EQ(table.MacAddressText(1), QStringLiteral("02:43:48:00:00:03"));
  EXPECT_EQ(TargetMac(table.Slot(1)), (MacAddress{0x02, 0x43, 0x48, 0x00, 0x00, 0x01}));
  EXPECT_EQ(table.ModuleNameText(2), QStringLiteral("CLOCK-004"));
  // Module 4's 200-byte replies fill bytes 0 to 199 only. The rest of the slot stays zero, and the
  // poll interval lies past byte 199 and so reads 0.
  EXPECT_EQ(table.PollIntervalText(2), QStringLiteral("0")) << "nothing past byte 199 arrived";
}

TEST(Endpoint, AHandlerThatWaitsGetsNoSecondDatagramMeanwhile) {
  REQUIRE_PRIVATE_NETNS();
  UdpEndpoint endpoint;
  int depth = 0, deepest = 0;
  std::vector<int> order;
  // The handler records its nesting depth and the sequence number of each datagram. While handling
  // the first datagram it runs a nested event loop, so the endpoint gets a chance to hand over the
  // next datagram reentrantly.
  endpoint.SetDatagramHandler([&](std::span<const std::uint8_t> d, int) {
    ++depth;
    deepest = std::max(deepest, depth);
    // The two bytes are a little-endian sequence number: for i = 258, bytes 0x02 and 0x01 give 2 |
    // 1 << 8 = 258.
    order.push_back(d[0] | d[1] << 8);
    if (order.size() == 1) {  // like a modal box: events go on meanwhile
      QEventLoop nested;
      // The nested loop runs for 100 ms, which is long enough for the other datagrams to arrive
      // while the first is still in the handler.
      QTimer::singleShot(100, &nested, &QEventLoop::quit);
      nested.exec();
    }
    --depth;
  });
  endpoint.Open();
  QUdpSocket sender;
  // 60000 is the port a default-built UdpEndpoint binds, the same port the port-taken test holds.
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    const char bytes[2] = {static_cast<char>(i & 0xFF), static_cast<char>(i >> 8)};
    ASSERT_EQ(sender.writeDatagram(bytes, 2, QHostAddress::LocalHost, 60000), 2);
  }
  QSignalSpy spy(&endpoint, &UdpEndpoint::datagramHandled);
  // Each wait is bounded at 2 s after the last datagram handled, so a lost datagram ends the loop
  // instead of hanging it.
  while (order.size() < kCount && spy.wait(2000)) {
  }
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
  // A depth above 1 would mean a datagram was handed over inside the nested loop.
  EXPECT_EQ(deepest, 1);
  // Besides arriving one at a time, the datagrams must come in the order they were sent, from 0 to
  // 299.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
}

// Empty datagrams cost memory to hold too: a flood of them while the UI
// thread is busy fills the bounded queue and the rest are dropped, rather
// than growing the queue without end.
TEST(Endpoint, AFloodOfEmptyDatagramsIsBoundedByTheQueueLimit) {
  REQUIRE_PRIVATE_NETNS();
  UdpEndpoint endpoint;
  // The limit is kept small, so 3000 empty datagrams can reach it while the first handler call is
  // still running.
  endpoint.SetQueueLimit(16 * 1024);
  constexpr int kFlood = 3000;
  QUdpSocket sender;
  std::size_t handled = 0;
  endpoint.SetDatagramHandler([&](std::span<const std::uint8_t>, int) {
    // Post-increment: the first call sees 0 and floods. Every later call sees at least 1 and
    // returns at once, so the flood is sent only once.
    if (handled++ > 0) return;
    // The UI thread is busy with the first datagram while the flood arrives.
    for (int i = 0; i < kFlood; ++i) sender.writeDatagram(QByteArray(), QHostAddress::LocalHost, 60000);
    // Whether or not it came to dropping, the checks below tell.
    (void)QTest::qWaitFor([&] { return endpoint.DatagramsDropped() > 0; }, 3000);
  });
  endpoint.Open();
  // One 1-byte datagram starts the first handler call.
  ASSERT_EQ(sender.writeDatagram(QByteArray(1, 'x'), QHostAddress::LocalHost, 60000), 1);
  // Every received datagram must end up either handled or dropped. The sum is polled until it
  // balances, since queued ones are still being handled after the handler's first call returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return handled > 0 && handled + endpoint.DatagramsDropped() ==
                                                   endpoint.DatagramsReceived(); }, 5000));
  EXPECT_GT(endpoint.DatagramsDropped(), 0u);
  EXPECT_EQ(handled + endpoint.DatagramsDropped(), endpoint.DatagramsReceived());
}

TEST(Endpoint, PortTakenByAnotherProgramIsAClearError) {
  REQUIRE_PRIVATE_NETNS();
  // The port must be refused whatever sharing mode the other socket asked for, so each mode is
  // tried with a fresh socket and a fresh endpoint.
  for (auto mode : {QAbstractSocket::DefaultForPlatform, QAbstractSocket::ShareAddress,
                    QAbstractSocket::DontShareAddress}) {
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::AnyIPv4, 60000, mode));
    UdpEndpoint endpoint;
    try {
      endpoint.Open();
      ADD_FAILURE() << "port 60000 shared with another socket (bind mode " << int(mode) << ")";
    } catch (const EndpointError& e) {
      const QString message = QString::fromStdString(e.what());
      EXPECT_TRUE(message.contains(QStringLiteral("60000"))) << e.what();
      EXPECT_TRUE(message.contains(QStringLiteral("已被其他程序"))) << e.what();
      // The holder is this test's own socket, so the message must name this process's id.
      EXPECT_TRUE(message.contains(QStringLiteral("进程号%1").arg(QCoreApplication::applicationPid()))) << e.what();
    }
    EXPECT_FALSE(endpoint.IsOpen());
    other.close();
    // A failed Open must leave the endpoint closed and able to retry, and a second Open on an open
    // endpoint must not throw.
    EXPECT_NO_THROW(endpoint.Open()) << "a later command may try again";
    EXPECT_TRUE(endpoint.IsOpen());
    EXPECT_NO_THROW(endpoint.Open()) << "opening an open endpoint does nothing";
  }
}

TEST(Endpoint, EveryDatagramIsHandedOverWholeOneAtATime) {
  REQUIRE_PRIVATE_NETNS();
  UdpEndpoint endpoint;
  std::vector<std::size_t> sizes;
  endpoint.SetDatagramHandler([&](std::span<const std::uint8_t> d, int) { sizes.push_back(d.size()); });
  endpoint.Open();
  // The sizes sent below add up to 126376 bytes, which fits within the required 409600 bytes. That
  // way none are dropped by the system before the handler sees them.
  EXPECT_GE(endpoint.ReceiveBufferSize(), 400 * 1024);
  QUdpSocket sender;
  // Covers empty datagrams, the 368-byte frame size and 65507, the largest payload an IPv4 UDP
  // datagram can carry.
  const std::vector<int> sent = {100, 368, 0, 400, 60000, 65507, 1, 0};
  for (int n : sent)
    ASSERT_EQ(sender.writeDatagram(QByteArray(n, 'x'), QHostAddress::LocalHost, 60000), n);
  QSignalSpy spy(&endpoint, &UdpEndpoint::datagramHandled);
  while (sizes.size() < sent.size() && spy.wait(2000)) {
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 368, 0, 400, 60000, 65507, 1, 0}));
  // All eight count as received, the two empty ones included.
  EXPECT_EQ(endpoint.DatagramsReceived(), 8u);
}

// Datagrams queued faster than they are handled let the event loop turn
// between them: a timer runs while some are handled and others still wait,
// not only before or after all of them. Each names the adapter it came in on.
TEST(Endpoint, QueuedDatagramsLetTimersRunBetweenThemAndNameTheirAdapter) {
  REQUIRE_PRIVATE_NETNS();
  UdpEndpoint endpoint;
  constexpr int kCount = 400;
  int handled = 0;
  std::set<int> adapters;
  endpoint.SetDatagramHandler([&](std::span<const std::uint8_t>, int adapter) {
    ++handled;
    adapters.insert(adapter);
  });
  endpoint.Open();
  QUdpSocket sender;
  // All 400 datagrams are sent before the event loop is given a chance to run.
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(sender.writeDatagram(QByteArray(8, 'j'), QHostAddress::LocalHost, 60000), 8);
  // The UI thread holds still until all are queued.
  QDeadlineTimer deadline(5000);
  while (endpoint.DatagramsReceived() < kCount && !deadline.hasExpired()) QThread::yieldCurrentThread();
  ASSERT_EQ(endpoint.DatagramsReceived(), static_cast<quint64>(kCount));
  ASSERT_EQ(handled, 0);

  std::vector<int> handled_at_tick;
  QTimer pulse;
  pulse.setInterval(0);
  // An interval of 0 fires on every turn of the event loop, recording how many datagrams had been
  // handled by then.
  QObject::connect(&pulse, &QTimer::timeout, [&] { handled_at_tick.push_back(handled); });
  pulse.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return handled == kCount; }, 5000));
  pulse.stop();
  // At least one turn must fall strictly between 0 and 400 handled, showing the queue is drained
  // across several turns rather than in one.
  EXPECT_TRUE(std::any_of(handled_at_tick.begin(), handled_at_tick.end(),
                          [](int h) { return h > 0 && h < kCount; }))
      << "all " << kCount << " handled in one turn of the event loop";
  // Only loopback traffic is sent here, so every datagram must name the index of "lo".
  EXPECT_EQ(adapters, std::set<int>{QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo"))});
}

// Through one adapter as through the route, a request leaves whole from the
// endpoint's own port: the one socket sends both ways, so a firewall rule or
// a module keyed on the configurator's port sees the same.
TEST(Endpoint, ARequestThroughAnAdapterLeavesWholeFromTheEndpointsPort) {
  REQUIRE_PRIVATE_NETNS();
  constexpr quint16 kLocal = 60100, kModules = 50100;
  QUdpSocket module;
  ASSERT_TRUE(module.bind(QHostAddress::AnyIPv4, kModules));
  // The endpoint is built with its local port first and the modules' port second, so the socket
  // bound at kModules stands in for a module.
  UdpEndpoint endpoint(kLocal, kModules);
  endpoint.Open();
  const std::vector<std::uint8_t> frame{0x01, 0x02, 0x00, 0xFF, 0x84};
  const int lo = QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo"));
  ASSERT_GT(lo, 0);

  QString error;
  // The Adapter is given as index, name and source address. The first send goes through lo, and
  // the second, below, through the route with no adapter.
  ASSERT_TRUE(endpoint.BroadcastVia(frame, {lo, QStringLiteral("lo"), QStringLiteral("127.0.0.1")},
                                    &error))
      << error.toStdString();
  ASSERT_TRUE(endpoint.Broadcast(frame, &error)) << error.toStdString();
  // Both sends must arrive from the endpoint's local port with the five frame bytes intact. They
  // are taken in order of arrival and labelled by SCOPED_TRACE.
  for (const char* way : {"through lo", "through the route"}) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.hasPendingDatagrams(); }, 2000));
    const QNetworkDatagram got = module.receiveDatagram();
    EXPECT_EQ(got.senderPort(), kLocal);
    EXPECT_EQ(got.data(), QByteArray(reinterpret_cast<const char*>(frame.data()), 5));
  }
}

}  // namespace
}  // namespace clockcfg

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "endpoint_e2e_test.moc"
