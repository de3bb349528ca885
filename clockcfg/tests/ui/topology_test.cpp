// The assembled configurator on a PC with two adapters, each leading to a
// segment of its own with simulated modules behind it:
//
//   PC (this test's namespace)              segment A: 10.1.0.0/24, modules 1, 2
//     vA 10.1.0.1/24  <-- veth -->  vA-m 10.1.0.2 (modsim --first 1)
//     vB 10.2.0.1/24  <-- veth -->  vB-m 10.2.0.2 (modsim --first 101)
//                                          segment B: 10.2.0.0/24, modules 101-103
//
// with the PC's default route via A, via B, or none at all. Every module of
// both segments must be found, each row must name the adapter its module is
// behind, and a set parameters and a restore of one module on each segment
// must be confirmed through that module's adapter. Every request on the wire
// (captured on the PC's end of each veth pair by a packet socket) must carry
// its adapter's own address as the source, never 0.0.0.0 or the other
// adapter's.
//
// Each case runs in a fresh user and network namespace of its own (this
// program started again under `unshare`), so the veth pairs and routes exist
// only there and never in the namespace of the other tests, let alone the
// machine's. The segments are further network namespaces made by `unshare
// --net` children; their veth ends are moved in by process id, so no
// /run/netns is needed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "assembly.h"
#include "scripteddialogs.h"

namespace clockcfg {
namespace {

constexpr char kInnerFlag[] = "--topology-case";

struct Segment {
  const char* adapter;  // the PC's end
  int net;              // 10.<net>.0.0/24
  int modules;
  int first;            // modsim --first
};
const Segment kSegments[] = {{"vA", 1, 2, 1}, {"vB", 2, 3, 101}};

// ---- Inside the case's own namespace ----

int g_failures = 0;
#define CHECK(cond, ...)                        \
  do {                                          \
    if (!(cond)) {                              \
      std::printf("FAILED: " __VA_ARGS__);      \
      std::printf("\n");                        \
      ++g_failures;                             \
    }                                           \
  } while (0)

QString IpTool() {
  return QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

bool Run(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(IpTool(), args);
  if (!p.waitForFinished(5000) || p.exitCode() != 0) {
    std::printf("ip %s: %s\n", qPrintable(args.join(' ')), p.readAll().constData());
    return false;
  }
  return true;
}

bool WaitForLine(QProcess& p, const QByteArray& line, QByteArray& seen) {
  QDeadlineTimer deadline(5000);
  while (!seen.contains(line)) {
    if (deadline.hasExpired() || p.state() == QProcess::NotRunning) return false;
    p.waitForReadyRead(100);
    seen += p.readAllStandardOutput();
  }
  return true;
}

// One segment: a child in a network namespace of its own, which gets its
// veth end, gives it the address .2 and a default route (so the modules'
// broadcast answers leave through it) and then runs modsim.
std::unique_ptr<QProcess> StartSegment(const Segment& s) {
  const QString peer = QStringLiteral("%1-m").arg(s.adapter);
  const QString script =
      QStringLiteral(
          "echo ns; read go; %1 link set lo up; %1 link set %2 up; %1 addr add 10.%3.0.2/24 dev %2; "
          "%1 route add default dev %2; exec %4 --allow-lan --modules %5 --first %6 --exit-after-ms 30000")
          .arg(IpTool(), peer)
          .arg(s.net)
          .arg(QStringLiteral(MODSIM_PATH))
          .arg(s.modules)
          .arg(s.first);
  auto child = std::make_unique<QProcess>();
  child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child->start(QStringLiteral("unshare"), {"--net", "--", "sh", "-c", script});
  QByteArray seen;
  if (!WaitForLine(*child, "ns", seen)) {
    std::printf("segment %s: no namespace\n", s.adapter);
    return nullptr;
  }
  const QString pc_end = QString::fromLatin1(s.adapter);
  if (!Run({"link", "add", pc_end, "type", "veth", "peer", "name", peer}) ||
      !Run({"link", "set", peer, "netns", QString::number(child->processId())}) ||
      !Run({"addr", "add", QStringLiteral("10.%1.0.1/24").arg(s.net), "dev", pc_end}) ||
      !Run({"link", "set", pc_end, "up"}))
    return nullptr;
  child->write("go\n");
  if (!WaitForLine(*child, "modsim: ready", seen)) {
    std::printf("segment %s: modsim did not start\n", s.adapter);
    return nullptr;
  }
  return child;
}

int SegmentOf(int module_number) {
  for (int k = 0; k < 2; ++k) {
    const Segment& s = kSegments[k];
    if (module_number >= s.first && module_number < s.first + s.modules) return k;
  }
  return -1;
}

QString AdapterTextOf(const Segment& s) {
  return QStringLiteral("%1（10.%2.0.1）").arg(s.adapter).arg(s.net);
}

// The source addresses of the IPv4 UDP datagrams this PC sends to the
// modules' port through one adapter, read from a packet socket bound to it
// as they come (a socket's queue would overflow with the modules' answers).
class RequestCapture {
 public:
  explicit RequestCapture(const char* adapter) {
    // Only a socket for every protocol sees what the PC sends.
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = static_cast<int>(if_nametoindex(adapter));
    if (fd_ < 0 || at.sll_ifindex == 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      std::printf("capture on %s: %s\n", adapter, std::strerror(errno));
      return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  }
  ~RequestCapture() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ready() const { return notifier_ != nullptr; }
  // Requests seen, by source address.
  const std::map<QString, int>& Sources() {
    Drain();
    return sources_;
  }

 private:
  void Drain() {
    unsigned char packet[2048];
    for (;;) {
      sockaddr_ll from{};
      socklen_t from_size = sizeof from;
      const ssize_t n = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from),
                                   &from_size);
      if (n < 0) return;
      if (from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP) || n < 20 ||
          (packet[0] >> 4) != 4)
        continue;
      const int header = (packet[0] & 0x0F) * 4;
      if (packet[9] != IPPROTO_UDP || n < header + 8) continue;
      if ((packet[header + 2] << 8 | packet[header + 3]) != 50000) continue;
      ++sources_[QStringLiteral("%1.%2.%3.%4").arg(packet[12]).arg(packet[13]).arg(packet[14]).arg(packet[15])];
    }
  }

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<QString, int> sources_;
};

int RunCase(const QString& routing) {
  // Only ever in the fresh namespace the test made for this case, where no
  // interface is up yet: veth pairs and a search through every adapter have
  // no place anywhere else.
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    if (!iface.flags().testFlag(QNetworkInterface::IsUp)) continue;
    std::printf("refusing to build the topology: interface %s is up, so this is no fresh namespace\n",
                qPrintable(iface.name()));
    return 2;
  }
  if (!Run({"link", "set", "lo", "up"})) return 2;
  std::vector<std::unique_ptr<QProcess>> segments;
  for (const Segment& s : kSegments) {
    segments.push_back(StartSegment(s));
    if (!segments.back()) return 2;
  }
  if (routing == QLatin1String("via-A") && !Run({"route", "add", "default", "via", "10.1.0.2", "dev", "vA"}))
    return 2;
  if (routing == QLatin1String("via-B") && !Run({"route", "add", "default", "via", "10.2.0.2", "dev", "vB"}))
    return 2;

