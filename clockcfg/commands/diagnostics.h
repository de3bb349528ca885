// What the configurator tells the operator about its latest operation beyond
// the status line: the adapters it searched (name and address), the sends it
// made, the datagrams that came in, when a search found nothing, the two
// likely causes, and when two modules answered with one MAC, which MAC. The
// status line's tooltip carries the short form; the diagnostics view (F12)
// the long form with the latest trace lines.
//
// Pure functions and a bounded line store: no widgets.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>

#include "exchangeengine.h"

namespace clockcfg {

// Ends every explanation: where to see more.
inline constexpr char16_t kDiagnosticsKeyHint[] = u"按F12查看诊断信息。";

// One line per MAC under which a search heard two modules with different
// answers (ExchangeReport::shared_keys); empty when there was none.
QStringList SharedKeyLines(const ExchangeReport& report);

// Short explanation for the status line's tooltip; empty before the first
// operation.
QString OperationSummary(const ExchangeReport& report, int device_count);

// The diagnostics view's text: the summary, then `recent_trace`.
QString DiagnosticsText(const ExchangeReport& report, int device_count,
                        const QStringList& recent_trace);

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
