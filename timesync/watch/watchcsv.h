// A watch's history as a CSV file a technician opens in a spreadsheet: one
// record per answer, the same fields as the window's table, times in this
// computer's local time to the microsecond, milliseconds with three decimals.
// RFC 4180 quoting, CRLF line ends, UTF-8 with a byte-order mark (as the
// configurator's module list). Pure functions.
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
// One record with its CRLF, fields quoted where they must be.
QString CsvRecordLine(const QStringList& fields);
inline const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

}  // namespace timesync
