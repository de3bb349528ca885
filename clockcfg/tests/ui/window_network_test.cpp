// The window's side of real networks: an error box opened while a search runs
// must not hold the search's timer, each module row names its adapter, and an
// empty search is explained by the status line's tooltip and by the
// diagnostics view that F12 opens, and so are two modules under one MAC.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "diagnosticsview.h"
#include "enginefakes.h"
#include "exchangeengine.h"
#include "modulereplies.h"
#include "scripteddialogs.h"
#include "tform1.h"
#include "udpendpoint.h"

namespace clockcfg {
namespace {

// The first send goes out; every later one fails.
class FailingAfterFirstLink : public ModuleLink {
 public:
  void Open() override {}
  bool Broadcast(std::span<const std::uint8_t>, QString* error) override {
    if (sends++ == 0) return true;
    *error = QStringLiteral("网络不可达");
    return false;
  }
  int sends = 0;
};

class TwoAdapters : public AdapterSource {
 public:
  std::vector<Adapter> UsableAdapters() const override { return {eth0, eth1}; }
  QString Describe(int index) const override {
    return index == eth0.index ? AdapterText(eth0) : index == eth1.index ? AdapterText(eth1) : QString();
  }
  QStringList LocalAddresses() const override { return {}; }
  Adapter eth0{2, "eth0", "10.1.0.1"};
  Adapter eth1{3, "eth1", "10.2.0.1"};
};

void StartSearch(DeviceTable& table, ExchangeEngine& engine) {
  table.ClearDevices();
  BuildSearchFrame(table.Outgoing());
  engine.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
}

// A send fails on tick 1 and the operator leaves the box open: the ticks go
// on behind it, and the search ends after its eleventh, about 2.2 s after
// the start, while the box is still open.
TEST(WindowStall, AFailedSendOnATickDoesNotHoldTheSearchWhileItsBoxIsOpen) {
  struct BoxLeftOpen : ScriptedDialogs {
    std::function<bool()> search_over;
    bool ended_while_open = false;
    void ShowError(const QString& text) override {
      ScriptedDialogs::ShowError(text);
      QEventLoop box;  // as a modal box does
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        if (search_over()) box.quit();
      });
      poll.start(10);
      QTimer::singleShot(5000, &box, &QEventLoop::quit);
      box.exec();
      ended_while_open = search_over();
    }
  } dialogs;
  DeviceTable table;
  TForm1 window(table, dialogs);
  FailingAfterFirstLink link;
  QtRetryTimer timer;
  ExchangeEngine engine(table, link, timer, window);
  timer.SetTickHandler([&] { RunEvent(dialogs, [&] { engine.Timer1Timer(); }); });
  dialogs.search_over = [&] { return engine.Mode() == OperationMode::Idle; };

  StartSearch(table, engine);
  ASSERT_TRUE(dialogs.errors.isEmpty()) << "the first send went out";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.errors.isEmpty() && dialogs.search_over(); }, 8000));
  EXPECT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.ended_while_open) << "the search waited for the box";
  EXPECT_EQ(engine.RetryTicks(), 11);
  EXPECT_EQ(link.sends, 12);
  EXPECT_EQ(window.findChild<QLabel*>("Label9")->text(), QStringLiteral("超时，搜索设备失败"));
}

class WindowOnAdaptersTest : public testing::Test {
 protected:
  void SetUp() override {
    window.SetDiagnosticsSource(&engine);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void Ticks(int n) {
    for (int k = 0; k < n; ++k) engine.Timer1Timer();
  }
  QTableWidget* Grid() { return window.findChild<QTableWidget*>("StringGrid1"); }

  DeviceTable table;
  ScriptedDialogs dialogs;
  TForm1 window{table, dialogs};
  SilentLink link;
  ManualTimer timer;
  TwoAdapters adapters;
  ExchangeEngine engine{table, link, timer, window, &adapters};
};

TEST_F(WindowOnAdaptersTest, EachRowNamesTheAdapterItsModuleAnsweredOn) {
  StartSearch(table, engine);
  engine.UdpServer1Read(ModuleReply(1, "A"), 3);
  engine.UdpServer1Read(ModuleReply(2, "B"), 2);
  Ticks(11);
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(Grid()->item(1, column)->toolTip(), QStringLiteral("模块版本：V1.03\n网卡：eth1（10.2.0.1）"));
    EXPECT_EQ(Grid()->item(2, column)->toolTip(), QStringLiteral("模块版本：V1.03\n网卡：eth0（10.1.0.1）"));
  }
  EXPECT_FALSE(window.findChild<QLabel*>("Label9")->toolTip().contains(QStringLiteral("可能的原因")));

