/*
 * Turns the parsed command line into the window's start settings, or into a refusal text. A
 * terminal command (--diagnose or --watch) accepts none of the window-only options and yields
 * empty settings. Otherwise --server (given at most once) and --port pass through ParseServerList,
 * and --minutes and --threshold must be whole numbers within their bounds. The first problem found
 * is the one reported.
 */
#include "startoptions.h"

#include <limits>

#include "watchanswer.h"

namespace timesync {

namespace {

const QString kAutoSync = QStringLiteral("auto-sync");
const QString kMinutes = QStringLiteral("minutes");
const QString kThreshold = QStringLiteral("threshold");
const QString kServer = QStringLiteral("server");
const QString kPort = QStringLiteral("port");

// Empty settings together with the error text to show.
ParsedStart Refuse(const QString& error) { return {{}, error}; }

// A whole number from `lowest` to `highest`, as typed (no sign for a plus).
std::optional<int> Bounded(const QString& text, int lowest, int highest) {
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  // A leading "+" is refused even where toLongLong would accept it. The value is compared as a
  // long long, so a number beyond the bounds is refused before the cast, never wrapped. For
  // minutes, "0" is refused as below 1.
  if (!ok || text.startsWith(u'+') || value < lowest || value > highest) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

QList<QCommandLineOption> StartCommandOptions() {
  return {
      {kAutoSync, QStringLiteral("打开窗口后立即开始自动校时（如同点击“自动校时”），并立即校时一次；"
                                 "用于登录时由任务计划程序启动、无人值守的情形。可与 --server、--port、"
                                 "--minutes、--threshold 一起使用，它们填入窗口中的相应输入框。")},
      {kMinutes, QStringLiteral("打开窗口时填入自动校时间隔，分钟（1到%1）。").arg(kMaxStartMinutes),
       QStringLiteral("分钟")},
      {kThreshold, QStringLiteral("打开窗口时填入校时阈值，毫秒（0到2147483647）：误差达到它时设置本机时钟。"),
       QStringLiteral("毫秒")},
  };
}

ParsedStart ParseStartOptions(const QCommandLineParser& parser) {
  const bool terminal = parser.isSet(QStringLiteral("diagnose")) || parser.isSet(QStringLiteral("watch"));
  if (terminal) {
    for (const QString& name : {kAutoSync, kMinutes, kThreshold})
      if (parser.isSet(name))
        return Refuse(QStringLiteral("--%1 只用于打开窗口，不能与 --diagnose 或 --watch 一起使用").arg(name));
    // Empty settings, so auto_sync stays false and no field is filled.
    return {};
  }
  StartSettings s;
  s.auto_sync = parser.isSet(kAutoSync);
  const QStringList servers = parser.values(kServer);
  // Two --server values are refused, since the window has one server field.
  if (servers.size() > 1)
    return Refuse(QStringLiteral("窗口只用一台服务器，--server 给出了%1次").arg(servers.size()));
  // With --port alone only the port is taken and the host stays unset. front() is read only once
  // the error is empty.
  if (!servers.isEmpty() || parser.isSet(kPort)) {
    const ServerList parsed = ParseServerList(servers, parser.isSet(kPort) ? parser.value(kPort) : QString());
    if (!parsed.error.isEmpty()) return Refuse(parsed.error);
    if (!servers.isEmpty()) s.server = parsed.servers.front().host;
    s.port = parsed.servers.front().port;
  }
  if (parser.isSet(kMinutes)) {
    // For example, 35791 passes and 35792 leaves s.minutes empty, which refuses the command line.
    s.minutes = Bounded(parser.value(kMinutes), 1, kMaxStartMinutes);
    if (!s.minutes)
      return Refuse(QStringLiteral("自动校时间隔“%1”无效，应为1到%2分钟")
                        .arg(EscapedText(parser.value(kMinutes)))
                        .arg(kMaxStartMinutes));
  }
  if (parser.isSet(kThreshold)) {
    // A threshold of 0 is accepted.
    s.threshold_ms = Bounded(parser.value(kThreshold), 0, std::numeric_limits<int>::max());
    if (!s.threshold_ms)
      return Refuse(QStringLiteral("校时阈值“%1”无效，应为0到2147483647毫秒")
                        .arg(EscapedText(parser.value(kThreshold))));
  }
  return {s, {}};
}

}  // namespace timesync
