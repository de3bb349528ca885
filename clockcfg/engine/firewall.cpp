/*
 * Decides from a FirewallSnapshot whether inbound UDP on the snapshot's port can reach this
 * program. JudgeFirewall keeps only the rules Covers accepts, ORs together the profiles of the
 * allowing ones, and lists the distinct names of program-specific block rules in guarded profiles.
 */
#include "firewall.h"

#include <QDir>

namespace clockcfg {
namespace {

// An empty path never matches, and separators and letter case are ignored, so C:/App/x.exe equals
// c:\app\X.EXE.
bool SameProgram(const QString& a, const QString& b) {
  return !a.isEmpty() &&
         QDir::toNativeSeparators(a).compare(QDir::toNativeSeparators(b), Qt::CaseInsensitive) == 0;
}

// The rule is about inbound UDP on `port` of this program (or of any).
bool Covers(const FirewallRule& rule, const FirewallSnapshot& s) {
  return rule.inbound && rule.enabled &&
         (rule.protocol == kProtocolUdp || rule.protocol == kProtocolAny) &&
         PortListIncludes(rule.local_ports, s.port) &&
         (rule.application.isEmpty() || SameProgram(rule.application, s.program));
}

}  // namespace

bool PortListIncludes(const QString& ports, quint16 port) {
  const QString all = ports.trimmed();
  if (all.isEmpty() || all == u'*') return true;
  for (const QString& part : all.split(u',')) {
    const QString item = part.trimmed();
    bool ok_low = false, ok_high = false;
    const qsizetype dash = item.indexOf(u'-');
    // A part that is not a number, such as RPC, or a range with a bad upper end matches nothing;
    // 59000-61000 gives low 59000, high 61000 and so includes 60000.
    const uint low = (dash < 0 ? item : item.left(dash)).trimmed().toUInt(&ok_low);
    const uint high = dash < 0 ? low : item.mid(dash + 1).trimmed().toUInt(&ok_high);
    if (ok_low && (dash < 0 || ok_high) && low <= port && port <= high) return true;
  }
  return false;
}

FirewallFacts JudgeFirewall(const FirewallSnapshot& s) {
  FirewallFacts facts;
  facts.active_profiles = s.active_profiles;
  facts.program = s.program;
  facts.port = s.port;
  // These are the active profiles where the firewall is on: active Public (4) with all enabled (7)
  // gives 4.
  const int guarded = s.active_profiles & s.enabled_profiles;
  facts.enabled = guarded != 0;
  int allowed_in = 0;
  for (const FirewallRule& rule : s.rules) {
    if (!Covers(rule, s)) continue;
    if (rule.allow) {
      allowed_in |= rule.profiles;
    } else if (!rule.application.isEmpty() && (rule.profiles & guarded) != 0 &&
               !facts.block_rules.contains(rule.name)) {
      facts.block_rules << rule.name;
    }
  }
  facts.block_all_profiles = guarded & s.block_all_profiles;
  facts.group_policy = facts.enabled && s.group_policy;
  // Every guarded bit needs an allow rule: guarded 4 with allow rules only for Private (2) leaves
  // 4 & ~2 = 4, so not allowed.
  facts.allowed = facts.enabled && (guarded & ~allowed_in) == 0 && facts.block_all_profiles == 0 &&
                  !facts.group_policy;
  return facts;
}

#ifndef _WIN32
std::optional<FirewallFacts> SystemFirewall::Inspect() const { return std::nullopt; }
#endif

}  // namespace clockcfg
