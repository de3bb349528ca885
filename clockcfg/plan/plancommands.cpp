#include "plancommands.h"

#include "planfiles.h"

namespace clockcfg {

PlanCommands::PlanCommands(const DeviceTable& table, OperatorDialogs& dialogs,
                           FileChooser& files, const AdapterSource* adapters)
    : table_(table), dialogs_(dialogs), files_(files), adapters_(adapters) {}

void PlanCommands::ExportList() {
  const QString path = files_.SaveListPath();
  if (path.isEmpty()) return;
  if (const QString error = WriteModuleList(table_, path); !error.isEmpty())
    dialogs_.ShowMessage(error);
}

std::optional<std::vector<PlanEntry>> PlanCommands::OpenPlan() {
  const QString path = files_.OpenPlanPath();
  if (path.isEmpty()) return std::nullopt;
  const PlanRead plan = ReadPlanFile(path);
  if (!plan.error.isEmpty()) {
    dialogs_.ShowMessage(plan.error);
    return std::nullopt;
  }
  return MatchPlan(plan.rows, table_,
                   adapters_ != nullptr ? adapters_->LocalAddresses() : QStringList());
}

}  // namespace clockcfg