  std::vector<std::unique_ptr<RequestCapture>> captures;
  for (const Segment& s : kSegments) {
    captures.push_back(std::make_unique<RequestCapture>(s.adapter));
    if (!captures.back()->Ready()) return 2;
  }

  ScriptedDialogs dialogs;
  auto app = AssembleConfigurator(&dialogs);
  app->window.show();
  auto status = [&] { return app->window.findChild<QLabel*>(QStringLiteral("Label9"))->text(); };
  auto status_becomes = [&](const QString& text) {
    return QTest::qWaitFor([&] { return status() == text; }, 6000);
  };

  app->window.Button1Click();
  const int total = kSegments[0].modules + kSegments[1].modules;
  CHECK(status_becomes(QStringLiteral("检索完成，共检测设备%1个。").arg(total)), "search: status %s",
        qPrintable(status()));
  std::printf("routing %s: %s\n", qPrintable(routing), qPrintable(status()));
  int row_of_first[2] = {0, 0};
  for (int row = 1; row <= app->table.DeviceCount(); ++row) {
    const MacAddress key = TargetMac(app->table.Slot(row));
    const int number = key[4] << 8 | key[5];
    const int segment = SegmentOf(number);
    std::printf("  row %d: %s %s, adapter %s\n", row, qPrintable(app->table.ModuleNameText(row)),
                qPrintable(app->table.MacAddressText(row)), qPrintable(app->table.AdapterOf(row)));
    CHECK(segment >= 0, "row %d: unknown module %d", row, number);
    if (segment < 0) continue;
    CHECK(app->table.AdapterOf(row) == AdapterTextOf(kSegments[segment]), "row %d: adapter %s", row,
          qPrintable(app->table.AdapterOf(row)));
    if (row_of_first[segment] == 0) row_of_first[segment] = row;
  }

