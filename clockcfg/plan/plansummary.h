// What a plan comes to, in one line: the counts of its rows by result and
// of its warnings. The plan dialog's summary, the window's status line after
// a run and the terminal's --apply all say it with these functions, so the
// window and the terminal never count differently.
#pragma once

#include <QString>

#include <map>
#include <vector>

#include "moduleplan.h"

namespace clockcfg {

struct PlanCounts {
  int rows = 0;
  int warnings = 0;  // over all rows
  std::map<PlanResult, int> results;
  int Of(PlanResult result) const;
};

PlanCounts CountPlan(const std::vector<PlanEntry>& entries);

// Before a run (and during it, the dialog adds what is done):
// "计划表共20行：待配置17个，无变化2个，未找到1个，警告3条。", with
// "MAC地址重复N个" after 未找到 where there are any.
QString PlanPreviewSummary(const PlanCounts& counts);

// After a run: "配置结束：成功N个，超时N个，未找到N个，无变化N个，已停止N个。",
// with "不一致N个" after 成功 and "MAC地址重复N个" after 未找到 where there
// are any.
QString PlanRunSummary(const PlanCounts& counts);

// The same for the window's status line, which holds about 25 characters:
// only the counts that are not zero ("配置结束：成功17个，未找到1个。").
QString PlanRunStatus(const PlanCounts& counts);

// After a run that left modules without the plan (超时, 已停止): what the
// same plan does when run again. Empty when nothing is left to do.
QString PlanRetryHint(const PlanCounts& counts);

}  // namespace clockcfg
