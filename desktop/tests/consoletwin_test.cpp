// The console twins on Windows (clockcfg.com, timesync.com) as a script
// meets them through a pipe: their answers in the console's code page with
// CRLF line ends (what PowerShell and cmd decode a pipe with), their exit
// statuses, and the log messages both on standard error and in the log file
// under %LOCALAPPDATA%\VestrelNTP (UTF-8).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <windows.h>

#include "standardstreams.h"

namespace desktop {
namespace {

// The code page of the console a twin started here writes its pipes in:
// this process's console, which QProcess shares with it, or without one
// the new console's, the system's OEM code page.
UINT TwinCodePage() { return GetConsoleWindow() != nullptr ? GetConsoleOutputCP() : GetOEMCP(); }

QString FromPipe(const QByteArray& bytes) {
  const UINT code_page = TwinCodePage();
  if (code_page == CP_UTF8 || bytes.isEmpty()) return QString::fromUtf8(bytes);
  const int length = MultiByteToWideChar(code_page, 0, bytes.constData(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.constData(), static_cast<int>(bytes.size()), wide.data(), length);
  return QString::fromStdWString(wide);
}

// `text` as it reads after the pipe's code page: what that code page lacks
// becomes "?" on both sides of a comparison.
QString ThroughPipe(const QString& text) { return FromPipe(EncodeInCodePage(text, TwinCodePage())); }

QString TwinPath(const QString& program) {
  return program == QLatin1String("clockcfg") ? QStringLiteral(CLOCKCFG_TWIN_PATH)
                                              : QStringLiteral(TIMESYNC_TWIN_PATH);
}

struct TwinCase {
  const char* program;
  QStringList arguments;
  int status;
  bool on_error;          // the text is on standard error, else standard output
  const char16_t* text;   // in the stream, in the console's code page
};

const TwinCase kTwinCases[] = {
    {"clockcfg", {"--version"}, 0, false, u"clockcfg 1.0.0\r\nQt 6."},
    {"timesync", {"--version"}, 0, false, u"timesync 1.0.0\r\nQt 6."},
    {"clockcfg", {"--version"}, 0, false, u"\r\nCopyright © 2026 Vestrel\r\n"},
    {"timesync", {"--version"}, 0, false, u"\\第三方软件许可.txt\r\n"},
    {"timesync", {"--help"}, 0, false, u"VestrelNTP校时Pimbra：实时显示本机日期和时间"},
    {"clockcfg", {"--help-all"}, 0, false, u"-qwindowgeometry"},
    {"clockcfg", {"--bogus"}, 2, true, u"未知选项"},
    {"clockcfg", {"--apply", "no-such-plan.csv"}, 2, true, u"未发送任何配置。\r\n"},
    {"timesync", {"--diagnose", "--port", "70000"}, 2, true, u"端口号“70000”无效"},
};

TEST(ConsoleTwin, AnswersTheTerminalWithItsStatus) {
  for (const TwinCase& c : kTwinCases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments.join(u' ').toStdString());
    QProcess process;
    process.start(TwinPath(QLatin1String(c.program)), c.arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString out = FromPipe(process.readAllStandardOutput());
    const QString err = FromPipe(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), c.status) << err.toStdString();
    const QString& shown = c.on_error ? err : out;
    EXPECT_TRUE(shown.contains(ThroughPipe(QString::fromUtf16(c.text))))
        << shown.toStdString() << " (code page " << TwinCodePage() << ")";
  }
}

// An empty search with the trace on: the trace on standard error (the
// pipe's code page), and in the log file (UTF-8) with time, process, level
// and category.
TEST(ConsoleTwin, LogMessagesGoToTheStreamAndTheLogFile) {
  QTemporaryDir local;
  ASSERT_TRUE(local.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(local.path()));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("clockcfg.trace.debug=true"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(TwinPath(QStringLiteral("clockcfg")), {"--search"});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 1);  // nothing answers here
  const QString err = FromPipe(process.readAllStandardError());
  EXPECT_TRUE(err.contains(ThroughPipe(QStringLiteral("clockcfg.trace: 超时搜索设备失败\r\n")))) << err.toStdString();
  EXPECT_TRUE(err.contains(ThroughPipe(QStringLiteral("超时，搜索设备失败")))) << err.toStdString();

  QFile log(local.filePath(QStringLiteral("VestrelNTP/clockcfg.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
  const QByteArray bytes = log.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const QString text = QString::fromUtf8(bytes);
  EXPECT_TRUE(text.contains(QRegularExpression(
      QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} 进程\\d+ 调试 clockcfg\\.trace: "
                     "超时搜索设备失败\r\n"))))
      << text.toStdString();
}

}  // namespace
}  // namespace desktop
