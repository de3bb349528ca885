#include "plancommands.h"

#include <QDir>
#include <QFileInfo>

#include "planfiles.h"

namespace clockcfg {

PlanCommands::PlanCommands(const DeviceTable& table, OperatorDialogs& dialogs,
                           FileChooser& files, const AdapterSource* adapters)
    : table_(table), dialogs_(dialogs), files_(files), adapters_(adapters) {}

QString ModuleListWrittenText(int modules, const QString& path) {
  if (path == QStringLiteral("-")) return QStringLiteral("已导出%1个模块到标准输出。").arg(modules);
  // The file's name first: the window's status line may cut the folder.
  const QFileInfo file(path);
  return QStringLiteral("已导出%1个模块到%2（%3）。")
      .arg(modules)
      .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

QString PlanCommands::ExportList() {
  const QString path = files_.SaveListPath();
  if (path.isEmpty()) return {};
  std::optional<QString> sheet = sheet_writer_ ? sheet_writer_(path) : std::nullopt;
  if (const QString error = sheet ? *sheet : WriteModuleList(table_, path); !error.isEmpty()) {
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
  last_plan_ = {path, plan.sha256};
  return MatchPlan(plan.rows, table_,
                   adapters_ != nullptr ? adapters_->LocalAddresses() : QStringList());
}

}  // namespace clockcfg
