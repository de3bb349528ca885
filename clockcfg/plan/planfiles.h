// The module list and the plan as files on disk, for the window and the
// terminal alike. Messages are the operator's, in Chinese.
#pragma once

#include <QString>

#include "devicetable.h"
#include "moduleplan.h"

namespace clockcfg {

// Writes ModuleListCsv to `path` whole or not at all; `-` is standard output.
// Returns the error message, empty on success.
QString WriteModuleList(const DeviceTable& table, const QString& path);

// Reads and checks the plan in `path`.
PlanRead ReadPlanFile(const QString& path);

}  // namespace clockcfg
