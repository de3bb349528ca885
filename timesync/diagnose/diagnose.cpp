#include "diagnose.h"

#include <QDir>
#include <QStringList>

#include <exception>

#include "clockway.h"
#include "messagehandler.h"
#include "sntpclient.h"
#include "standardstreams.h"

namespace timesync {
namespace {

QString Ms(double days) { return QString::number(days * kMillisecondsPerDay, 'f', 3); }

}  // namespace

int RunDiagnose(const DiagnoseOptions& o, TSntpClient& client, QTextStream& out) {
  out << QStringLiteral("校时诊断\n");
  // Why no sync could set the clock; empty: it could.
  QString blocked = ReportClockWay(o, out);
  // Where the program's log messages go (Windows; Linux keeps no file).
  if (const QString log = desktop::LogFilePath(QStringLiteral("timesync")); !log.isEmpty())
    out << QStringLiteral("日志文件：") << QDir::toNativeSeparators(log)
        << QStringLiteral("（timesync.clock 等类别的消息，最多1MB，前一个文件为 timesync.log.1）\n");

  // One query.
  out << QStringLiteral("查询服务器") << o.server << u':' << o.port << QStringLiteral("：\n");
  client.Host = o.server;
  client.Port = o.port;
  client.ReceiveTimeout = 3000;
  bool usable = false;
  try {
    const LocalInstant got = client.QueryServerTime();
    if (got == kNoTime && client.ArrivalTime() == kNoTime) {
      out << QStringLiteral("  无回答：校时超时，请检查网络和服务器地址\n");
    } else {
      usable = got != kNoTime;
      out << QStringLiteral("  偏差") << Ms(client.ClockOffset())
          << QStringLiteral("毫秒（正值表示服务器比本机快）\n")
          << QStringLiteral("  往返延迟") << Ms(client.PathDelay()) << QStringLiteral("毫秒\n")
          << QStringLiteral("  层级") << client.LastStratum() << u'\n'
          << QStringLiteral("  回复检查：") << QString::fromUtf8(ReplyFaultText(client.LastFault()))
          << u'\n';
    }
  } catch (const std::exception& e) {
    out << QStringLiteral("  错误：") << QString::fromUtf8(e.what()) << u'\n';
  }
  if (!usable && blocked.isEmpty()) blocked = QStringLiteral("服务器没有给出可用的时间");

  if (blocked.isEmpty()) {
    out << QStringLiteral("结论：可以校时并设置本机时钟\n");
    return 0;
  }
  out << QStringLiteral("结论：无法设置本机时钟：") << blocked << u'\n';
  return 1;
}

namespace {
const QString kDiagnose = QStringLiteral("diagnose");
const QString kServer = QStringLiteral("server");
const QString kPort = QStringLiteral("port");
}  // namespace

void AddDiagnoseOptions(QCommandLineParser& parser) {
  const DiagnoseOptions defaults;
  parser.addOption({kDiagnose, QStringLiteral("不打开窗口：检查本机能否设置时钟、是否已有自动校时，"
                                              "并向服务器查询一次时间，然后退出。")});
  parser.addOption({kServer,
                    QStringLiteral("与 --diagnose 一起：服务器地址（默认%1）。").arg(defaults.server),
                    QStringLiteral("地址")});
  parser.addOption({kPort,
                    QStringLiteral("与 --diagnose 一起：服务器端口号（默认%1）。").arg(defaults.port),
                    QStringLiteral("端口")});
}

std::optional<int> DiagnoseFromCommandLine(const QCommandLineParser& parser) {
  QTextStream err(desktop::StandardErrorDevice());
  if (!parser.isSet(kDiagnose)) {
    if (parser.isSet(kServer) || parser.isSet(kPort)) {
      err << QStringLiteral("错误：--server 和 --port 只与 --diagnose 一起使用\n");
      return 2;
    }
    return std::nullopt;
  }
  DiagnoseOptions o;
  if (parser.isSet(kServer)) o.server = parser.value(kServer);
  if (parser.isSet(kPort)) {
    const QString value = parser.value(kPort);
    bool ok = false;
    o.port = value.toInt(&ok);
    if (!ok || o.port < 0 || o.port > 65535) {
      err << QStringLiteral("错误：端口号“") << value << QStringLiteral("”无效，应为0到65535\n");
      return 2;
    }
  }
  QTextStream out(desktop::StandardOutputDevice());
  TSntpClient client;
  return RunDiagnose(o, client, out);
}

}  // namespace timesync
