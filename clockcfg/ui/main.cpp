// The configurator program: one window, nothing saved. The command line has
// only --help and --version, answered on the terminal before any window or
// display exists.
#include <QApplication>

#include "assembly.h"
#include "commandline.h"

int main(int argc, char* argv[]) {
  const desktop::CommandLine line{
      .description = QStringLiteral(
          "VestrelNTP母钟设置：在本网段内用UDP广播（端口50000，应答到端口60000）"
          "搜索时钟模块，修改所选模块的名称、IP地址、子网掩码和默认网关，"
          "或将其恢复出厂设置。"),
      .add_options = {},
      .act = {}};
  if (const auto status = desktop::AnswerCommandLine(argc, argv, line)) return *status;
  QApplication app(argc, argv);
  // The application name, not a display name: Qt would append a display
  // name to the window caption.
  QApplication::setApplicationName(QString::fromLatin1(clockcfg::kApplicationTitle));
  auto configurator = clockcfg::AssembleConfigurator();
  configurator->window.show();
  return app.exec();
}
