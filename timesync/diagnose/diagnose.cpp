/*
 * Builds the `--diagnose` report. First ReportClockWay writes the platform's lines and gives the
 * way and any block. Then one SNTP query goes through TSntpClient, and after it come the verdict
 * and the advice for that way. The W32Time helpers turn TimeServiceFacts into text and decide
 * whether that service would undo a clock set here. DiagnoseFromCommandLine checks the options,
 * returns 2 when it refuses them, and otherwise runs the report, whose status is 0 or 1.
 */
#include "diagnose.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <exception>

#include "clockway.h"
#include "messagehandler.h"
#include "terminaltext.h"
#include "sntpclient.h"
#include "standardstreams.h"
#include "watchanswer.h"

namespace timesync {
namespace {

// The client's figures are fractions of a day; they are scaled by kMillisecondsPerDay and printed
// with three decimals, so a scaled 12.3456 prints as 12.346.
QString Ms(double days) { return QString::number(days * kMillisecondsPerDay, 'f', 3); }

}  // namespace

QString ShellQuoted(const QString& path) {
  // An empty path never counts as plain, so it comes back as '' rather than as nothing.
  const bool plain = !path.isEmpty() && std::all_of(path.begin(), path.end(), [](QChar c) {
    return c.isLetterOrNumber() || QStringView(u"/._-+,:@%=").contains(c);
  });
  if (plain) return path;
  QString quoted = path;
  // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

QString TimeServiceText(const TimeServiceFacts& f) {
  // `asked` is checked before `installed`, so a service that could not be queried never shows as
  // not installed.
  if (!f.asked) return QStringLiteral("无法查询（%1）").arg(f.problem);
  if (!f.installed) return QStringLiteral("未安装");
  QString start;
  switch (f.start) {
    case TimeServiceFacts::Start::kAutomatic: start = QStringLiteral("自动启动"); break;
    case TimeServiceFacts::Start::kManual: start = QStringLiteral("手动启动"); break;
    case TimeServiceFacts::Start::kDisabled: start = QStringLiteral("已禁用"); break;
    case TimeServiceFacts::Start::kUnknown: start = QStringLiteral("启动类型未知"); break;
  }
  // A disabled service is not started by its triggers, so the remark is left out then.
  if (f.triggered && f.start != TimeServiceFacts::Start::kDisabled)
    start += QStringLiteral("，网络或域变化时由触发器自动启动");
  QString type;
  // Type names are compared without case. Any other value is cut to 32 characters and passed
  // through EscapedText before it is shown.
  if (f.type.compare(QLatin1String("NoSync"), Qt::CaseInsensitive) == 0)
    type = QStringLiteral("不同步（NoSync）");
  else if (f.type.compare(QLatin1String("NTP"), Qt::CaseInsensitive) == 0)
    type = QStringLiteral("按设定的NTP服务器（NTP）");
  else if (f.type.compare(QLatin1String("NT5DS"), Qt::CaseInsensitive) == 0)
    type = QStringLiteral("按域控制器（NT5DS）");
  else if (f.type.compare(QLatin1String("AllSync"), Qt::CaseInsensitive) == 0)
    type = QStringLiteral("按所有可用的来源（AllSync）");
  else if (f.type.isEmpty())
    type = QStringLiteral("未知");
  else
    type = EscapedText(f.type.left(32));
  return QStringLiteral("%1（%2），同步方式：%3")
      .arg(f.running ? QStringLiteral("正在运行") : QStringLiteral("未运行"), start, type);
}

bool TimeServiceCorrectsClock(const TimeServiceFacts& f) {
  if (!f.asked || !f.installed) return false;
  if (f.type.compare(QLatin1String("NoSync"), Qt::CaseInsensitive) == 0) return false;
  // A running service counts whatever its start type. A stopped one counts only if it is not
  // disabled and is either automatic or triggered: manual with a trigger gives true, and disabled
  // with a trigger gives false.
  return f.running || (f.start != TimeServiceFacts::Start::kDisabled &&
                       (f.start == TimeServiceFacts::Start::kAutomatic || f.triggered));
}

bool TimeServiceFollowsDomain(const TimeServiceFacts& f) {
  // NT5DS counts even on a PC outside a domain; AllSync counts only on a domain member.
  return f.type.compare(QLatin1String("NT5DS"), Qt::CaseInsensitive) == 0 ||
         (f.domain_member && f.type.compare(QLatin1String("AllSync"), Qt::CaseInsensitive) == 0);
}

namespace {

// What the Windows Time service will do to a clock set by this program.
QString TimeServiceAdvice(const TimeServiceFacts& service) {
  // With nothing that would undo the clock, there is no advice; so for kDirect the whole advice is
  // empty.
  if (!TimeServiceCorrectsClock(service)) return {};
  if (TimeServiceFollowsDomain(service))
    return QStringLiteral("本机按域控制器同步时间（W32Time）：本程序设置的时间会被Windows时间服务按域控制器拉回。"
                          "请让域控制器与本程序使用同一台时间服务器，或请网络管理员处理。");
  return QStringLiteral("Windows时间服务（W32Time）会按自己的服务器继续校正本机时钟；"
                        "请让它与本程序使用同一台服务器，或在“服务”中停止并禁用它。");
}

}  // namespace

// Every enumerator returns inside the switch; the final return only serves a value outside the
// enum.
QString ClockWayAdvice(ClockWay way, const TimeServiceFacts& service, const QString& program) {
  // A command stands on a line of its own, whole, to be copied.
  switch (way) {
    case ClockWay::kDirect:
      return TimeServiceAdvice(service);
    case ClockWay::kService:
      return QStringLiteral(
          "点击“立即校时”时按提示输入管理员密码即可设置时钟。“自动校时”不询问密码，"
          "无人值守时会因未获得管理员授权而被拒绝：请管理员按随附的polkit规则文件开头的步骤"
          "安装它，并把使用本程序的账户加入timesync组：\n"
          "    /usr/share/doc/vestrel-time-tools/examples/50-timesync-set-time.rules");
    case ClockWay::kNoWay:
      return QStringLiteral(
          "请以root身份运行本程序，或由管理员给程序文件设置时钟的权限：\n"
          "    sudo setcap cap_sys_time+ep ") + ShellQuoted(program) + QStringLiteral("\n"
          "或启用系统时间服务（systemd-timedated），由它设置时钟。");
    case ClockWay::kAutomaticSyncOn:
      return QStringLiteral(
          "系统已开启自动时间同步，时间服务因此拒绝手动设置时钟。如要改由本程序校时，"
          "先关闭自动时间同步：\n"
          "    sudo timedatectl set-ntp false\n"
          "（恢复自动时间同步：sudo timedatectl set-ntp true）");
    // The W32Time advice is appended directly to the sentence; it is empty when the service would
    // not correct the clock.
    case ClockWay::kElevationAsked:
      return QStringLiteral("本账户是管理员账户，但本命令没有以管理员身份运行。打开“VestrelNTP校时Pimbra”窗口时，"
                            "Windows会弹出用户账户控制提示，选“是”后窗口即可设置时钟；"
                            "要在命令行中得到“可以设置”的结论，请右键单击“命令提示符”，"
                            "选择“以管理员身份运行”，再运行本命令。") +
             TimeServiceAdvice(service);
    case ClockWay::kNotElevated:
      return QStringLiteral("本账户是标准用户，不能设置时钟。请右键单击“VestrelNTP校时Pimbra”，"
                            "选择“以管理员身份运行”，输入一个管理员账户的密码：程序随后以那个账户运行，"
                            "它的日志文件在那个账户的文件夹中（%LOCALAPPDATA%\\VestrelNTP\\timesync.log），"
                            "而不是上面所列的位置。") +
             TimeServiceAdvice(service);
  }
  return {};
}

// The order matters: the platform lines come first, then the log path, the query, the verdict and
// the advice. The status is 0 only when `blocked` stays empty.
int RunDiagnose(const DiagnoseOptions& o, TSntpClient& client, QTextStream& out) {
  out << QStringLiteral("校时诊断\n");
  const ClockWayFound way = ReportClockWay(o, out);
  // Why no sync could set the clock; empty: it could.
  QString blocked = way.blocked;
  // Where the program's log messages go (Windows; Linux keeps no file).
  if (const QString log = desktop::LogFilePath(QStringLiteral("timesync")); !log.isEmpty())
    out << QStringLiteral("日志文件：") << QDir::toNativeSeparators(log)
        << QStringLiteral("（timesync.clock 等类别的消息，最多1MB，前一个文件为 timesync.log.1）\n");

  // One query.
  const WatchServer server{o.server, o.port};
  out << QStringLiteral("查询服务器") << EscapedText(server.Label()) << QStringLiteral("：\n");
  client.Host = o.server;
  client.Port = o.port;
  // Three seconds. The same value is quoted in the name-lookup message below.
  client.ReceiveTimeout = 3000;
  bool usable = false;
  try {
    const LocalInstant got = client.QueryServerTime();
    // With no time and no arrival time, no reply came at all; LookupTimedOut separates a name that
    // never resolved from a silent server.
    if (got == kNoTime && client.ArrivalTime() == kNoTime) {
      out << (client.LookupTimedOut()
                  ? QStringLiteral("  无回答：%1毫秒内查不到服务器名称“%2”的地址，"
                                   "请检查DNS设置或改用IP地址\n")
                        .arg(client.ReceiveTimeout)
                        .arg(EscapedText(o.server))
                  : QStringLiteral("  无回答：校时超时，请检查网络和服务器地址\n"));
    } else if (got == kNoTime) {
      // A refused reply's offset and delay are not the server's time: only
      // the reason is shown, in the watch's words.
      const WatchAnswer refused =
          AnswerFromReply(client.LastReply(), client.LastFineTimes(), client.LastFault());
      // A time of kNoTime with an arrival time means a reply came but was refused.
      out << QStringLiteral("  回复检查：") << RefusalText(refused) << u'\n';
    } else {
      usable = true;
      out << QStringLiteral("  偏差") << Ms(client.ClockOffset())
          << QStringLiteral("毫秒（正值表示服务器比本机快）\n")
          << QStringLiteral("  往返延迟") << Ms(client.PathDelay()) << QStringLiteral("毫秒\n")
          << QStringLiteral("  层级") << client.LastStratum() << u'\n'
          << QStringLiteral("  回复检查：") << QString::fromUtf8(ReplyFaultText(client.LastFault()))
          << u'\n';
    }
  } catch (const std::exception& e) {
    // After an exception `usable` stays false, so the verdict falls to the server's missing answer
    // unless the clock way already blocks.
    out << QStringLiteral("  错误：") << EscapedText(QString::fromUtf8(e.what())) << u'\n';
  }
  // The clock way's reason wins: a server failure only becomes the verdict when the clock itself
  // could be set.
  if (!usable && blocked.isEmpty()) blocked = QStringLiteral("服务器没有给出可用的时间");

  // Both verdicts share this. When `program` is not given, the running executable is named, and
  // the advice is wrapped to the terminal's width with a two-space indent.
  const auto advise = [&] {
    const QString advice = ClockWayAdvice(
        way.way, way.time_service,
        o.program.isEmpty() ? QCoreApplication::applicationFilePath() : o.program);
    if (advice.isEmpty()) return;
    out << QStringLiteral("处理办法：\n");
    for (const QString& line : desktop::WrapToWidth(advice, desktop::kTerminalColumns,
                                                    QStringLiteral("  "), QStringLiteral("  ")))
      out << line << u'\n';
  };
  if (blocked.isEmpty()) {
    out << QStringLiteral("结论：可以校时并设置本机时钟\n");
    advise();
    return 0;
  }
  out << QStringLiteral("结论：无法设置本机时钟：") << blocked << u'\n';
  advise();
  return 1;
}

namespace {
// These names are shared by the option list and the parser, so the two cannot drift apart.
const QString kDiagnose = QStringLiteral("diagnose");
const QString kServer = QStringLiteral("server");
const QString kPort = QStringLiteral("port");
}  // namespace

QList<QCommandLineOption> DiagnoseCommandOptions() {
  // A default-built DiagnoseOptions supplies the server and port shown in the help text.
  const DiagnoseOptions defaults;
  return {
      {kDiagnose, QStringLiteral("不打开窗口：检查本机能否设置时钟、是否已开启自动时间同步，"
                                 "并向服务器查询一次时间，然后退出。")},
      {kServer,
       QStringLiteral("服务器的IPv4地址或名称，可带端口（地址:端口；默认%1）："
                      "--watch 可多次给出；--diagnose 只查询一台；不带它们时填入窗口。")
           .arg(defaults.server),
       QStringLiteral("地址")},
      {kPort,
       QStringLiteral("服务器端口号，1到65535（默认%1；地址中带的端口优先）："
                      "用于 --diagnose、--watch，不带它们时填入窗口。").arg(defaults.port),
       QStringLiteral("端口")},
  };
}

std::optional<int> DiagnoseFromCommandLine(const QCommandLineParser& parser) {
  // Each refusal goes to standard error and gives status 2.
  const auto refuse = [](const QString& error) {
    desktop::WriteText(desktop::StandardError(), QStringLiteral("错误：") + error + u'\n');
    return 2;
  };
  // Without --diagnose, --server and --port are the window's (startoptions.h).
  if (!parser.isSet(kDiagnose)) return std::nullopt;
  // Each --server occurrence is one value; two or more are refused before any parsing.
  const QStringList servers = parser.values(kServer);
  if (servers.size() > 1)
    return refuse(QStringLiteral("--diagnose 只查询一台服务器，--server 给出了%1次").arg(servers.size()));
  // An empty string stands for no --port, so the parser's own default applies.
  const ServerList parsed =
      ParseServerList(servers, parser.isSet(kPort) ? parser.value(kPort) : QString());
  if (!parsed.error.isEmpty()) return refuse(parsed.error);
  DiagnoseOptions o;
  o.server = parsed.servers.front().host;
  o.port = parsed.servers.front().port;
  // Set here so the advice names this executable.
  o.program = QCoreApplication::applicationFilePath();
  // The report says everything the technician needs; the log messages
  // (English, for developers) stay off the terminal.
  desktop::KeepLogOffTheTerminal();
  QTextStream out(desktop::StandardOutputDevice());
  TSntpClient client;
  return RunDiagnose(o, client, out);
}

}  // namespace timesync