  // The next search's first answer comes in on the other adapter: same
  // texts, new tooltip.
  StartSearch(table, engine);
  engine.UdpServer1Read(ModuleReply(1, "A"), 2);
  EXPECT_EQ(Grid()->item(1, 0)->toolTip(), QStringLiteral("模块版本：V1.03\n网卡：eth0（10.1.0.1）"));
  EXPECT_EQ(Grid()->rowCount(), 2);
}

// The version in each module's identity is in its row's tooltip, written
// out where it holds control bytes; an identity that is not a module's gives
// none. The list's three columns stay as they are.
TEST_F(WindowOnAdaptersTest, EachRowsTooltipGivesTheVersionItsModuleReports) {
  StartSearch(table, engine);
  ConfigFrame other = ModuleReply(2, "B");
  std::copy_n("V2.1\x1B", 5, other.begin() + 14);
  engine.UdpServer1Read(ModuleReply(1, "A"), 2);
  engine.UdpServer1Read(other, 2);
  Ticks(11);
  EXPECT_EQ(Grid()->columnCount(), 3);
  EXPECT_EQ(Grid()->item(1, 0)->toolTip(), QStringLiteral("模块版本：V1.03\n网卡：eth0（10.1.0.1）"));
  EXPECT_EQ(Grid()->item(2, 2)->toolTip(), QStringLiteral("模块版本：V2.1\\x1B\n网卡：eth0（10.1.0.1）"));
  EXPECT_EQ(Grid()->item(2, 0)->text(), QStringLiteral("B"));
}

// Two boards under one key: the row keeps the first answer's texts and gets
// a warning sign, with why in its tooltip and for the screen reader; the
// finished search's tooltip and F12 name the MAC. The next search without
// the second board clears the mark.
TEST_F(WindowOnAdaptersTest, ARowWhoseMacTwoModulesAnswerWithIsMarked) {
  StartSearch(table, engine);
  engine.UdpServer1Read(ModuleReply(1, "A"), 2);
  engine.UdpServer1Read(ModuleReply(2, "B"), 2);
  engine.UdpServer1Read(ModuleReply(1, "CLONE"), 3);
  Ticks(11);
  const QString why = QStringLiteral(
      "MAC地址重复：多个模块使用12:34:56:78:9A:01，应答内容不同（另一个模块：CLONE，10.0.0.1），"
      "列表中只显示先应答的模块，无法区分。");
  EXPECT_EQ(Grid()->item(1, 0)->text(), QStringLiteral("A"));
  EXPECT_FALSE(Grid()->item(1, 0)->icon().isNull());
  EXPECT_TRUE(Grid()->item(2, 0)->icon().isNull());
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(Grid()->item(1, column)->toolTip(), why + QStringLiteral("\n模块版本：V1.03\n网卡：eth0（10.1.0.1）"));
    EXPECT_EQ(Grid()->item(1, column)->data(Qt::AccessibleDescriptionRole).toString(), why);
    EXPECT_EQ(Grid()->item(2, column)->toolTip(), QStringLiteral("模块版本：V1.03\n网卡：eth0（10.1.0.1）"));
  }
  const QString line = QStringLiteral("MAC地址重复：多个模块使用12:34:56:78:9A:01");
  EXPECT_EQ(window.findChild<QLabel*>("Label9")->text(), QStringLiteral("检索完成，共检测设备2个。"));
  EXPECT_TRUE(window.findChild<QLabel*>("Label9")->toolTip().contains(line));
  QTest::keyClick(&window, Qt::Key_F12);
  auto* view = window.findChild<DiagnosticsView*>("DiagnosticsView");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->findChild<QPlainTextEdit*>("DiagnosticsText")->toPlainText().contains(line));
  view->close();

  StartSearch(table, engine);
  engine.UdpServer1Read(ModuleReply(1, "A"), 2);
  EXPECT_TRUE(Grid()->item(1, 0)->icon().isNull());
  EXPECT_EQ(Grid()->item(1, 0)->toolTip(), QStringLiteral("模块版本：V1.03\n网卡：eth0（10.1.0.1）"));
}

