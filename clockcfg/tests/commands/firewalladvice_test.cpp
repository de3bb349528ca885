// The firewall cause of an empty search: what Windows Firewall showed and
// the one command that mends it, from facts a fake firewall hands in; the
// general advice where the firewall cannot be asked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "diagnostics.h"

namespace clockcfg {
namespace {

const QString kProgram = QStringLiteral("C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe");
const QString kAdd = QString::fromUtf16(kAllowRuleCommand);

FirewallFacts Facts(int profiles, bool enabled, bool allowed, QStringList blocks = {}) {
  FirewallFacts f;
  f.active_profiles = profiles;
  f.enabled = enabled;
  f.allowed = allowed;
  f.block_rules = std::move(blocks);
  f.program = kProgram;
  return f;
}

struct CauseCase {
  const char* label;
  FirewallFacts facts;
  QString text;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.label; }

class FirewallCauseText : public ::testing::TestWithParam<CauseCase> {};

TEST_P(FirewallCauseText, SaysWhatWasFoundAndExactlyWhatToDo) {
  EXPECT_EQ(FirewallCause(GetParam().facts).toStdString(), GetParam().text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallCauseText,
    ::testing::Values(
        CauseCase{"Off", Facts(kPublicProfile, false, false),
                  QStringLiteral("2. Windows防火墙（当前网络：公用网络）已关闭，不会拦截UDP端口60000的入站数据。")},
        CauseCase{"NoRuleOnAPublicNetwork", Facts(kPublicProfile, true, false),
                  QStringLiteral("2. Windows防火墙（当前网络：公用网络）已开启，没有放行UDP端口60000的入站规则："
                                 "请以管理员身份在命令提示符中运行 ") + kAdd},
        CauseCase{"AllowedOnAPrivateNetwork", Facts(kPrivateProfile, true, true),
                  QStringLiteral("2. Windows防火墙（当前网络：专用网络）已有允许规则放行UDP端口60000，"
                                 "也没有阻止本程序的规则；若装有其他安全软件，请检查它的防火墙设置。")},
        CauseCase{"AllowedOnADomainAndAPublicNetwork", Facts(kDomainProfile | kPublicProfile, true, true),
                  QStringLiteral("2. Windows防火墙（当前网络：公用网络、域网络）已有允许规则放行UDP端口60000，"
                                 "也没有阻止本程序的规则；若装有其他安全软件，请检查它的防火墙设置。")},
        CauseCase{"BlockRulesBesideAnAllowRule", Facts(kPublicProfile, true, true, {"clockcfg"}),
                  QStringLiteral("2. Windows防火墙（当前网络：公用网络）有阻止clockcfg.exe的入站规则“clockcfg”，"
                                 "阻止规则优先于任何允许规则：请以管理员身份在命令提示符中运行 "
                                 "netsh advfirewall firewall delete rule name=\"clockcfg\" dir=in "
                                 "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"")},
        CauseCase{"TwoBlockRulesAndNoAllowRule",
                  Facts(kPublicProfile, true, false, {"clockcfg", "Vestrel\x1b[2J"}),
                  QStringLiteral("2. Windows防火墙（当前网络：公用网络）有阻止clockcfg.exe的入站规则"
                                 "“clockcfg”、“Vestrel\\x1B[2J”，阻止规则优先于任何允许规则："
                                 "请以管理员身份在命令提示符中运行 "
                                 "netsh advfirewall firewall delete rule name=\"clockcfg\" dir=in "
                                 "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"，再运行 "
                                 "netsh advfirewall firewall delete rule name=\"Vestrel\\x1B[2J\" dir=in "
                                 "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"，然后运行 ") +
                      kAdd}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FirewallCauseText, WithoutFactsTheGeneralAdviceOfThisPlatform) {
  const QString advice = FirewallCause(std::nullopt);
#ifdef _WIN32
  EXPECT_EQ(advice, QStringLiteral("2. Windows防火墙拦截了UDP端口60000的入站数据：请以管理员身份在命令提示符中运行 ") + kAdd);
#else
  EXPECT_TRUE(advice.contains(QStringLiteral("sudo ufw allow 60000/udp"))) << advice.toStdString();
#endif
}

class FakeFirewall : public FirewallInspector {
 public:
  std::optional<FirewallFacts> Inspect() const override {
    ++asked;
    return facts;
  }
  std::optional<FirewallFacts> facts;
  mutable int asked = 0;
};

TEST(FirewallCauseText, TheFirewallIsAskedOnlyForAnEmptySearch) {
  ExchangeReport report;
  report.mode = OperationMode::Searching;
  FakeFirewall firewall;
  firewall.facts = Facts(kPublicProfile, true, false);

  EXPECT_FALSE(OperationSummary(report, 3, &firewall).contains(QStringLiteral("防火墙")));
  report.mode = OperationMode::Configuring;
  EXPECT_FALSE(OperationSummary(report, 0, &firewall).contains(QStringLiteral("防火墙")));
  EXPECT_EQ(firewall.asked, 0);

  report.mode = OperationMode::Searching;
  const QString summary = OperationSummary(report, 0, &firewall);
  EXPECT_TRUE(summary.contains(FirewallCause(firewall.facts))) << summary.toStdString();
  EXPECT_TRUE(DiagnosticsText(report, 0, {}, &firewall).contains(FirewallCause(firewall.facts)));
  EXPECT_EQ(firewall.asked, 2);

  firewall.facts.reset();  // the firewall could not be asked (Wine)
  EXPECT_TRUE(OperationSummary(report, 0, &firewall).contains(FirewallCause(std::nullopt)));
  EXPECT_TRUE(OperationSummary(report, 0).contains(FirewallCause(std::nullopt))) << "no firewall given";
}

}  // namespace
}  // namespace clockcfg
