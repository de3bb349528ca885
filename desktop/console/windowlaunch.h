// The console twin of a windowed program on Windows: clockcfg.com beside
// clockcfg.exe, built from the same sources as a console program. A command
// prompt finds the .com first (PATHEXT), waits for it and gets its exit
// status; what it cannot answer in the console (no terminal action: the
// window) it hands to the .exe with the same arguments, and returns at once.
#pragma once

#include <QString>
#include <QStringList>

namespace desktop {

class StreamPort;

// True in the console twin: the program file is a Windows console program.
// False in the windowed program and on Linux.
bool IsConsoleTwin();

// One argument as CreateProcess's command line needs it for the started
// program to read it back unchanged (CommandLineToArgvW and the C runtime's
// parsing alike): as is when it holds no blank or quote and is not empty,
// else in quotes, with a quote escaped by a backslash and the backslashes
// before a quote (or the closing one) doubled.
QString QuotedArgument(const QString& argument);
// `arguments` quoted and joined by blanks: what follows the program's name.
QString QuotedArguments(const QStringList& arguments);
// The command line that starts `program`: its name (native separators,
// always in quotes) and then `arguments_line`.
QString CommandLineOf(const QString& program, const QString& arguments_line);

// The windowed program beside the twin: "…\clockcfg.com" → "…\clockcfg.exe".
QString WindowProgramOf(const QString& twin_path);

// Starts a program and does not wait for it: the platform's seam.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Empty when started, else the reason in Chinese.
  virtual QString Start(const QString& program, const QString& arguments_line) = 0;
};

// The twin's answer to a command line that opens the window: starts the
// windowed program beside `twin_path` with `arguments` (without the program
// name) and gives 0, or writes why it could not to `err` and gives 1.
int StartWindow(const QString& twin_path, const QStringList& arguments, ProcessStarter& starter,
                StreamPort& err);

// CreateProcess, or the shell's "open" when the program asks for an
// administrator (timesync.exe); nothing on Linux.
ProcessStarter& SystemProcessStarter();

}  // namespace desktop
