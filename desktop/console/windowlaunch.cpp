#include "windowlaunch.h"

#include <QDir>
#include <QFileInfo>

#include "standardstreams.h"

namespace desktop {
namespace {

// A Windows path with its own separators, on every platform.
QString WindowsPath(const QString& path) {
  QString native = path;
  return native.replace(u'/', u'\\');
}

}  // namespace

QString QuotedArgument(const QString& argument) {
  static const QString kSpecial = QStringLiteral(" \t\n\v\"");
  bool plain = !argument.isEmpty();
  for (const QChar c : argument)
    if (kSpecial.contains(c)) plain = false;
  if (plain) return argument;
  QString quoted(u'"');
  qsizetype backslashes = 0;
  for (const QChar c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each is doubled and the
    // quote escaped; elsewhere they stay as they are.
    quoted += QString(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted += QString(2 * backslashes, u'\\');  // before the closing quote
  quoted += u'"';
  return quoted;
}

QString QuotedArguments(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) quoted << QuotedArgument(argument);
  return quoted.join(u' ');
}

QString CommandLineOf(const QString& program, const QString& arguments_line) {
  // The program's name is read up to the next quote, without escapes: a
  // path never holds a quote, so it is quoted whole.
  QString line = u'"' + WindowsPath(program) + u'"';
  if (!arguments_line.isEmpty()) line += u' ' + arguments_line;
  return line;
}

QString WindowProgramOf(const QString& twin_path) {
  const QFileInfo twin(twin_path);
  return twin.dir().filePath(twin.completeBaseName() + QStringLiteral(".exe"));
}

int StartWindow(const QString& twin_path, const QStringList& arguments, ProcessStarter& starter,
                StreamPort& err) {
  const QString program = WindowProgramOf(twin_path);
  const QString why = starter.Start(program, QuotedArguments(arguments));
  if (why.isEmpty()) return 0;
  WriteText(err, QStringLiteral("无法启动窗口程序“%1”：%2\n")
                     .arg(WindowsPath(program), why));
  return 1;
}

}  // namespace desktop
