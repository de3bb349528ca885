#include "plansummary.h"

#include <QStringList>

namespace clockcfg {
namespace {

// The results a finished run counts, in the order it names them. A result
// that is not always possible is named only when some row has it.
struct Counted {
  PlanResult result;
  bool always;
};
constexpr Counted kRunCounts[] = {
    {PlanResult::kConfirmed, true}, {PlanResult::kMismatch, false},
    {PlanResult::kTimedOut, true},  {PlanResult::kNotFound, true},
    {PlanResult::kDuplicateMac, false}, {PlanResult::kUnchanged, true},
    {PlanResult::kStopped, true},
};

// Rows the run reached or meant to reach that do not hold the plan now: the
// same plan sends to them again, and to no other module.
constexpr PlanResult kLeftUndone[] = {PlanResult::kMismatch, PlanResult::kTimedOut,
                                     PlanResult::kStopped};

// "配置结束：" and the counts: every one that is always named, or only
// those that are not zero.
QString RunCounts(const PlanCounts& counts, bool every) {
  QStringList parts;
  for (const Counted& c : kRunCounts)
    if (counts.Of(c.result) > 0 || (every && c.always))
      parts << PlanResultText(c.result) + QString::number(counts.Of(c.result)) + u'个';
  return parts.isEmpty() ? QStringLiteral("配置结束。")
                         : QStringLiteral("配置结束：") + parts.join(u'，') + u'。';
}

}  // namespace

int PlanCounts::Of(PlanResult result) const {
  const auto found = results.find(result);
  return found == results.end() ? 0 : found->second;
}

PlanCounts CountPlan(const std::vector<PlanEntry>& entries) {
  PlanCounts counts;
  counts.rows = static_cast<int>(entries.size());
  for (const PlanEntry& e : entries) {
    ++counts.results[e.result];
    counts.warnings += static_cast<int>(e.warnings.size());
  }
  return counts;
}

QString PlanPreviewSummary(const PlanCounts& counts) {
  const int shared = counts.Of(PlanResult::kDuplicateMac);
  return QStringLiteral("计划表共%1行：待配置%2个，无变化%3个，未找到%4个%5，警告%6条。")
      .arg(counts.rows)
      .arg(counts.Of(PlanResult::kPending))
      .arg(counts.Of(PlanResult::kUnchanged))
      .arg(counts.Of(PlanResult::kNotFound))
      .arg(shared > 0 ? QStringLiteral("，MAC地址重复%1个").arg(shared) : QString())
      .arg(counts.warnings);
}

QString PlanRunSummary(const PlanCounts& counts) { return RunCounts(counts, true); }

QString PlanRunStatus(const PlanCounts& counts) { return RunCounts(counts, false); }

QString PlanRetryHint(const PlanCounts& counts) {
  int undone = 0;
  for (PlanResult r : kLeftUndone) undone += counts.Of(r);
  if (undone == 0) return {};
  return QStringLiteral("再次按同一计划表配置时，只会配置尚未完成的%1个模块："
                        "已按计划配置的模块显示为无变化，不再发送。")
      .arg(undone);
}

}  // namespace clockcfg
