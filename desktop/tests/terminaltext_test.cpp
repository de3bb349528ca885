// Text for a terminal of 80 columns: display widths, lines broken where a
// reader expects, and --help laid out by display width.
#include <gtest/gtest.h>

#include <QCommandLineOption>

#include "commandline.h"
#include "terminaltext.h"

namespace desktop {
namespace {

// One text and the number of terminal columns it is expected to fill; the name labels a failing
// case.
struct WidthCase {
  const char* name;
  const char16_t* text;
  int width;
};

// Worked sum for the second case: "--server <" is 10 narrow columns, 地址 adds 2 each, ">" adds 1,
// giving 15. The emoji is one character across two UTF-16 units, and it and 钟 take two columns
// each, giving 4.
TEST(DisplayWidth, ChineseTakesTwoColumnsMarksNone) {
  const WidthCase cases[] = {
      {"ascii", u"--server", 8},
      {"chinese and ascii", u"--server <地址>", 15},
      {"full-width punctuation", u"（，。）", 8},
      {"ambiguous arrows and quotes stay narrow", u"“a” → …", 7},
      {"combining mark", u"e\u0301", 1},
      {"emoji outside the basic plane", u"钟\U0001F600", 4},
      {"empty", u"", 0},
  };
  for (const WidthCase& c : cases)
    EXPECT_EQ(DisplayWidth(QString::fromUtf16(c.text)), c.width) << c.name;
}

// The expected lines include the "> " first-line prefix or the "  " continuation prefix that the
// call below passes.
struct WrapCase {
  const char* name;
  const char16_t* text;
  int width;
  QStringList lines;
};

// The prefixes count against the width. At width 8, two columns go to the prefix, leaving 6, so
// 一二三四五六 splits three and three. At width 6, "abcdefghij" gets 4 columns per line: abcd, efgh, ij.
TEST(WrapToWidth, BreaksWhereAReaderExpects) {
  const WrapCase cases[] = {
      {"fits", u"与 --apply 同用", 80, {"> 与 --apply 同用"}},
      {"between Chinese characters", u"一二三四五六", 8, {"> 一二三", "  四五六"}},
      {"never before closing punctuation", u"一二三，四五", 8, {"> 一二", "  三，", "  四五"}},
      {"after closing punctuation before ascii", u"一，abc def", 7, {"> 一，", "  abc", "  def"}},
      {"a blank beside Chinese holds", u"一二三与 --apply 同用", 12,
       {"> 一二三", "  与 --apply", "  同用"}},
      {"never after opening punctuation", u"一二（三四）", 8, {"> 一二", "  （三", "  四）"}},
      {"after punctuation rather than inside a word", u"一二三四，五六七八", 16,
       {"> 一二三四，", "  五六七八"}},
      {"inside a word when punctuation would leave too little", u"一，二三四五六七八", 16,
       {"> 一，二三四五六", "  七八"}},
      {"a run without a break is cut", u"abcdefghij", 6, {"> abcd", "  efgh", "  ij"}},
      {"a line feed starts a line and keeps its indent", u"a\n  b", 80, {"> a", "    b"}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList lines = WrapToWidth(QString::fromUtf16(c.text), c.width, QStringLiteral("> "),
                                          QStringLiteral("  "));
    EXPECT_EQ(lines, c.lines) << lines.join(u'|').toStdString();
    // Each produced line, prefix included, must fit the width, whatever the expected lines say.
    for (const QString& line : lines) EXPECT_LE(DisplayWidth(line), c.width) << line.toStdString();
  }
}

// --help: the descriptions start in one column, counted in display columns,
// every line fits 80, and a Chinese word stays with the option it names.
TEST(HelpText, ColumnsByDisplayWidthIn80Columns) {
  // The long "yes" description forces wrapping around the repeated "与 --apply".
  const QList<QCommandLineOption> options = {
      {{"h", "help"}, QStringLiteral("显示帮助。")},
      {"server", QStringLiteral("与 --diagnose 一起：服务器地址（默认192.168.0.69）。"),
       QStringLiteral("地址")},
      {"port", QStringLiteral("与 --diagnose 一起：服务器端口号（默认123）。"), QStringLiteral("端口")},
      {"yes",
       QStringLiteral("确实发送，逐个配置模块并列出结果。计划表每一行的模块都找到、修改全部确认成功时"
                      "退出状态为0，否则为1。与 --apply 同用，与 --apply 同用，与 --apply 同用。")},
  };
  // A hidden option must not appear anywhere in the help.
  QCommandLineOption hidden(QStringLiteral("secret"), QStringLiteral("不显示"));
  hidden.setFlags(QCommandLineOption::HiddenFromHelp);
  const QString text =
      HelpText(QStringLiteral("timesync"), QStringLiteral("说明。"), QList{options} << hidden);
  const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.value(0), QStringLiteral("用法：timesync [选项]"));
  EXPECT_FALSE(text.contains(QStringLiteral("secret")));
  int column = -1;
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    EXPECT_LE(DisplayWidth(line), kTerminalColumns);
    // These two checks keep 与 from ending a line and --apply from starting one, so the Chinese
    // word stays with the option it names.
    EXPECT_FALSE(line.trimmed() == QStringLiteral("与") || line.trimmed().endsWith(QStringLiteral(" 与")));
    EXPECT_FALSE(line.trimmed().startsWith(QStringLiteral("--apply")));
    // Only option lines start with two blanks and a dash; wrapped continuation lines are skipped.
    if (!line.startsWith(QStringLiteral("  -"))) continue;
    // Where the description starts: after the names and two blanks.
    const qsizetype gap = line.indexOf(QStringLiteral("  "), 2);
    qsizetype start = gap;
    while (start < line.size() && line[start] == u' ') ++start;
    // Measured in display columns, not code units, because a name such as <地址> takes more columns
    // than it has characters.
    const int at = DisplayWidth(QStringView(line).left(start));
    if (column < 0) column = at;
    EXPECT_EQ(at, column) << "descriptions in one column";
  }
  // "--server <地址>" fills 15 columns and "--port <端口>" fills 13, so port gets two more blanks to
  // reach the same column.
  EXPECT_TRUE(text.contains(QStringLiteral("--server <地址>  与 --diagnose")));
  EXPECT_TRUE(text.contains(QStringLiteral("--port <端口>    与 --diagnose"))) << text.toStdString();
}

// The notices a program points to from --version, per platform.
TEST(VersionText, FirstLineQtCopyrightAndTheNotices) {
  const QString dir = QStringLiteral("/opt/vestrel/bin");
#ifdef Q_OS_WIN
  const QString notices = QStringLiteral("\\opt\\vestrel\\bin\\第三方软件许可.txt");
#else
  const QString notices = QStringLiteral("/opt/vestrel/share/doc/vestrel-time-tools/copyright");
#endif
  EXPECT_EQ(NoticesPath(dir), notices);
  const QStringList lines = VersionText(QStringLiteral("clockcfg"), QStringLiteral("1.2.3"), dir).split(u'\n');
  // The text ends with a line end, so the split yields four lines and an empty part.
  ASSERT_EQ(lines.size(), 5);  // the last one empty: the text ends with a line end
  EXPECT_EQ(lines[0], QStringLiteral("clockcfg 1.2.3"));
  // qVersion() is the Qt version at run time.
  EXPECT_EQ(lines[1], QStringLiteral("Qt ") + QLatin1String(qVersion()));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Copyright © "))) << lines[2].toStdString();
  EXPECT_EQ(lines[3], QStringLiteral("许可条款与第三方软件许可：") + notices);
}

}  // namespace
}  // namespace desktop
