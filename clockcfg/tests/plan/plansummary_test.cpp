// The one line a plan comes to, as the dialog, the window's status line and
// the terminal say it: counts by result and the warnings.
#include <gtest/gtest.h>

#include <vector>

#include "plansummary.h"

namespace clockcfg {
namespace {

std::vector<PlanEntry> Entries(std::initializer_list<std::pair<PlanResult, int>> results) {
  // Each pair is a result and a count of warnings. The placeholder warnings are numbered from 0,
  // and only their count matters to the summaries.
  std::vector<PlanEntry> entries;
  for (const auto& [result, warnings] : results) {
    PlanEntry e;
    e.result = result;
    for (int w = 0; w < warnings; ++w) e.warnings << QStringLiteral("警告%1。").arg(w);
    entries.push_back(e);
  }
  return entries;
}

struct SummaryCase {
  const char* name;
  std::vector<PlanEntry> entries;
  // The expected texts are UTF-16 literals, turned into QString with fromUtf16 when compared.
  const char16_t* preview;
  const char16_t* summary;
  const char16_t* status;
  const char16_t* retry;
};

TEST(PlanSummary, CountsByResultAndWarnings) {
  using R = PlanResult;
  // The status line leaves out zero counts, so an empty plan says only that the run ended. The
  // retry hint is empty unless some module is still unfinished: in the second case, the time-out
  // and the stop make 2.
  const SummaryCase cases[] = {
      {"before a run, warnings counted over rows",
       Entries({{R::kPending, 2}, {R::kPending, 0}, {R::kUnchanged, 0}, {R::kNotFound, 1}}),
       u"计划表共4行：待配置2个，无变化1个，未找到1个，警告3条。",
       u"配置结束：成功0个，超时0个，未找到1个，无变化1个，已停止0个。",
       u"配置结束：未找到1个，无变化1个。", u""},
      {"after a run with a time-out and a stop",
       Entries({{R::kConfirmed, 0}, {R::kTimedOut, 1}, {R::kStopped, 0}, {R::kConfirmed, 0}}),
       u"计划表共4行：待配置0个，无变化0个，未找到0个，警告1条。",
       u"配置结束：成功2个，超时1个，未找到0个，无变化0个，已停止1个。",
       u"配置结束：成功2个，超时1个，已停止1个。",
       u"再次按同一计划表配置时，只会配置尚未完成的2个模块：已按计划配置的模块显示为无变化，不再发送。"},
      {"nothing", {}, u"计划表共0行：待配置0个，无变化0个，未找到0个，警告0条。",
       u"配置结束：成功0个，超时0个，未找到0个，无变化0个，已停止0个。", u"配置结束。", u""},
  };
  for (const SummaryCase& c : cases) {
    // Names the failing case in the output, since all cases run inside this one test.
    SCOPED_TRACE(c.name);
    const PlanCounts counts = CountPlan(c.entries);
    EXPECT_EQ(PlanPreviewSummary(counts), QString::fromUtf16(c.preview));
    EXPECT_EQ(PlanRunSummary(counts), QString::fromUtf16(c.summary));
    EXPECT_EQ(PlanRunStatus(counts), QString::fromUtf16(c.status));
    EXPECT_EQ(PlanRetryHint(counts), QString::fromUtf16(c.retry));
  }
}

}  // namespace
}  // namespace clockcfg
