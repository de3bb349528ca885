// The firewall's part in an empty search: what Windows Firewall showed and
// the commands that mend it, each alone on its line, from facts a fake
// firewall hands in; a firewall that lets the answers in is no possible
// cause; the general advice where the firewall cannot be asked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "diagnostics.h"

namespace clockcfg {
namespace {

// The program path every fake finding carries; the expected delete commands quote it whole, and
// the group-policy text names it after the port.
const QString kProgram = QStringLiteral("C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe");
// The allow-rule command exactly as the code under test holds it, converted from UTF-16, so the
// expected texts follow that command instead of repeating it here.
const QString kAdd = QString::fromUtf16(kAllowRuleCommand);
// The lead-in ends in a newline and four spaces, so the first command after it starts its own
// indented line; EachCommandAloneOnItsLine checks that prefix.
const QString kRun = QStringLiteral("请以管理员身份在命令提示符中运行：\n    ");

// Sets only the active profile bits, the enabled and allowed flags and the block rule names;
// block_all_profiles and group_policy keep the defaults of FirewallFacts, and program is always
// kProgram.
FirewallFacts Facts(int profiles, bool enabled, bool allowed, QStringList blocks = {}) {
  FirewallFacts f;
  f.active_profiles = profiles;
  f.enabled = enabled;
  f.allowed = allowed;
  f.block_rules = std::move(blocks);
  f.program = kProgram;
  return f;
}

// The same profiles that are active are set to block all inbound, with no allow rule; the expected
// text reports only the block-all setting, and offers no add command.
FirewallFacts BlockAll(int profiles) {
  FirewallFacts f = Facts(profiles, true, false);
  f.block_all_profiles = profiles;
  return f;
}

// A domain network under group policy with no allow rule; the expected text sends the user to the
// administrator and contains no netsh command.
FirewallFacts GroupPolicy() {
  FirewallFacts f = Facts(kDomainProfile, true, false);
  f.group_policy = true;
  return f;
}

// A 100-character name: the expected text shows its first 80 and an ellipsis, while the delete
// command carries all 100.
const QString kLongName = QString(100, QChar(u'规'));

// One expected finding: label names the generated test and its printout, cause says whether the
// firewall counts as a possible cause, text is the whole expected wording.
struct CauseCase {
  const char* label;
  FirewallFacts facts;
  bool cause;
  QString text;
};

// Makes gtest print only the label when a case fails, instead of the bytes of the struct.
void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.label; }

class FirewallCauseText : public ::testing::TestWithParam<CauseCase> {};

// Both texts go through toStdString so a mismatch prints as readable UTF-8 rather than as QString
// internals.
TEST_P(FirewallCauseText, SaysWhatWasFoundAndExactlyWhatToDo) {
  const FirewallFinding finding = FirewallCause(GetParam().facts);
  EXPECT_EQ(finding.cause, GetParam().cause);
  EXPECT_EQ(finding.text.toStdString(), GetParam().text.toStdString());
}

// The profile names come out as public, private, domain whatever order the bits are set in, e.g.
// kDomainProfile | kPublicProfile reads 公用网络、域网络. A block rule name with a control byte is shown
// escaped as \x1B and gets no delete of its own: the program's rules are removed with name=all and
// the allow command follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallCauseText,
    ::testing::Values(
        CauseCase{"Off", Facts(kPublicProfile, false, false), false,
                  QStringLiteral("Windows防火墙（当前网络：公用网络）已关闭，不会拦截UDP端口60000的入站数据。")},
        CauseCase{"NoRuleOnAPublicNetwork", Facts(kPublicProfile, true, false), true,
                  QStringLiteral("Windows防火墙（当前网络：公用网络）已开启，没有放行UDP端口60000的入站规则。") +
                      kRun + kAdd},
        CauseCase{"AllowedOnAPrivateNetwork", Facts(kPrivateProfile, true, true), false,
                  QStringLiteral("Windows防火墙（当前网络：专用网络）已有允许规则放行UDP端口60000，"
                                 "也没有阻止本程序的规则；若装有其他安全软件，请检查它的防火墙设置。")},
        CauseCase{"AllowedOnADomainAndAPublicNetwork", Facts(kDomainProfile | kPublicProfile, true, true), false,
                  QStringLiteral("Windows防火墙（当前网络：公用网络、域网络）已有允许规则放行UDP端口60000，"
                                 "也没有阻止本程序的规则；若装有其他安全软件，请检查它的防火墙设置。")},
        CauseCase{"BlockRulesBesideAnAllowRule", Facts(kPublicProfile, true, true, {"clockcfg"}), true,
                  QStringLiteral("Windows防火墙（当前网络：公用网络）有阻止clockcfg.exe的入站规则“clockcfg”，"
                                 "阻止规则优先于任何允许规则。") +
                      kRun +
                      QStringLiteral("netsh advfirewall firewall delete rule name=\"clockcfg\" dir=in "
                                     "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"")},
        CauseCase{"TwoBlockRulesAndNoAllowRule",
                  Facts(kPublicProfile, true, false, {"clockcfg", "Vestrel\x1b[2J"}), true,
                  QStringLiteral("Windows防火墙（当前网络：公用网络）有阻止clockcfg.exe的入站规则"
                                 "“clockcfg”、“Vestrel\\x1B[2J”，阻止规则优先于任何允许规则。") +
                      kRun +
                      QStringLiteral("netsh advfirewall firewall delete rule name=\"clockcfg\" dir=in "
                                     "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"\n    "
                                     "netsh advfirewall firewall delete rule name=all dir=in "
                                     "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"\n    ") +
                      kAdd},
        // A name longer than the text shows: cut where it is named, whole
        // in the command.
        CauseCase{"ALongNameWholeInTheCommand", Facts(kPublicProfile, true, true, {kLongName}), true,
                  QStringLiteral("Windows防火墙（当前网络：公用网络）有阻止clockcfg.exe的入站规则“") +
                      kLongName.left(80) + QStringLiteral("…”，阻止规则优先于任何允许规则。") + kRun +
                      QStringLiteral("netsh advfirewall firewall delete rule name=\"") + kLongName +
                      QStringLiteral("\" dir=in program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"")},
        // A quote cannot stand in a quoted name: the program's rules go, and
        // the port's rule comes back though the rules allowed it.
        CauseCase{"ANameWithAQuote", Facts(kPublicProfile, true, true, {"say \"no\""}), true,
                  QStringLiteral("Windows防火墙（当前网络：公用网络）有阻止clockcfg.exe的入站规则“say \"no\"”，"
                                 "阻止规则优先于任何允许规则。") +
                      kRun +
                      QStringLiteral("netsh advfirewall firewall delete rule name=all dir=in "
                                     "program=\"C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe\"\n    ") +
                      kAdd},
        CauseCase{"BlockAllInTheActiveProfiles", BlockAll(kPublicProfile | kPrivateProfile), true,
                  QStringLiteral("Windows防火墙（当前网络：公用网络、专用网络）在公用网络、专用网络设置了“阻止所有传入连接”，"
                                 "任何允许规则都不起作用。可在“Windows安全中心 > 防火墙和网络保护”中关闭该选项，或") +
                      kRun +
                      QStringLiteral("netsh advfirewall set publicprofile firewallpolicy blockinbound,allowoutbound\n    "
                                     "netsh advfirewall set privateprofile firewallpolicy blockinbound,allowoutbound")},
        CauseCase{"GroupPolicy", GroupPolicy(), true,
                  QStringLiteral("Windows防火墙（当前网络：域网络）由组策略管理，本机添加的防火墙规则可能不起作用。"
                                 "请联系网络管理员在组策略中放行UDP端口60000的入站数据"
                                 "（程序C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe）。")}),
    [](const auto& info) { return std::string(info.param.label); });

// Every netsh command stands whole on a line of its own: nothing before it
// but the indentation, nothing after it.
TEST(FirewallCauseText, EachCommandAloneOnItsLine) {
  // Two no-rule cases: without block rules only the add command is expected, with two plain names
  // two deletes and the add.
  for (const FirewallFacts& facts :
       {Facts(kPublicProfile, true, false), Facts(kPublicProfile, true, false, {"a", "b"})}) {
    // Splitting on newlines lets each command be checked as a line of its own.
    const QStringList lines = FirewallCause(facts).text.split(u'\n');
    int commands = 0;
    for (const QString& line : lines) {
      if (!line.contains(QStringLiteral("netsh"))) continue;
      ++commands;
      // The four-space indent and the netsh prefix must open the line, so no part of the lead-in
      // sentence shares it.
      EXPECT_TRUE(line.startsWith(QStringLiteral("    netsh advfirewall firewall "))) << line.toStdString();
      // A delete ends with the quoted program path; any other command must end at the port.
      EXPECT_TRUE(line.endsWith(u'"') || line.endsWith(QStringLiteral("localport=60000"))) << line.toStdString();
    }
    // One add plus one delete per block rule: 1 command for the first facts, 3 for the second.
    EXPECT_EQ(commands, 1 + static_cast<int>(facts.block_rules.size()));
  }
}

// With no facts the firewall is always taken as a possible cause; the full text is pinned only on
// Windows, and elsewhere only the ufw command is required.
TEST(FirewallCauseText, WithoutFactsTheGeneralAdviceOfThisPlatform) {
  const FirewallFinding advice = FirewallCause(std::nullopt);
  EXPECT_TRUE(advice.cause);
#ifdef _WIN32
  EXPECT_EQ(advice.text, QStringLiteral("Windows防火墙拦截了UDP端口60000的入站数据。") + kRun + kAdd);
#else
  EXPECT_TRUE(advice.text.contains(QStringLiteral("sudo ufw allow 60000/udp"))) << advice.text.toStdString();
#endif
}

// Hands back whatever facts the test set and counts each call; asked is mutable because Inspect is
// const.
class FakeFirewall : public FirewallInspector {
 public:
  std::optional<FirewallFacts> Inspect() const override {
    ++asked;
    return facts;
  }
  std::optional<FirewallFacts> facts;
  mutable int asked = 0;
};

// A search that found modules and a configuration run must neither mention the firewall nor ask
// it; only a search with zero modules does.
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
  // The firewall's finding is expected as the second numbered cause.
  const QString cause = QStringLiteral("2. ") + FirewallCause(firewall.facts).text;
  const QString summary = OperationSummary(report, 0, &firewall);
  EXPECT_TRUE(summary.contains(cause)) << summary.toStdString();
  EXPECT_TRUE(DiagnosticsText(report, 0, {}, &firewall).contains(cause));
  // OperationSummary and DiagnosticsText each asked the firewall once, and no answer was reused
  // between them.
  EXPECT_EQ(firewall.asked, 2);

  firewall.facts.reset();  // the firewall could not be asked (Wine)
  // Once Inspect returns nothing, the summary must give the same general advice as when no
  // inspector is passed at all.
  const QString advice = QStringLiteral("2. ") + FirewallCause(std::nullopt).text;
  EXPECT_TRUE(OperationSummary(report, 0, &firewall).contains(advice));
  EXPECT_TRUE(OperationSummary(report, 0).contains(advice)) << "no firewall given";
}

// A firewall that lets the answers in is said after the one possible cause,
// not numbered among the causes.
TEST(FirewallCauseText, AnOpenFirewallIsNoCause) {
  ExchangeReport report;
  report.mode = OperationMode::Searching;
  FakeFirewall firewall;
  // Both facts give a finding with cause false in the parameterised cases: a firewall that is off,
  // and one with an allow rule.
  for (const FirewallFacts& open : {Facts(kPublicProfile, false, false), Facts(kPrivateProfile, true, true)}) {
    firewall.facts = open;
    const QStringList lines = OperationSummary(report, 0, &firewall).split(u'\n');
    // The exact line naming the one remaining cause: the module is off this network, unpowered or
    // unplugged.
    const qsizetype causes = lines.indexOf(
        QStringLiteral("未找到模块，可能的原因：模块不在本机所连的网段上，或未通电、网线未接好。"));
    ASSERT_GE(causes, 0) << lines.join(u'\n').toStdString();
    // The firewall's text stands on the very next line, unnumbered.
    EXPECT_EQ(lines.value(causes + 1), FirewallCause(open).text);
    // With one cause left, nothing in the summary is numbered.
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("2. ")));
  }
}

}  // namespace
}  // namespace clockcfg
