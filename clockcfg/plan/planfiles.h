// The module list and the plan as files on disk, for the window and the
// terminal alike. Messages are the operator's, in Chinese.
#pragma once

#include <QIODevice>
#include <QString>

#include "devicetable.h"
#include "moduleplan.h"

namespace clockcfg {

// Writes ModuleListCsv to `path` whole or not at all; `-` is standard output
// (desktop::DocumentFile). Returns the error message naming the path, empty
// on success.
QString WriteModuleList(const DeviceTable& table, const QString& path);

// A plan is a few kilobytes; anything near this is not one.
inline constexpr qint64 kMaxPlanBytes = 4 * 1024 * 1024;

// Reads and checks the plan in `path`: a file, or a device or pipe
// (/dev/stdin). At most kMaxPlanBytes + 1 bytes are read; more is refused.
PlanRead ReadPlanFile(const QString& path);
// The same from an open device; `name` is the file named in messages.
PlanRead ReadPlanFrom(QIODevice& device, const QString& name);

}  // namespace clockcfg
