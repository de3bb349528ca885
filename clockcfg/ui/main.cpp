// The configurator program: one window, nothing saved. The command line has
// only --help and --version, answered on the terminal before any window or
// display exists.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "assembly.h"

namespace {

// Parses the command line with a plain QCoreApplication, so --help and
// --version work over ssh or on a console without a display. Ends the process
// for --help, --version and unknown arguments; returns when the window
// should open.
void AnswerCommandLine(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(VESTREL_VERSION));
  // Qt's own words in the help (usage line, option texts) in Chinese too.
  QTranslator qt_texts;
  if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_texts);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "VestrelNTP母钟设置：在本网段内用UDP广播（端口50000，应答到端口60000）"
      "搜索时钟模块，修改所选模块的名称、IP地址、子网掩码和默认网关，"
      "或将其恢复出厂设置。"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(app);
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "%s\n",
                 qUtf8Printable(QStringLiteral("未知参数：%1（见 --help）")
                                    .arg(parser.positionalArguments().first())));
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  AnswerCommandLine(argc, argv);
  QApplication app(argc, argv);
  // The application name, not a display name: Qt would append a display
  // name to the window caption.
  QApplication::setApplicationName(QString::fromLatin1(clockcfg::kApplicationTitle));
  auto configurator = clockcfg::AssembleConfigurator();
  configurator->window.show();
  return app.exec();
}
