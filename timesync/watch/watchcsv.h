// A watch's history as a CSV file a technician opens in a spreadsheet: one
// record per answer, the same fields as the window's table, times in this
// computer's local time to the microsecond, milliseconds with three decimals.
// Written with the text library's CSV (csvtable.h), as the configurator's
// module list. Pure functions.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "watchanswer.h"

namespace timesync {

// "2026-12-16 19:30:01.123456", local time.
QString LocalTimeText(std::int64_t at_us);

QStringList WatchCsvHeader();
QStringList WatchCsvFields(const WatchServer& server, const WatchAnswer& answer);

}  // namespace timesync
