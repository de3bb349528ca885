// The message handler on Windows (see messagehandler.h).
#include <windows.h>

#include <QDir>
#include <QStandardPaths>

#include "logfile.h"
#include "messagehandler.h"
#include "standardstreams.h"

namespace desktop {
namespace {

// OutputDebugStringW takes at most 32766 characters at a time.
void ToDebugger(const QString& text) {
  constexpr qsizetype kPiece = 32766;
  for (qsizetype i = 0; i < text.size(); i += kPiece)
    OutputDebugStringW(reinterpret_cast<const wchar_t*>(text.mid(i, kPiece).utf16()));
}

BoundedLog* log_file = nullptr;
bool quiet_terminal = false;  // KeepLogOffTheTerminal

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A message raised while writing one (a file error) is not written again.
  thread_local bool busy = false;
  if (busy) return;
  busy = true;
  const bool below_critical = type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg;
  StreamPort* console = quiet_terminal && below_critical ? nullptr : &StandardError();
  const MessageSinks sinks{console, log_file, ToDebugger};
  DeliverMessage(sinks, type, context, message, QDateTime::currentDateTime(),
                 static_cast<qint64>(GetCurrentProcessId()));
  busy = false;
}

}  // namespace

QString LogFilePath(const QString& program) {
  // %LOCALAPPDATA% as the environment gives it; else the same folder as
  // the shell knows it (GenericDataLocation).
  QString local = qEnvironmentVariable("LOCALAPPDATA");
  if (local.isEmpty()) local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir::fromNativeSeparators(local) + QStringLiteral("/VestrelNTP/") + program +
         QStringLiteral(".log");
}

void InstallMessageHandler(const QString& program) {
  static FileLogStore store(LogFilePath(program));
  static BoundedLog log(store);
  log_file = &log;
  qInstallMessageHandler(Handle);
}

void KeepLogOffTheTerminal() { quiet_terminal = true; }

}  // namespace desktop
