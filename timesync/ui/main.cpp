// The time-sync client: one window until it is closed. The application title
// stays the framework's default, the executable's name. The command line has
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
void AnswerCommandLine(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(VESTREL_VERSION));
  // Qt's own words in the help (usage line, option texts) in Chinese too.
  QTranslator qt_texts;
  if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_texts);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "VestrelNTP校时Pimbra：实时显示本机日期和时间，按需或每隔N分钟向SNTP服务器"
      "（默认192.168.0.69，UDP端口123）查询时间，误差达到阈值（毫秒）时设置本机时钟。"));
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

int main(int argc, char** argv) {
  AnswerCommandLine(argc, argv);
  QApplication app(argc, argv);
  const auto program = timesync::AssembleTimesync();
  program->window.show();
  return app.exec();
}
