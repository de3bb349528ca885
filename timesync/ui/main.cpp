// The time-sync client: one window until it is closed. The application title
// stays the framework's default, the executable's name. The command line has
// --help, --version, the terminal's diagnosis (--diagnose, with --server
// and --port) and the terminal's watch of servers (--watch), all answered
// before any window or display exists, and the window's start values
// (--server, --port, --minutes, --threshold, --auto-sync), checked there too.
#include <QApplication>
#include <QTimer>

#include "assembly.h"
#include "commandline.h"
#include "diagnose.h"
#include "standardstreams.h"
#include "startoptions.h"
#include "watchterminal.h"

int main(int argc, char** argv) {
  timesync::StartSettings start;
  const desktop::CommandLine line{
      .description = QStringLiteral(
          "VestrelNTP校时Pimbra：实时显示本机日期和时间，按需或每隔N分钟向SNTP服务器"
          "（默认192.168.0.69，UDP端口123）查询时间，误差达到阈值（毫秒）时设置本机时钟。"),
      .options = [] {
        return timesync::DiagnoseCommandOptions() + timesync::WatchCommandOptions() +
               timesync::StartCommandOptions();
      },
      .act = [&start](const QCommandLineParser& parser) -> std::optional<int> {
        const timesync::ParsedStart parsed = timesync::ParseStartOptions(parser);
        if (!parsed.error.isEmpty()) {
          desktop::WriteText(desktop::StandardError(), QStringLiteral("错误：") + parsed.error + u'\n');
          return 2;
        }
        start = parsed.settings;
        if (const auto status = timesync::WatchFromCommandLine(parser)) return status;
        return timesync::DiagnoseFromCommandLine(parser);
      },
      .terminal_commands = {
          {QStringLiteral("--diagnose"),
           QStringLiteral("检查本机能否设置时钟，并向服务器查询一次时间")},
          {QStringLiteral("--watch"),
           QStringLiteral("持续查询一台或多台服务器，逐条显示偏差和延迟（不设置时钟）")}},
      .font_options = {}};
  if (const auto status = desktop::AnswerCommandLine(argc, argv, line)) return *status;
  QApplication app(argc, argv);
  const auto program = timesync::AssembleTimesync();
  program->Prefill(start);
  program->window.show();
  if (start.auto_sync) QTimer::singleShot(0, &program->window, [&program] { program->StartAutoSync(); });
  return app.exec();
}