  for (int k = 0; k < 2; ++k) {
    const int row = row_of_first[k];
    CHECK(row > 0, "no module of segment %s listed", kSegments[k].adapter);
    if (row == 0) continue;
    app->table.SetSelectedDevice(row);
    app->window.ShowDeviceFields(row);
    const QString ip = QStringLiteral("10.%1.0.50").arg(kSegments[k].net);
    app->window.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(ip);
    app->window.findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("10.%1.0.1").arg(kSegments[k].net));
    app->table.SetAdapterOf(row, QString());  // so the confirmation must set it again
    dialogs.answers = {Answer::kYes};
    app->window.Button2Click();
    CHECK(status_becomes(QStringLiteral("修改配置成功！")), "set parameters on %s: status %s",
          kSegments[k].adapter, qPrintable(status()));
    CHECK(app->table.DottedQuadText(row, offset::kModuleIp) == ip, "set parameters on %s: IP %s",
          kSegments[k].adapter, qPrintable(app->table.DottedQuadText(row, offset::kModuleIp)));
    CHECK(app->table.AdapterOf(row) == AdapterTextOf(kSegments[k]), "set parameters confirmed on %s",
          qPrintable(app->table.AdapterOf(row)));
    std::printf("  set parameters of row %d confirmed through %s\n", row, qPrintable(app->table.AdapterOf(row)));

    app->table.SetAdapterOf(row, QString());
    dialogs.answers = {Answer::kYes};
    app->window.Button3Click();
    CHECK(status_becomes(QStringLiteral("初始化成功！")), "restore on %s: status %s", kSegments[k].adapter,
          qPrintable(status()));
    CHECK(app->table.AdapterOf(row) == AdapterTextOf(kSegments[k]), "restore confirmed on %s",
          qPrintable(app->table.AdapterOf(row)));
    std::printf("  restore of row %d confirmed through %s\n", row, qPrintable(app->table.AdapterOf(row)));
  }
  CHECK(dialogs.errors.isEmpty(), "error box: %s", qPrintable(dialogs.errors.join(" | ")));
  for (int k = 0; k < 2; ++k) {
    const QString own = QStringLiteral("10.%1.0.1").arg(kSegments[k].net);
    const std::map<QString, int>& sources = captures[k]->Sources();
    QStringList seen;
    for (const auto& [source, count] : sources) seen << QStringLiteral("%1 from %2").arg(count).arg(source);
    std::printf("  requests on %s: %s\n", kSegments[k].adapter, qPrintable(seen.join(", ")));
    // A search, a set parameters and a restore: each sends at least once.
    CHECK(sources.size() == 1 && sources.begin()->first == own && sources.begin()->second >= 3,
          "requests on %s must all leave from %s", kSegments[k].adapter, qPrintable(own));
  }
  for (auto& segment : segments) {
    segment->terminate();
    if (!segment->waitForFinished(3000)) segment->kill();
    segment->waitForFinished(1000);
  }
  return g_failures == 0 ? 0 : 1;
}

// ---- The test: one fresh namespace per case ----

// Why this machine cannot make a user and network namespace, or empty.
QString NamespacesUnavailable() {
  QProcess probe;
  probe.setProcessChannelMode(QProcess::MergedChannels);
  probe.start(QStringLiteral("unshare"), {"--user", "--map-root-user", "--net", "true"});
  if (!probe.waitForFinished(5000)) return QStringLiteral("unshare did not run");
  if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return QString::fromLocal8Bit(probe.readAll()).trimmed();
  return {};
}

class TwoSegments : public testing::TestWithParam<const char*> {};

TEST_P(TwoSegments, EveryModuleIsFoundAndConfirmedThroughItsOwnAdapter) {
  const QString why = NamespacesUnavailable();
  if (!why.isEmpty()) GTEST_SKIP() << "no user and network namespaces here: " << why.toStdString();
  QProcess inner;
  inner.setProcessChannelMode(QProcess::MergedChannels);
  inner.start(QStringLiteral("unshare"),
              {"--user", "--map-root-user", "--net", "--", QCoreApplication::applicationFilePath(),
               QString::fromLatin1(kInnerFlag), QString::fromLatin1(GetParam())});
  const bool finished = inner.waitForFinished(60000);
  if (!finished) inner.kill();
  inner.waitForFinished(3000);
  const std::string output = inner.readAll().toStdString();
  ASSERT_TRUE(finished) << output;
  EXPECT_EQ(inner.exitCode(), 0) << output;
  std::printf("%s", output.c_str());
}

INSTANTIATE_TEST_SUITE_P(Routing, TwoSegments, testing::Values("via-A", "via-B", "none"),
                         [](const auto& info) {
                           return std::string(info.param == std::string("none") ? "NoDefaultRoute"
                                              : info.param == std::string("via-A") ? "DefaultRouteViaA"
                                                                                   : "DefaultRouteViaB");
                         });

}  // namespace
}  // namespace clockcfg

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vestrel"));
  if (argc == 3 && std::string(argv[1]) == clockcfg::kInnerFlag)
    return clockcfg::RunCase(QString::fromLatin1(argv[2]));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
