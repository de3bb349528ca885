#include "commandline.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "qttranslation.h"

namespace desktop {

namespace {

// On Windows the programs are windowed (no console of their own opens on a
// double click). Started from a command prompt, they take over its console:
// the answers to the command line go there, in UTF-8, and so do the logging
// categories' messages (why the clock was not set), which Qt otherwise sends
// to the debugger. Output redirected to a file or pipe stays where it is.
// The console's code page is given back at exit.
void UseParentConsole() {
#ifdef _WIN32
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
  static const UINT previous = GetConsoleOutputCP();
  if (previous != 0 && SetConsoleOutputCP(CP_UTF8))
    std::atexit([] { SetConsoleOutputCP(previous); });
#endif
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, const CommandLine& line) {
  UseParentConsole();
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
