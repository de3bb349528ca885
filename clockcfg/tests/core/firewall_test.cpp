// The judgement over Windows Firewall's profiles and rules, from snapshots
// such as the firewall's COM interfaces give; and the real firewall where
// the tests run (under Wine its COM classes are missing or refuse, so it has
// nothing to say).
#include <gtest/gtest.h>

#include <QStringList>

#include <string>

#include "firewall.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace clockcfg {
namespace {

const QString kProgram = QStringLiteral("C:\\Users\\tech\\Downloads\\VestrelNTP\\clockcfg.exe");

FirewallRule Rule(const char* name, bool allow, int protocol, const char* ports, const QString& app,
                  int profiles = kAllProfiles) {
  FirewallRule r;
  r.name = QString::fromUtf8(name);
  r.allow = allow;
  r.protocol = protocol;
  r.local_ports = QString::fromLatin1(ports);
  r.application = app;
  r.profiles = profiles;
  return r;
}

// The rules the firewall's prompt leaves when a standard user cancels it:
// a block rule per protocol, named after the program.
const FirewallRule kPromptBlockUdp = Rule("clockcfg", false, kProtocolUdp, "*", kProgram, kPublicProfile);
const FirewallRule kPromptBlockTcp = Rule("clockcfg", false, 6, "*", kProgram, kPublicProfile);
const FirewallRule kInstallerAllow = Rule("VestrelNTP clockcfg UDP 60000", true, kProtocolUdp, "60000", {});

// The installer's rules: one per program in the install folder, the window
// and its console twin, under one name.
const QString kInstalled = QStringLiteral("C:\\Program Files\\VestrelNTP\\clockcfg.exe");
const QString kInstalledTwin = QStringLiteral("C:\\Program Files\\VestrelNTP\\clockcfg.com");
const FirewallRule kInstallerRuleWindow =
    Rule("VestrelNTP clockcfg UDP 60000", true, kProtocolUdp, "60000", kInstalled);
const FirewallRule kInstallerRuleTwin =
    Rule("VestrelNTP clockcfg UDP 60000", true, kProtocolUdp, "60000", kInstalledTwin);

struct JudgeCase {
  const char* label;
  int active;
  int enabled;
  std::vector<FirewallRule> rules;
  bool expect_enabled;
  bool expect_allowed;
  QStringList expect_blocks;
  QString program = kProgram;
  int block_all = 0;          // profiles set to block every inbound connection
  bool group_policy = false;  // Group Policy overrides the local rules
  int expect_block_all = 0;
};

class Judge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judge, FindsWhatHoldsTheAnswersBack) {
  const JudgeCase& c = GetParam();
  FirewallSnapshot s;
  s.active_profiles = c.active;
  s.enabled_profiles = c.enabled;
  s.rules = c.rules;
  s.program = c.program;
  s.block_all_profiles = c.block_all;
  s.group_policy = c.group_policy;
  const FirewallFacts f = JudgeFirewall(s);
  EXPECT_EQ(f.active_profiles, c.active);
  EXPECT_EQ(f.enabled, c.expect_enabled);
  EXPECT_EQ(f.allowed, c.expect_allowed);
  EXPECT_EQ(f.block_rules, c.expect_blocks);
  EXPECT_EQ(f.block_all_profiles, c.expect_block_all);
  EXPECT_EQ(f.group_policy, c.group_policy && c.expect_enabled);
  EXPECT_EQ(f.program, c.program);
  EXPECT_EQ(f.port, 60000);
}

