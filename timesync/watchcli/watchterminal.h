// `timesync --watch`: watches one or more SNTP servers from a terminal, without
// a window or a display, and never sets the clock.
//
// Under a header of the columns and the bar's legend, one line of 80 columns
// per answer: local time to the second, server, offset and delay in
// milliseconds with three decimals and a sign (offset positive when the
// server is ahead), stratum, leap indicator in words, and a small bar that
// shows the offset's size in powers of ten; a refused answer names only its
// reason, no answer says so (the reference, the date and the microseconds
// are in the CSV). The lines go through the console layer (a Windows
// console as UTF-16). At the end (after --count exchanges per server, or at Ctrl+C) a
// summary per server and, for two or more, each server's median offset
// against the first's. Exit status 0 when every server gave at least one
// usable answer, 1 otherwise or when the CSV file could not be written
// (desktop::kUnwritableFileStatus; the watch then ends at once), 2 for a bad
// command line.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>
#include <vector>

#include "serverwatch.h"

namespace timesync {

struct WatchOptions {
  std::vector<WatchServer> servers;
  int interval_s = 1;
  long count = 0;  // exchanges per server; 0: until Ctrl+C
  QString csv;     // file the answers are written to (desktop::DocumentFile); empty: none
};

// The options --watch, --interval, --count and --csv (--server and --port are
// the diagnosis's, shared).
QList<QCommandLineOption> WatchCommandOptions();
// Without --watch: nullopt. With it: the options read, or an error text for
// the operator (the command line is then refused with status 2).
struct ParsedWatch {
  std::optional<WatchOptions> options;
  QString error;
};
std::optional<ParsedWatch> ParseWatchOptions(const QCommandLineParser& parser);
// With --watch: watches and gives the exit status; nullopt otherwise.
std::optional<int> WatchFromCommandLine(const QCommandLineParser& parser);

// Runs the watch with `exchanges` on the running event loop's thread until it
// is finished or `interrupted` returns true (polled every 100 ms); writes the
// lines to `out`. Returns the exit status.
int RunWatch(const WatchOptions& options, QTextStream& out,
             const std::function<bool()>& interrupted);

// ---- Texts (pure) ----
// 17 characters: eight cells left of "|" for a negative offset, eight right
// of it for a positive one, a cell filled for every power of ten reached
// from 1 microsecond (so 5 s fills seven).
QString OffsetBar(std::int64_t offset_us);
// The column names over the lines, and the bar's legend.
QStringList WatchHeader();
QString BarLegend();
QString WatchLine(const WatchServer& server, const WatchAnswer& answer);
QStringList WatchSummary(const ServerWatch& watch);

}  // namespace timesync
