#include "planfiles.h"

#include <QFile>
#include <QSaveFile>

#include "standardstreams.h"

namespace clockcfg {

QString WriteModuleList(const DeviceTable& table, const QString& path) {
  const QByteArray bytes = ModuleListCsv(table);
  if (path == QLatin1String("-")) {
    // To a file or pipe the same bytes as the file; to a console its text.
    return desktop::WriteDocument(desktop::StandardOutput(), bytes) ? QString()
                                                                    : QStringLiteral("无法写入标准输出");
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
  return {};
}

PlanRead ReadPlanFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {{}, QStringLiteral("无法打开计划表文件“%1”：%2").arg(path, file.errorString())};
  // A plan is a few kilobytes; anything near this is not one.
  constexpr qint64 kMaxPlanBytes = 4 * 1024 * 1024;
  if (file.size() > kMaxPlanBytes)
    return {{}, QStringLiteral("计划表文件“%1”过大（超过4MB），不是模块计划表").arg(path)};
  return ReadPlan(file.readAll());
}

}  // namespace clockcfg
