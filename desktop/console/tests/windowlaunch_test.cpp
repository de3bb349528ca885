// The console twin hands the window its arguments through one command
// line: each must come back unchanged to the started program.
#include "windowlaunch.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace desktop {
namespace {

// The arguments after the program's name as Windows' documented parsing
// reads them (CommandLineToArgvW, the C runtime's argv): blanks part them
// outside quotes; 2n backslashes before a quote give n and the quote opens
// or closes; 2n+1 give n and a literal quote; other backslashes are literal.
QStringList ParseArguments(const QString& line) {
  QStringList arguments;
  QString current;
  bool in_argument = false, quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    // A run of backslashes is counted as a whole because its meaning depends on whether a quote
    // follows it; the inner loop leaves i on the first character after the run.
    if (c == u'\\') {
      qsizetype n = 0;
      while (i < line.size() && line[i] == u'\\') ++n, ++i;
      in_argument = true;
      if (i < line.size() && line[i] == u'"') {
        // Two backslashes per output backslash before a quote: for a backslash, backslash,
        // backslash, quote run n is 3, giving one backslash and then a literal quote because n is
        // odd; an even n lets the quote open or close quoting instead.
        current += QString(n / 2, u'\\');
        if (n % 2 == 1) current += u'"';
        else quoted = !quoted;
      } else {
        current += QString(n, u'\\');
        // Stepping back lets the outer loop's ++i land on the character that ended the run, so for
        // C:\x the x is read next rather than skipped.
        --i;
      }
    } else if (c == u'"') {
      in_argument = true;
      quoted = !quoted;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      // in_argument rather than current's emptiness decides, so a pair of quotes still yields an
      // empty argument while runs of blanks yield none.
      if (in_argument) arguments << current;
      current.clear();
      in_argument = false;
    } else {
      in_argument = true;
      current += c;
    }
  }
  if (in_argument) arguments << current;
  return arguments;
}

struct QuoteCase {
  const char* name;
  const char16_t* argument;
  const char16_t* quoted;
};

const QuoteCase kQuoteCases[] = {
    {"an option as is", u"--search", u"--search"},
    {"a path without blanks as is", u"C:\\plans\\b.csv", u"C:\\plans\\b.csv"},
    {"empty", u"", u"\"\""},
    {"a blank", u"600x400 +10", u"\"600x400 +10\""},
    {"a tab", u"a\tb", u"\"a\tb\""},
    {"a quote", u"say \"hi\"", u"\"say \\\"hi\\\"\""},
    {"a quote alone needs quotes", u"a\"b", u"\"a\\\"b\""},
    {"backslashes before a quote doubled", u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},
    {"backslashes elsewhere kept", u"C:\\my dir\\x", u"\"C:\\my dir\\x\""},
    {"a trailing backslash doubled before the closing quote", u"C:\\my dir\\",
     u"\"C:\\my dir\\\\\""},
    {"Chinese with a blank", u"一号楼 母钟", u"\"一号楼 母钟\""},
};

TEST(WindowLaunch, EachArgumentQuotedAsWindowsReadsIt) {
  for (const QuoteCase& c : kQuoteCases) {
    SCOPED_TRACE(c.name);
    const QString argument = QString::fromUtf16(c.argument);
    EXPECT_EQ(QuotedArgument(argument), QString::fromUtf16(c.quoted));
    // The quoted form is also checked against this file's parser, so each row must read back as
    // the single original argument.
    EXPECT_EQ(ParseArguments(QuotedArgument(argument)), QStringList{argument});
  }
}

TEST(WindowLaunch, AllArgumentsTogetherComeBackUnchanged) {
  QStringList arguments;
  for (const QuoteCase& c : kQuoteCases) arguments << QString::fromUtf16(c.argument);
  // Joined by single blanks, the empty argument and the quoted ones must all survive in order; an
  // empty list gives an empty string, with no stray blank.
  EXPECT_EQ(ParseArguments(QuotedArguments(arguments)), arguments);
  EXPECT_EQ(QuotedArguments({}), QString());
}

TEST(WindowLaunch, ProgramNameQuotedWholeWithNativeSeparators) {
  // Forward slashes become backslashes and the whole path is quoted, and an empty arguments line
  // adds no trailing blank.
  EXPECT_EQ(CommandLineOf(QStringLiteral("C:/Program Files/VestrelNTP/clockcfg.exe"),
                          QStringLiteral("-style fusion")),
            QStringLiteral("\"C:\\Program Files\\VestrelNTP\\clockcfg.exe\" -style fusion"));
  EXPECT_EQ(CommandLineOf(QStringLiteral("C:/x/timesync.exe"), QString()),
            QStringLiteral("\"C:\\x\\timesync.exe\""));
}

TEST(WindowLaunch, WindowProgramBesideTheTwin) {
  // Only the last suffix is replaced, whatever its case, so the dot in v1.0 stays and the
  // directory keeps its forward slashes.
  EXPECT_EQ(WindowProgramOf(QStringLiteral("C:/Program Files/VestrelNTP/clockcfg.com")),
            QStringLiteral("C:/Program Files/VestrelNTP/clockcfg.exe"));
  EXPECT_EQ(WindowProgramOf(QStringLiteral("D:/tools/v1.0/timesync.COM")),
            QStringLiteral("D:/tools/v1.0/timesync.exe"));
}

// Records the last call and returns refusal, which is empty by default and so means started.
class FakeStarter : public ProcessStarter {
 public:
  QString Start(const QString& p, const QString& line) override {
    program = p;
    arguments_line = line;
    return refusal;
  }
  QString program, arguments_line, refusal;
};

TEST(WindowLaunch, StartsTheWindowAndReturnsAtOnce) {
  FakeStarter starter;
  FakeStream err(StreamKind::kConsole);
  // The blank in the title forces quotes while the option stays bare; the starter receives the
  // .exe path unchanged, with native separators used only in the error text.
  EXPECT_EQ(StartWindow(QStringLiteral("C:/v/clockcfg.com"),
                        {QStringLiteral("-qwindowtitle"), QStringLiteral("母钟 1")}, starter, err),
            0);
  EXPECT_EQ(starter.program, QStringLiteral("C:/v/clockcfg.exe"));
  EXPECT_EQ(starter.arguments_line, QStringLiteral("-qwindowtitle \"母钟 1\""));
  EXPECT_TRUE(err.console.isEmpty());
}

TEST(WindowLaunch, AWindowThatCannotStartIsExplained) {
  FakeStarter starter;
  starter.refusal = QStringLiteral("系统找不到指定的文件。");
  FakeStream err(StreamKind::kConsole);
  // A non-empty refusal gives status 1 and a single line on err that names the program with
  // backslashes.
  EXPECT_EQ(StartWindow(QStringLiteral("C:/v/timesync.com"), {}, starter, err), 1);
  EXPECT_EQ(err.console,
            QStringLiteral("无法启动窗口程序“C:\\v\\timesync.exe”：系统找不到指定的文件。\n"));
}

}  // namespace
}  // namespace desktop
