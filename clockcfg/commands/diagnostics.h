// What the configurator tells the operator about its latest operation beyond
// the status line: the adapters it searched (name and address), the sends it
// made, the datagrams that came in, when a search found nothing, the two
// likely causes, and when two modules answered with one MAC, which MAC. The
// status line's tooltip carries the short form; the diagnostics view (F12)
// the long form with the latest trace lines.
//
// The second cause, the firewall, is checked where the firewall can be
// asked (FirewallInspector, Windows): the text then says what it found and
// the commands that mend it, each alone on its line so that it can be
// copied whole. A firewall found open is said after the causes, not among
// them. Elsewhere, or when the firewall cannot be asked, the general advice
// is the second cause.
//
// Pure functions and a bounded line store: no widgets.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>

#include "exchangeengine.h"
#include "firewall.h"

namespace clockcfg {

// Ends every explanation: where to see more.
inline constexpr char16_t kDiagnosticsKeyHint[] = u"按F12查看诊断信息。";
// Follows "使用说明" where the window's F1 opens the guide; a terminal,
// which has no F1, drops it.
inline constexpr char16_t kGuideKeyHint[] = u"（按F1打开）";

// One line per MAC under which a search heard two modules with different
// answers (ExchangeReport::shared_keys); empty when there was none.
QStringList SharedKeyLines(const ExchangeReport& report);

// The rule the installer adds, and the command that adds it by hand.
inline constexpr char16_t kAllowRuleCommand[] =
    u"netsh advfirewall firewall add rule name=\"VestrelNTP clockcfg UDP 60000\" "
    u"dir=in action=allow protocol=UDP localport=60000";

// Short explanation for the status line's tooltip; empty before the first
// operation. `firewall` is asked only when a search found nothing.
QString OperationSummary(const ExchangeReport& report, int device_count,
                         const FirewallInspector* firewall = nullptr);

// The diagnostics view's text: the summary, then `recent_trace`.
QString DiagnosticsText(const ExchangeReport& report, int device_count,
                        const QStringList& recent_trace,
                        const FirewallInspector* firewall = nullptr);

// The firewall's part in an empty search: what the firewall showed and
// what to do, or without `facts` the general advice of this platform.
// `text` has no number; `cause` is false when the firewall lets the answers
// in (it is then no possible cause).
struct FirewallFinding {
  bool cause = true;
  QString text;
};
FirewallFinding FirewallCause(const std::optional<FirewallFacts>& facts);

// The latest trace lines, at most `capacity`, oldest first. A flood of
// datagrams writes thousands of lines a second; only the tail is kept.
class RecentLines {
 public:
  explicit RecentLines(std::size_t capacity) : capacity_(capacity) {}
  void Add(const QString& line);
  QStringList Lines() const;

 private:
  std::size_t capacity_;
  std::deque<QString> lines_;
};

}  // namespace clockcfg
