/*
 * Formats log messages for their sinks: LogRecord builds the log file's line, and DeliverMessage
 * formats Qt's pattern once for the console and the debugger, then hands a LogRecord to the file.
 */
#include "messagehandler.h"

#include "logfile.h"
#include "standardstreams.h"

namespace desktop {

QString LogRecord(const QDateTime& when, qint64 process, QtMsgType type, const char* category,
                  const QString& message) {
  // The start value covers a type outside the switch.
  const char16_t* level = u"调试";
  switch (type) {
    case QtDebugMsg: level = u"调试"; break;
    case QtInfoMsg: level = u"信息"; break;
    case QtWarningMsg: level = u"警告"; break;
    case QtCriticalMsg: level = u"严重"; break;
    case QtFatalMsg: level = u"致命"; break;
  }
  QString record = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                   QStringLiteral(" 进程%1 ").arg(process) + QString::fromUtf16(level);
  if (category != nullptr && *category != '\0') record += u' ' + QString::fromUtf8(category);
  return record + QStringLiteral(": ") + message;
}

void DeliverMessage(const MessageSinks& sinks, QtMsgType type, const QMessageLogContext& context,
                    const QString& message, const QDateTime& when, qint64 process) {
  if (sinks.console != nullptr || sinks.debugger) {
    // Formatted only when a console or debugger will take it, with the newline Qt's pattern leaves
    // out.
    const QString formatted = qFormatLogMessage(type, context, message) + u'\n';
    if (sinks.console != nullptr) WriteText(*sinks.console, formatted);
    if (sinks.debugger) sinks.debugger(formatted);
  }
  if (sinks.file != nullptr)
    sinks.file->Write(LogRecord(when, process, type, context.category, message));
}

}  // namespace desktop
