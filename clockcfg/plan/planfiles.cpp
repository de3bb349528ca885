#include "planfiles.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

#include "documentfile.h"

namespace clockcfg {

QString WriteModuleList(const DeviceTable& table, const QString& path) {
  return desktop::WriteDocumentFile(path, ModuleListCsv(table));
}

PlanRead ReadPlanFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {{}, QStringLiteral("无法打开计划表文件“%1”：%2。").arg(path, file.errorString())};
  return ReadPlanFrom(file, path);
}

PlanRead ReadPlanFrom(QIODevice& device, const QString& name) {
  // Bounded by what is read, never by a size the source reports: a device or
  // a pipe reports none. Read until the source has no more (a pipe may give
  // less than asked before its end) or one byte more than a plan may hold.
  constexpr qint64 kChunk = 64 * 1024;
  QByteArray bytes;
  while (bytes.size() <= kMaxPlanBytes) {
    const qsizetype at = bytes.size();
    bytes.resize(at + std::min(kChunk, kMaxPlanBytes + 1 - at));
    const qint64 got = device.read(bytes.data() + at, bytes.size() - at);
    if (got < 0)
      return {{}, QStringLiteral("无法读取计划表文件“%1”：%2。").arg(name, device.errorString())};
    bytes.resize(at + got);
    if (got == 0) break;
  }
  if (bytes.size() > kMaxPlanBytes)
    return {{}, QStringLiteral("计划表文件“%1”过大（超过4MB），不是模块计划表。").arg(name)};
  PlanRead read = ReadPlan(bytes);
  read.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  return read;
}

}  // namespace clockcfg
