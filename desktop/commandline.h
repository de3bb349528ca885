// The programs' command line, answered on the terminal before any window or
// display exists (over ssh, on a console): --help and --version, a program's
// own options, and a clear error for anything else. The options every Qt
// program takes (-platform, -style, -display, -reverse, ...) are left to the
// window, which reads them itself; --help-all lists them. Qt's words in the
// help (usage line, option texts) come in Chinese where the catalogue is
// installed.
#pragma once

#include <QCommandLineParser>
#include <QString>

#include <functional>
#include <optional>

#include "display.h"

namespace desktop {

struct CommandLine {
  QString description;  // the program's one-paragraph description for --help
  // The program's own options; may be empty.
  std::function<QList<QCommandLineOption>()> options;
  // Acts on the parsed options while the plain application object still
  // exists: an exit status ends the process, nullopt opens the window.
  std::function<std::optional<int>(const QCommandLineParser&)> act;
  // What the terminal offers where no window can open (display.h).
  QList<TerminalCommand> terminal_commands;
  // Options whose work lays text out in fonts (a PDF file): when one of them
  // is given, the application object is a QGuiApplication, on the offscreen
  // platform outside Windows (no display is needed). `act` must then give a
  // status: the process opens no window.
  QStringList font_options = {};
};

// Parses argv against `line` on a plain QCoreApplication (a QGuiApplication
// with one of line.font_options). Returns nullopt when
// the window should open, else the exit status: 0 after --help or --version,
// 2 for an option or argument the program does not know (or one of Qt's
// options without its value), or what `act` gave. A long option written
// with one dash (-search) is named with its right spelling. The answers go to the
// standard streams as desktop/console writes them (a Windows console as
// UTF-16). In the console twin on Windows (clockcfg.com) the window is never
// opened here: the windowed program beside it is started with the same
// arguments and the status is 0 (1 when it could not start). On Linux, where
// no graphical display is found, the window is not tried: a Chinese message
// names the terminal commands and the status is 2 (also when Qt's platform
// fails to start later, ExplainPlatformFailure). On Windows the
// log messages go to the program's log file from here on (messagehandler.h).
std::optional<int> AnswerCommandLine(int argc, char** argv, const CommandLine& line);

// The text of --help for 80 columns: the usage line, the description, and
// each option's names (with <value>) padded to one column by display width
// (a Chinese character takes two), its description wrapped beside them.
// Options flagged HiddenFromHelp are left out.
QString HelpText(const QString& program, const QString& description,
                 const QList<QCommandLineOption>& options);

// Where a program in `program_dir` finds the licence notices: the generated
// 第三方软件许可.txt beside the programs on Windows, the package's copyright
// file (bin/../share/doc/vestrel-time-tools) on Linux.
QString NoticesPath(const QString& program_dir);

// The programs' version, as --version gives it ("1.4.0").
QString ProgramVersion();

// The text of --version: "program version" on the first line (scripts read
// it), then the Qt it runs on, the copyright line and where the notices are.
QString VersionText(const QString& program, const QString& version, const QString& program_dir);

}  // namespace desktop
