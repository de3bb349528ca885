#include "planfiles.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace clockcfg {

QString WriteModuleList(const DeviceTable& table, const QString& path) {
  const QByteArray bytes = ModuleListCsv(table);
  if (path == QLatin1String("-")) {
#ifdef Q_OS_WIN
    // The file's own CRLF line ends, not text mode's CRCRLF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const bool ok = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                                stdout) == static_cast<std::size_t>(bytes.size()) &&
                    std::fflush(stdout) == 0;
    return ok ? QString() : QStringLiteral("无法写入标准输出。");
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("无法写入文件“%1”：%2。").arg(path, file.errorString());
  return {};
}

PlanRead ReadPlanFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {{}, QStringLiteral("无法打开计划表文件“%1”：%2。").arg(path, file.errorString())};
  // A plan is a few kilobytes; anything near this is not one.
  constexpr qint64 kMaxPlanBytes = 4 * 1024 * 1024;
  if (file.size() > kMaxPlanBytes)
    return {{}, QStringLiteral("计划表文件“%1”过大（超过4MB），不是模块计划表。").arg(path)};
  return ReadPlan(file.readAll());
}

}  // namespace clockcfg
