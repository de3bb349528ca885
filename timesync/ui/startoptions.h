// What the window starts with, from the command line: the server, its port,
// the auto-sync interval and the threshold in the window's fields, and
// whether automatic sync starts at once. For a start that nobody attends
// (Task Scheduler at logon): `timesync --server 10.0.0.5 --minutes 10
// --auto-sync`. Read before any window exists; the window only takes the
// values.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <optional>

namespace timesync {

struct StartSettings {
  std::optional<QString> server;        // Edit1: an IPv4 address or a name
  std::optional<int> port;              // Edit2: 1 to 65535
  std::optional<int> minutes;           // Edit3: the auto-sync interval
  std::optional<int> threshold_ms;      // Edit4
  bool auto_sync = false;               // start automatic sync once shown
};

// Bounds of the options: an interval the auto-sync timer can hold (its
// milliseconds fit in 32 bits), a threshold that is not negative.
inline constexpr int kMaxStartMinutes = 35'791;

struct ParsedStart {
  StartSettings settings;
  QString error;  // not empty: refuse the command line with this text
};

// --auto-sync, --minutes and --threshold (--server and --port come with
// --diagnose's options and serve the window too).
QList<QCommandLineOption> StartCommandOptions();

// The window's settings from `parser`, which knows StartCommandOptions and
// the diagnosis' options. A terminal command (--diagnose, --watch) with a
// window's option is refused; without one, the settings are empty and the
// terminal command reads --server and --port itself.
ParsedStart ParseStartOptions(const QCommandLineParser& parser);

}  // namespace timesync
