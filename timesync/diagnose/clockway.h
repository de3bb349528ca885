// The platform's part of `timesync --diagnose`: by which way this PC can set
// its clock and who else keeps it (clockway_linux.cpp, clockway_windows.cpp).
#pragma once

#include <QString>
#include <QTextStream>

#include "diagnose.h"

namespace timesync {

struct ClockWayFound {
  ClockWay way = ClockWay::kNoWay;
  QString blocked;  // why no sync could set the clock; empty when one could
  TimeServiceFacts time_service;  // Windows: W32Time, which may keep the clock too
};

// Writes its lines to `out`.
ClockWayFound ReportClockWay(const DiagnoseOptions& options, QTextStream& out);

}  // namespace timesync
