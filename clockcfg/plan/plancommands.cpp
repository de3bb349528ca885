#include "plancommands.h"

#include <QDir>

#include "planfiles.h"

namespace clockcfg {

PlanCommands::PlanCommands(const DeviceTable& table, OperatorDialogs& dialogs,
                           FileChooser& files, const AdapterSource* adapters)
    : table_(table), dialogs_(dialogs), files_(files), adapters_(adapters) {}

QString ModuleListWrittenText(int modules, const QString& path) {
  const QString where = path == QStringLiteral("-") ? QStringLiteral("写到标准输出")
                                                     : QStringLiteral("写入") + QDir::toNativeSeparators(path);
  return QStringLiteral("已导出模块列表：%1个模块，%2。").arg(modules).arg(where);
}

QString PlanCommands::ExportList() {
  const QString path = files_.SaveListPath();
  if (path.isEmpty()) return {};
  if (const QString error = WriteModuleList(table_, path); !error.isEmpty()) {
    dialogs_.ShowMessage(error);
    return {};
  }
  return ModuleListWrittenText(table_.DeviceCount(), path);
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
