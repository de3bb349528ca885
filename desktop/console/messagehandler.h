// The programs' log messages (the logging categories timesync.clock,
// clockcfg.trace, …) on Windows. Qt alone writes them to a console in the
// system's code page (936 or 1252: Chinese comes out garbled) and, without
// a console, only to the debugger. Here one handler sends each message
//   - to standard error: UTF-16 to a console, UTF-8 to a file or pipe;
//   - always to the program's log file, %LOCALAPPDATA%\VestrelNTP\<program>.log
//     (at most 1 MB, the previous file kept as <program>.log.1);
//   - and to the debugger (OutputDebugStringW), as Qt does.
// On Linux Qt's own handler stays.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace desktop {

class BoundedLog;
class StreamPort;

// Where a message goes; a null sink is left out.
struct MessageSinks {
  StreamPort* console = nullptr;
  BoundedLog* file = nullptr;
  std::function<void(const QString&)> debugger;
};

// The log file's line: "2026-12-16 09:30:01.123 进程1234 警告 timesync.clock: 原因".
QString LogRecord(const QDateTime& when, qint64 process, QtMsgType type, const char* category,
                  const QString& message);

// One message to every sink: the console and the debugger get Qt's own
// format (QT_MESSAGE_PATTERN), the file a LogRecord.
void DeliverMessage(const MessageSinks& sinks, QtMsgType type, const QMessageLogContext& context,
                    const QString& message, const QDateTime& when, qint64 process);

// The log file of `program` on Windows; empty on Linux, which keeps none.
QString LogFilePath(const QString& program);

// Installs the handler for this process on Windows, with `program`'s log
// file; does nothing on Linux.
void InstallMessageHandler(const QString& program);

// For a terminal report that says everything a technician needs itself
// (timesync --diagnose): the log messages below critical leave the standard
// error. On Windows they still go to the log file and the debugger; on Linux
// they are filtered out, and QT_LOGGING_RULES (e.g. "timesync.*=true") brings
// them back for a developer.
void KeepLogOffTheTerminal();

}  // namespace desktop