TEST_F(WindowOnAdaptersTest, AnEmptySearchIsExplainedByTheStatusTooltipAndByF12) {
  StartSearch(table, engine);
  const std::uint8_t junk[4] = {'j', 'u', 'n', 'k'};  // not a reply
  engine.UdpServer1Read(junk, 2);
  Ticks(11);
  QLabel* status = window.findChild<QLabel*>("Label9");
  EXPECT_EQ(status->text(), QStringLiteral("超时，搜索设备失败")) << "the status text stays";
  const QString tip = status->toolTip();
  for (const QString& part : {QStringLiteral("eth0（10.1.0.1）"), QStringLiteral("eth1（10.2.0.1）"),
                              QStringLiteral("成功24次"), QStringLiteral("其他数据报1个"),
                              QStringLiteral("可能的原因"), QStringLiteral("F12")})
    EXPECT_TRUE(tip.contains(part)) << part.toStdString() << " missing in\n" << tip.toStdString();

  QTest::keyClick(&window, Qt::Key_F12);
  auto* view = window.findChild<DiagnosticsView*>("DiagnosticsView");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->isModal()) << "ticks and replies go on beside it";
  const QString text = view->findChild<QPlainTextEdit*>("DiagnosticsText")->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("可能的原因")));
  EXPECT_TRUE(text.contains(QStringLiteral("经网卡广播：eth1（10.2.0.1）"))) << "the trace with its adapter lines";
  EXPECT_TRUE(text.contains(QStringLiteral("超时搜索设备失败")));
}

// Where the firewall can be asked, the tooltip and F12 say what it found.
// It is asked once the search has found nothing, never while it broadcasts,
// and on a thread beside the window's: until the answer comes, the tooltip
// says it is being checked.
TEST_F(WindowOnAdaptersTest, AnEmptySearchNamesWhatTheFirewallShows) {
  struct BlockingFirewall : FirewallInspector {
    std::optional<FirewallFacts> Inspect() const override {
      ++calls;
      on_window_thread = QThread::currentThread() == qApp->thread();
      FirewallFacts f;
      f.active_profiles = kPublicProfile;
      f.enabled = true;
      f.block_rules = {QStringLiteral("clockcfg")};
      f.program = QStringLiteral("C:\\VestrelNTP\\clockcfg.exe");
      return f;
    }
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> on_window_thread{true};
  } firewall;
  BackgroundFirewall background(firewall);
  window.SetFirewall(&background);
  QSignalSpy answered(&background, &BackgroundFirewall::Changed);
  StartSearch(table, engine);
  Ticks(10);
  EXPECT_EQ(firewall.calls, 0) << "asked while the search still broadcast";
  Ticks(1);
  QLabel* status = window.findChild<QLabel*>("Label9");
  EXPECT_TRUE(status->toolTip().contains(QStringLiteral("正在检查Windows防火墙"))) << status->toolTip().toStdString();
  ASSERT_TRUE(answered.wait(5000));
  EXPECT_EQ(firewall.calls, 1);
  EXPECT_FALSE(firewall.on_window_thread);
  const QString cause = FirewallCause(background.Inspect()).text;
  EXPECT_TRUE(cause.contains(QStringLiteral("公用网络")));
  EXPECT_TRUE(status->toolTip().contains(cause));
  EXPECT_FALSE(status->toolTip().contains(QStringLiteral("正在检查")));
  window.ShowDiagnostics();
  auto* view = window.findChild<DiagnosticsView*>("DiagnosticsView");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->findChild<QPlainTextEdit*>("DiagnosticsText")->toPlainText().contains(cause));
  EXPECT_EQ(firewall.calls, 1) << "the same search's answer serves F12";
  // The next empty search asks again.
  StartSearch(table, engine);
  Ticks(11);
  ASSERT_TRUE(answered.wait(5000));
  EXPECT_EQ(firewall.calls, 2);
}

}  // namespace
}  // namespace clockcfg
