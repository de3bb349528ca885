// A log message reaches the console in Qt's format (UTF-16 there, UTF-8 to
// a pipe), the debugger likewise, and the log file always, with its time,
// process and category.
#include "messagehandler.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace desktop {
namespace {

// A fixed moment, milliseconds included, so each record's timestamp can be compared to the exact
// string, down to ".123".
const QDateTime kWhen(QDate(2026, 12, 16), QTime(9, 30, 1, 123));

TEST(MessageHandler, LogRecordNamesTimeProcessLevelAndCategory) {
  EXPECT_EQ(LogRecord(kWhen, 1234, QtWarningMsg, "timesync.clock", QStringLiteral("未设置时钟")),
            QStringLiteral("2026-12-16 09:30:01.123 进程1234 警告 timesync.clock: 未设置时钟"));
  EXPECT_EQ(LogRecord(kWhen, 7, QtDebugMsg, "default", QStringLiteral("x")),
            QStringLiteral("2026-12-16 09:30:01.123 进程7 调试 default: x"));
  // Without a category, the name and its leading space are left out, so the level is followed
  // directly by the colon.
  EXPECT_EQ(LogRecord(kWhen, 7, QtCriticalMsg, nullptr, QStringLiteral("x")),
            QStringLiteral("2026-12-16 09:30:01.123 进程7 严重: x"));
}

// What one kind of standard stream should end up holding: `console` is the text the console took,
// and `bytes` is what a file or pipe took.
struct SinkCase {
  const char* name;
  StreamKind kind;
  const char16_t* console;
  const char* bytes;
};

// The kBytes case gets CRLF because FakeStream defaults to CRLF lines; the console case keeps the
// plain LF.
const SinkCase kSinkCases[] = {
    {"a console gets UTF-16", StreamKind::kConsole, u"timesync.clock: 未设置时钟\n", ""},
    {"a pipe gets UTF-8", StreamKind::kBytes, u"",
     "timesync.clock: \xE6\x9C\xAA\xE8\xAE\xBE\xE7\xBD\xAE\xE6\x97\xB6\xE9\x92\x9F\r\n"},
    {"no console: the file and the debugger only", StreamKind::kNone, u"", ""},
};

// Fresh fakes for each case, so one case's output cannot leak into the next case's checks.
TEST(MessageHandler, EveryMessageToConsoleDebuggerAndFile) {
  for (const SinkCase& c : kSinkCases) {
    SCOPED_TRACE(c.name);
    FakeStream console(c.kind);
    FakeLogStore store;
    BoundedLog file(store);
    QString debugger;
    const MessageSinks sinks{&console, &file, [&](const QString& text) { debugger += text; }};
    const QMessageLogContext context(nullptr, 0, nullptr, "timesync.clock");
    DeliverMessage(sinks, QtWarningMsg, context, QStringLiteral("未设置时钟"), kWhen, 42);
    EXPECT_EQ(console.console, QString::fromUtf16(c.console));
    EXPECT_EQ(console.bytes, QByteArray(c.bytes));
    EXPECT_EQ(debugger, QStringLiteral("timesync.clock: 未设置时钟\n"));
    // The first record into an empty log starts with the byte-order mark, and each record ends
    // with CRLF.
    EXPECT_EQ(store.current,
              "\xEF\xBB\xBF" +
                  QStringLiteral("2026-12-16 09:30:01.123 进程42 警告 timesync.clock: 未设置时钟\r\n").toUtf8());
  }
}

}  // namespace
}  // namespace desktop
