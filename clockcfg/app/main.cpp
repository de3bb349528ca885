// The configurator program: one window, nothing saved. The command line has
// --help and --version, and the terminal's --search (with --csv or
// --fill-plan) and --apply (terminal.h), all answered before any window or
// display exists.
#include <QApplication>

#include "assembly.h"
#include "commandline.h"
#include "terminal.h"

int main(int argc, char* argv[]) {
  const desktop::CommandLine line{
      .description = QStringLiteral(
          "VestrelNTP母钟设置：在本网段内用UDP广播（端口50000，应答到端口60000）"
          "搜索时钟模块，修改所选模块的名称、IP地址、子网掩码和默认网关，"
          "或将其恢复出厂设置。不带参数时打开窗口；--search 和 --apply 在终端中运行，"
          "不需要显示器。"),
      .options = clockcfg::TerminalOptions,
      .act = clockcfg::RunTerminalCommand,
      .terminal_commands = {
          {QStringLiteral("--search"), QStringLiteral("搜索本网段的时钟模块并列出（可加 --csv 写成文件，或加 --fill-plan 批量编号）")},
          {QStringLiteral("--apply"), QStringLiteral("按计划表设置模块（加 --yes 才发送）")}},
      .font_options = clockcfg::TerminalFontOptions()};
  if (const auto status = desktop::AnswerCommandLine(argc, argv, line)) return *status;
  QApplication app(argc, argv);
  // The application name, not a display name: Qt would append a display
  // name to the window caption.
  QApplication::setApplicationName(QString::fromLatin1(clockcfg::kApplicationTitle));
  auto configurator = clockcfg::AssembleConfigurator();
  configurator->window.show();
  return app.exec();
}