FirewallRule Disabled(FirewallRule r) {
  r.enabled = false;
  return r;
}
FirewallRule Outbound(FirewallRule r) {
  r.inbound = false;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Judge,
    ::testing::Values(
        JudgeCase{"OffForTheActiveProfile", kPublicProfile, kPrivateProfile | kDomainProfile,
                  {kPromptBlockUdp}, false, false, {}},
        JudgeCase{"PublicWithoutAnyRule", kPublicProfile, kAllProfiles, {}, true, false, {}},
        JudgeCase{"TheInstallersPortRule", kPublicProfile, kAllProfiles, {kInstallerAllow}, true, true, {}},
        JudgeCase{"AProgramRuleWithAnyPortAndProtocol", kPublicProfile, kAllProfiles,
                  {Rule("clockcfg", true, kProtocolAny, "", kProgram.toLower())}, true, true, {}},
        JudgeCase{"ARangeAndAListHoldingThePort", kPublicProfile, kAllProfiles,
                  {Rule("range", true, kProtocolUdp, "123, 59000-61000", {})}, true, true, {}},
        JudgeCase{"APrivateOnlyAllowLeavesPublicClosed", kPublicProfile, kAllProfiles,
                  {Rule("private", true, kProtocolUdp, "60000", {}, kPrivateProfile)}, true, false, {}},
        JudgeCase{"TwoNetworksNeedTheRuleInBoth", kPublicProfile | kPrivateProfile, kAllProfiles,
                  {Rule("private", true, kProtocolUdp, "60000", {}, kPrivateProfile)}, true, false, {}},
        JudgeCase{"ANetworkWithTheFirewallOffNeedsNoRule", kPublicProfile | kPrivateProfile, kPublicProfile,
                  {Rule("public", true, kProtocolUdp, "60000", {}, kPublicProfile)}, true, true, {}},
        JudgeCase{"RulesThatDoNotCoverUs", kPublicProfile, kAllProfiles,
                  {Rule("tcp", true, 6, "60000", {}), Rule("other port", true, kProtocolUdp, "50000", {}),
                   Rule("other program", true, kProtocolUdp, "*", "C:\\Tools\\other.exe"),
                   Rule("keyword", true, kProtocolUdp, "RPC", {}), Disabled(kInstallerAllow),
                   Outbound(kInstallerAllow)},
                  true, false, {}},
        JudgeCase{"ThePromptsBlockRulesWinOverTheInstallersRule", kPublicProfile, kAllProfiles,
                  {kInstallerAllow, kPromptBlockUdp, kPromptBlockTcp}, true, true, {"clockcfg"}},
        JudgeCase{"BlockRulesOfAnotherProfileOrDisabledDoNotCount", kPrivateProfile, kAllProfiles,
                  {kPromptBlockUdp, Disabled(Rule("old", false, kProtocolAny, "", kProgram))}, true, false, {}},
        JudgeCase{"ABlockRuleOfAnotherCopyDoesNotCount", kPublicProfile, kAllProfiles,
                  {Rule("clockcfg", false, kProtocolUdp, "*", "D:\\old\\clockcfg.exe", kPublicProfile)}, true,
                  false, {}},
        JudgeCase{"SeveralBlockRulesAreNamedOnce", kPublicProfile, kAllProfiles,
                  {kPromptBlockUdp, Rule("VestrelNTP母钟设置", false, kProtocolAny, "", kProgram), kPromptBlockUdp},
                  true, false, {"clockcfg", "VestrelNTP母钟设置"}},
        // The installer's two rules let in the window and the console twin
        // alike; either rule alone only its own program.
        JudgeCase{"TheInstallersRulesAllowTheWindow", kPublicProfile, kAllProfiles,
                  {kInstallerRuleWindow, kInstallerRuleTwin}, true, true, {}, kInstalled},
        JudgeCase{"TheInstallersRulesAllowTheConsoleTwin", kPublicProfile, kAllProfiles,
                  {kInstallerRuleWindow, kInstallerRuleTwin}, true, true, {}, kInstalledTwin},
        JudgeCase{"TheWindowsRuleAloneLeavesTheTwinOut", kPublicProfile, kAllProfiles,
                  {kInstallerRuleWindow}, true, false, {}, kInstalledTwin},
        // "Block all incoming connections" in the active profile: no allow
        // rule counts; in another profile it does not matter.
        JudgeCase{"BlockAllInTheActiveProfile", kPublicProfile, kAllProfiles,
                  {kInstallerRuleWindow, kInstallerRuleTwin}, true, false, {}, kInstalled, kPublicProfile, false,
                  kPublicProfile},
        JudgeCase{"BlockAllInAnotherProfile", kPrivateProfile, kAllProfiles, {kInstallerAllow}, true, true, {},
                  kProgram, kPublicProfile, false, 0},
        JudgeCase{"BlockAllWhereTheFirewallIsOff", kPublicProfile, kPrivateProfile, {}, false, false, {},
                  kProgram, kPublicProfile, false, 0},
        // Group Policy overrides the local rules: an allow rule read here
        // proves nothing.
        JudgeCase{"GroupPolicyOverride", kDomainProfile, kAllProfiles, {kInstallerAllow}, true, false, {},
                  kProgram, 0, true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

struct PortListCase {
  const char* ports;
  bool includes;
};

TEST(PortList, NumbersRangesListsAndKeywords) {
  const PortListCase cases[] = {
      {"", true},          {"*", true},           {"60000", true},        {" 60000 ", true},
      {"6000", false},     {"600000", false},     {"59999", false},       {"59999-60000", true},
      {"60000-60001", true}, {"60001-65535", false}, {"123,60000", true},  {"123, 50000", false},
      {"RPC", false},      {"RPC-EPMap", false},  {"60000-", false},      {"-60000", false},
  };
  for (const PortListCase& c : cases)
    EXPECT_EQ(PortListIncludes(QString::fromLatin1(c.ports), 60000), c.includes) << '"' << c.ports << '"';
}

#ifdef _WIN32
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine has no working Windows Firewall: the explanation must fall back to
// its general advice there. A real Windows answers with its profiles.
TEST(SystemFirewall, AnswersOnWindowsAndStaysSilentUnderWine) {
  const std::optional<FirewallFacts> facts = SystemFirewall().Inspect();
  if (UnderWine()) {
    EXPECT_FALSE(facts.has_value());
  } else {
    ASSERT_TRUE(facts.has_value());
    EXPECT_NE(facts->active_profiles & kAllProfiles, 0);
  }
}
#else
TEST(SystemFirewall, HasNothingToSayOutsideWindows) { EXPECT_FALSE(SystemFirewall().Inspect().has_value()); }
#endif

}  // namespace
}  // namespace clockcfg
