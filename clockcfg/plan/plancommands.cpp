/*
 * Implements the module list's plan commands on top of PlanCommands' table, dialogs and file
 * chooser. Each command first asks FileChooser for a path and returns nothing when it is empty. A
 * failure shows its message through OperatorDialogs and also returns nothing. Success returns the
 * status line's text, or for OpenPlan the matched entries, after recording the file's path and
 * hash.
 */
#include "plancommands.h"

#include <QDir>
#include <QFileInfo>

#include "documentfile.h"
#include "planfiles.h"
#include "planseries.h"

namespace clockcfg {

PlanCommands::PlanCommands(const DeviceTable& table, OperatorDialogs& dialogs,
                           FileChooser& files, const AdapterSource* adapters)
    : table_(table), dialogs_(dialogs), files_(files), adapters_(adapters) {}

namespace {

// "<file name>（<folder>）": the file's name first, the window's status line
// may cut the folder.
QString FileAndFolder(const QString& path) {
  const QFileInfo file(path);
  return QStringLiteral("%1（%2）").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

}  // namespace

QString ModuleListWrittenText(int modules, const QString& path) {
  // "-" is standard output, so there is no file name or folder to show.
  if (path == QStringLiteral("-")) return QStringLiteral("已导出%1个模块到标准输出。").arg(modules);
  return QStringLiteral("已导出%1个模块到%2。").arg(modules).arg(FileAndFolder(path));
}

QString SeriesPlanWrittenText(int modules, const QString& path) {
  if (path == QStringLiteral("-")) return QStringLiteral("已把%1个模块的计划表写到标准输出。").arg(modules);
  return QStringLiteral("已把%1个模块的计划表写入%2。").arg(modules).arg(FileAndFolder(path));
}

QString PlanCommands::ExportList() {
  const QString path = files_.SaveListPath();
  if (path.isEmpty()) return {};
  // A sheet writer sees the path first; when it gives nullopt, or none is set, the list is written
  // as CSV.
  std::optional<QString> sheet = sheet_writer_ ? sheet_writer_(path) : std::nullopt;
  if (const QString error = sheet ? *sheet : WriteModuleList(table_, path); !error.isEmpty()) {
    dialogs_.ShowMessage(error);
    return {};
  }
  // The count is every listed module, since the list is written whole.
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
  // Recorded only for a plan read without faults, so a refused file leaves the previous one in
  // LastPlan.
  last_plan_ = {path, plan.sha256};
  // Without an adapter source, matching gets no local addresses to warn about.
  return MatchPlan(plan.rows, table_,
                   adapters_ != nullptr ? adapters_->LocalAddresses() : QStringList());
}

}  // namespace clockcfg

namespace clockcfg {

QString PlanCommands::SavePlan(const std::vector<PlanEntry>& entries) {
  const QString path = files_.SavePlanPath();
  if (path.isEmpty()) return {};
  if (const QString error = desktop::WriteDocumentFile(path, SeriesPlanCsv(table_, entries)); !error.isEmpty()) {
    dialogs_.ShowMessage(error);
    return {};
  }
  return SeriesPlanWrittenText(static_cast<int>(entries.size()), path);
}

}  // namespace clockcfg
