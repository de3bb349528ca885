// The warnings added to the set-parameters question, and the explanation of
// an operation's outcome (status tooltip, diagnostics view).
#include <gtest/gtest.h>

#include <ostream>

#include "diagnostics.h"
#include "settingwarnings.h"

namespace clockcfg {
namespace {

// ip, mask and gateway form the proposed settings; expected lists the warnings in the order
// SettingWarnings must return them, empty when nothing looks wrong.
struct WarningCase {
  const char* name;
  Ipv4Address ip, mask, gateway;
  QStringList expected;  // the warnings, in order
};
// Gives the generated test name and the failure printout the case name.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// Listed: row 2 at 10.1.0.7, row 5 at 10.1.0.9. This PC: 10.1.0.1 and loopback.
const std::vector<ListedModule> kOthers{{2, {10, 1, 0, 7}}, {5, {10, 1, 0, 9}}};
const QStringList kLocal{"127.0.0.1", "10.1.0.1"};

class SettingWarningsTest : public testing::TestWithParam<WarningCase> {};

TEST_P(SettingWarningsTest, FindsWhatLooksWrong) {
  const WarningCase& c = GetParam();
  // The proposed settings are checked against the listed modules and this PC's addresses, and the
  // whole list is compared, so order and count both matter.
  EXPECT_EQ(SettingWarnings({c.ip, c.mask, c.gateway}, kOthers, kLocal), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingWarningsTest,
    testing::Values(
        WarningCase{"AllWell", {10, 1, 0, 20}, {255, 255, 255, 0}, {10, 1, 0, 254}, {}},
        WarningCase{"NoGatewayIsNotOutside", {10, 1, 0, 20}, {255, 255, 255, 0}, {0, 0, 0, 0}, {}},
        WarningCase{"AnotherListedModulesIp", {10, 1, 0, 9}, {255, 255, 255, 0}, {10, 1, 0, 254},
                    {QStringLiteral("IP地址10.1.0.9与列表第5行的模块相同，地址冲突。")}},
        WarningCase{"ThisPcsAddress", {10, 1, 0, 1}, {255, 255, 255, 0}, {10, 1, 0, 254},
                    {QStringLiteral("IP地址10.1.0.1是本机的地址，地址冲突。")}},
        WarningCase{"MaskWithAGap", {10, 1, 0, 20}, {255, 0, 255, 0}, {10, 1, 0, 254},
                    {QStringLiteral("子网掩码255.0.255.0不连续（应如255.255.255.0，1位在前连续）。")}},
        WarningCase{"MaskWithALoneBitAtTheEnd", {10, 1, 0, 20}, {255, 255, 255, 1}, {10, 1, 0, 20},
                    {QStringLiteral("子网掩码255.255.255.1不连续（应如255.255.255.0，1位在前连续）。")}},
        WarningCase{"GatewayOutsideTheSubnet", {192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 0, 1},
                    {QStringLiteral("默认网关192.168.0.1不在IP地址192.168.1.20、子网掩码255.255.255.0的网段内。")}},
        WarningCase{"GatewayInsideAWiderSubnet", {192, 168, 1, 20}, {255, 255, 0, 0}, {192, 168, 0, 1}, {}},
        WarningCase{"NetworkAddress", {10, 1, 0, 0}, {255, 255, 255, 0}, {10, 1, 0, 254},
                    {QStringLiteral("IP地址10.1.0.0是其网段的网络地址，其他设备通常无法访问该模块。")}},
        WarningCase{"BroadcastAddressOfA26", {10, 1, 0, 63}, {255, 255, 255, 192}, {10, 1, 0, 1},
                    {QStringLiteral("IP地址10.1.0.63是其网段的广播地址，其他设备通常无法访问该模块。")}},
        WarningCase{"A31HasNoNetworkOrBroadcastAddress", {10, 1, 0, 0}, {255, 255, 255, 254}, {10, 1, 0, 1}, {}},
        WarningCase{"SeveralAtOnceInOrder", {10, 1, 0, 7}, {255, 0, 255, 0}, {172, 16, 0, 1},
                    {QStringLiteral("IP地址10.1.0.7与列表第2行的模块相同，地址冲突。"),
                     QStringLiteral("子网掩码255.0.255.0不连续（应如255.255.255.0，1位在前连续）。"),
                     QStringLiteral("默认网关172.16.0.1不在IP地址10.1.0.7、子网掩码255.0.255.0的网段内。")}}),
    [](const auto& info) { return std::string(info.param.name); });

// A listed module that carries a label is named by that label instead of by its row number.
TEST(SettingWarnings, AModuleWithALabelIsNamedByIt) {
  const std::vector<ListedModule> labelled{
      {2, {10, 1, 0, 7}, QStringLiteral("模块02:43:48:00:00:02（SNTP_MODULE11）")}};
  // No local addresses and no gateway, so the conflict is the only warning.
  EXPECT_EQ(SettingWarnings({{10, 1, 0, 7}, {255, 255, 255, 0}, {0, 0, 0, 0}}, labelled, {}),
            QStringList{QStringLiteral("IP地址10.1.0.7与模块02:43:48:00:00:02（SNTP_MODULE11）相同，地址冲突。")});
}

TEST(SettingWarnings, TheQuestionKeepsItsWordsAndGetsTheWarningsAfterThem) {
  const QString question = QStringLiteral("警告:配置参数设置请谨慎!是否继续？");
  // Without warnings the question is returned unchanged; with them a blank line, a heading and one
  // bullet per warning follow the original words.
  EXPECT_EQ(QuestionWithWarnings(question, {}), question);
  EXPECT_EQ(QuestionWithWarnings(question, {"A", "B"}),
            question + QStringLiteral("\n\n请注意：\n· A\n· B"));
}

TEST(Diagnostics, AnEmptySearchNamesItsAdaptersSendsDatagramsAndTheLikelyCauses) {
  ExchangeReport report;
  report.mode = OperationMode::Searching;
  report.adapters = {{2, "eth0", "10.1.0.1"}, {3, "eth1", "10.2.0.1"}};
  report.sends = 23;
  report.failed_sends = 1;
  report.other_datagrams = 4;
  // Zero modules found, so the summary must explain the search and list the likely causes.
  const QString summary = OperationSummary(report, 0);
  // The adapters are joined by 、 with each address in brackets, the send counts and stray
  // datagrams are given, and the firewall advice depends on the platform the test is built for.
  for (const QString& part : {QStringLiteral("eth0（10.1.0.1）、eth1（10.2.0.1）"),
                              QStringLiteral("成功23次，失败1次"), QStringLiteral("其他数据报4个"),
                              QStringLiteral("不在本机所连的网段上"), QStringLiteral("防火墙"),
#ifdef _WIN32
                              QStringLiteral("netsh advfirewall firewall add rule"),
                              QStringLiteral("protocol=UDP localport=60000"),
#else
                              QStringLiteral("ufw allow 60000/udp"),
                              QStringLiteral("使用说明（按F1打开）中的“防火墙”一节"),
#endif
                              QStringLiteral("60000"), QStringLiteral("F12")})
    EXPECT_TRUE(summary.contains(part)) << part.toStdString() << " missing in\n" << summary.toStdString();

  // The same report with two modules found lists no causes.
  EXPECT_FALSE(OperationSummary(report, 2).contains(QStringLiteral("可能的原因")))
      << "a search that found modules needs no causes";
  report.adapters.clear();
  // With no adapters the summary says the search broadcast through the default route.
  EXPECT_TRUE(OperationSummary(report, 0).contains(QStringLiteral("没有可用网卡，经默认路由广播")));
  // A default ExchangeReport stands for no operation yet, and gives an empty summary.
  EXPECT_EQ(OperationSummary(ExchangeReport{}, 0), QString()) << "before the first operation";

  // The view opens with the last operation and closes with the recent log lines handed in, in the
  // order given.
  const QString text = DiagnosticsText(report, 0, {"line 1", "line 2"});
  EXPECT_TRUE(text.startsWith(QStringLiteral("上次操作：搜索设备")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("最近的记录：\nline 1\nline 2")));
}

// Two boards under one MAC: named in the finished search's explanation, in
// the F12 view and (through SharedKeyLines) on the terminal.
TEST(Diagnostics, AFinishedSearchNamesEachMacTwoModulesAnsweredWith) {
  ExchangeReport report;
  report.mode = OperationMode::Searching;
  report.replies = 36;
  // Replies alone without shared keys give no duplicate-MAC lines and no such text in the summary.
  EXPECT_TRUE(SharedKeyLines(report).isEmpty());
  EXPECT_FALSE(OperationSummary(report, 3).contains(QStringLiteral("MAC地址重复")));
  // Each shared key gets its own line, the MAC written as uppercase two-digit hex joined by
  // colons, e.g. 0x0A as 0A.
  report.shared_keys = {{0x02, 0x43, 0x48, 0x00, 0x00, 0x01}, {0x02, 0x43, 0x48, 0x00, 0x01, 0x0A}};
  const QStringList lines = SharedKeyLines(report);
  EXPECT_EQ(lines, (QStringList{
                       QStringLiteral("MAC地址重复：多个模块使用02:43:48:00:00:01，应答内容不同，列表中只显示先应答的模块，"
                                      "无法区分；按计划表配置时不配置该MAC地址。"),
                       QStringLiteral("MAC地址重复：多个模块使用02:43:48:00:01:0A，应答内容不同，列表中只显示先应答的模块，"
                                      "无法区分；按计划表配置时不配置该MAC地址。")}));
  // Every duplicate line must appear both in the summary and in the F12 view, and the summary
  // still ends by pointing to F12.
  const QString summary = OperationSummary(report, 3);
  const QString view = DiagnosticsText(report, 3, {});
  for (const QString& line : lines) {
    EXPECT_TRUE(summary.contains(line)) << summary.toStdString();
    EXPECT_TRUE(view.contains(line)) << view.toStdString();
  }
  EXPECT_TRUE(summary.endsWith(QStringLiteral("按F12查看诊断信息。")));
}

TEST(Diagnostics, RecentLinesKeepsTheTail) {
  // With room for 3 lines, adding a, b, c and d drops a, the oldest.
  RecentLines lines(3);
  for (const char* l : {"a", "b", "c", "d"}) lines.Add(l);
  EXPECT_EQ(lines.Lines(), (QStringList{"b", "c", "d"}));
}

}  // namespace
}  // namespace clockcfg
