// The platform's part of `timesync --diagnose`: by which way this PC can set
// its clock and who else keeps it (clockway_linux.cpp, clockway_windows.cpp).
#pragma once

#include <QString>
#include <QTextStream>

#include "diagnose.h"

namespace timesync {

// Writes its lines to `out`; returns why no sync could set the clock, empty
// when one could.
QString ReportClockWay(const DiagnoseOptions& options, QTextStream& out);

}  // namespace timesync
