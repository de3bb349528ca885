#include "commandline.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "qttranslation.h"

namespace desktop {

std::optional<int> AnswerCommandLine(int argc, char** argv, const CommandLine& line) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(VESTREL_VERSION));
  InstallQtChinese();

  QCommandLineParser parser;
  parser.setApplicationDescription(line.description);
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  if (line.add_options) line.add_options(parser);

  QTextStream err(stderr);
  if (!parser.parse(app.arguments())) {
    err << QStringLiteral("错误：") << parser.errorText() << QStringLiteral("（见 --help）\n");
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    err << QStringLiteral("未知参数：") << parser.positionalArguments().first()
        << QStringLiteral("（见 --help）\n");
    return 2;
  }
  // Qt adds --help-all beside --help; the programs take none of Qt's own
  // options, so both print the same text.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    std::fputs(qUtf8Printable(parser.helpText()), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                qUtf8Printable(QCoreApplication::applicationVersion()));
    return 0;
  }
  return line.act ? line.act(parser) : std::nullopt;
}

}  // namespace desktop
