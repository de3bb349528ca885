// The user guide and the manual pages against the programs: every text they
// quote in 「」 is in the programs' sources, and the manual pages, rendered
// for a terminal, show no blank between two Chinese characters. Each check
// is shown failing on a stand-in, so that a pass means something.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

#include "docscheck.h"

namespace docs {
namespace {

const QDir kRoot(QStringLiteral(SOURCE_ROOT));
const QString kGroff = QStringLiteral(GROFF_PROGRAM);

// The documents, as named in messages (relative to the source tree).
const QStringList kGuide = {QStringLiteral("docs/guide/guide.md")};
const QStringList kManPages = {
    QStringLiteral("packaging/man/zh_CN/clockcfg.1"), QStringLiteral("packaging/man/zh_CN/timesync.1"),
    QStringLiteral("packaging/man/clockcfg.1"), QStringLiteral("packaging/man/timesync.1")};

QString Read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Every literal of the programs' sources; their tests are left out (they
// quote the texts too).
QStringList ProgramLiterals() {
  QStringList literals;
  for (const char* folder : {"clockcfg", "timesync", "desktop"}) {
    QDirIterator it(kRoot.filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.contains(QStringLiteral("/tests/"))) continue;
      literals << StringLiterals(Read(path));
    }
  }
  return literals;
}

TEST(DocumentedTexts, EveryQuotedTextIsInTheProgramsSources) {
  const QStringList literals = ProgramLiterals();
  ASSERT_GT(literals.size(), 1000) << "the sources were not found under " << SOURCE_ROOT;
  QStringList faults;
  for (const QString& document : kGuide + kManPages) {
    const QString text = Read(kRoot.filePath(document));
    ASSERT_FALSE(text.isEmpty()) << document.toStdString();
    const QList<Quote> quotes =
        QuotedTexts(document, document.endsWith(QStringLiteral(".1")) ? WithoutGroffEscapes(text) : text, &faults);
    // A document that quoted nothing would pass without being checked.
    EXPECT_GE(quotes.size(), document.endsWith(QStringLiteral(".md")) ? 40 : 5)
        << document.toStdString() << ": its quotes of the programs' texts are marked 「」";
    faults << UnsourcedQuotes(quotes, literals);
  }
  EXPECT_TRUE(faults.isEmpty()) << "Texts the documents quote that the programs do not have "
                                   "(mend the document, or the quote's 「」):\n"
                                << faults.join(u'\n').toStdString();
}

TEST(DocumentedTexts, ManualPagesShowNoBlankBetweenChineseCharacters) {
  for (const QString& page : kManPages) {
    SCOPED_TRACE(page.toStdString());
    const Rendered rendered = RenderManPage(kGroff, kRoot.filePath(page));
    ASSERT_TRUE(rendered.error.isEmpty()) << rendered.error.toStdString();
    ASSERT_FALSE(rendered.text.isEmpty());
    const QStringList blanks = ChineseBlanks(page, rendered.text, Read(kRoot.filePath(page)));
    EXPECT_TRUE(blanks.isEmpty()) << "Blanks between Chinese characters (keep the characters on one "
                                     "source line, or end the line with \\c):\n"
                                  << blanks.join(u'\n').toStdString();
  }
}

// The quote check on stand-ins: a small source and one line of a document.
struct QuoteCase {
  const char* name;
  QString line;      // line 3 of docs/stand-in.md
  QString message;   // the one message expected; empty: none
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

const QString kStandInSource = QStringLiteral(
    "// 注释里的文字不算\n"
    "const char c = '\"';\n"
    "QString a = QStringLiteral(\"检索完成，共检测设备%1个。\");\n"
    "QString b = QStringLiteral(\"计划表第%1行“%2”列：\"\n"
    "                           \"不是有效的地址（应如192.168.0.200）\");\n"
    "auto d = u\"导出列表…\";\n");

class QuoteCheck : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteCheck, NamesTheDocumentTheLineAndTheMissingText) {
  const QuoteCase& c = GetParam();
  QStringList faults;
  // As a manual page's source is read: its break points (\:) do not count.
  const QList<Quote> quotes =
      QuotedTexts(QStringLiteral("docs/stand-in.md"),
                  WithoutGroffEscapes(QStringLiteral("第一行\n第二行\n") + c.line + u'\n'), &faults);
  faults << UnsourcedQuotes(quotes, StringLiterals(kStandInSource));
  EXPECT_EQ(faults.join(u'\n').toStdString(), c.message.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, QuoteCheck,
    testing::Values(
        QuoteCase{"QuotedAsWritten", QStringLiteral("状态栏显示「检索完成，共检测设备3个。」"), {}},
        QuoteCase{"WithBreakPoints", QStringLiteral("「检索完成，\\:共检测设备3个。」"), {}},
        QuoteCase{"EllipsisForTheVaryingPart", QStringLiteral("显示「检索完成…」和「导出列表…」"), {}},
        QuoteCase{"AcrossAdjacentLiteralsWithQuotedValues",
                  QStringLiteral("「计划表第3行“IP地址”列：“10.0.0.300”不是有效的地址（应如192.168.0.200）」"), {}},
        QuoteCase{"AWordTheProgramsDoNotHave", QStringLiteral("状态栏显示「检索结束，共检测设备3个。」"),
                  QStringLiteral("docs/stand-in.md:3: 「检索结束，共检测设备3个。」: “检索结束，共检测设备” "
                                 "is in no text of the programs' sources")},
        QuoteCase{"TwoPiecesMissing", QStringLiteral("「共找到3台设备。」"),
                  QStringLiteral("docs/stand-in.md:3: 「共找到3台设备。」: “共找到”, “台设备。” "
                                 "are in no text of the programs' sources")},
        QuoteCase{"OnlyInAComment", QStringLiteral("「注释里的文字不算」"),
                  QStringLiteral("docs/stand-in.md:3: 「注释里的文字不算」: “注释里的文字不算” "
                                 "is in no text of the programs' sources")},
        QuoteCase{"LeftOpen", QStringLiteral("「检索完成"),
                  QStringLiteral("docs/stand-in.md:3: 「 without 」 on its line")},
        QuoteCase{"ClosedWithoutOpening", QStringLiteral("检索完成」"),
                  QStringLiteral("docs/stand-in.md:3: 」 without 「")}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank check on stand-in manual pages, rendered by groff.
struct PageCase {
  const char* name;
  QString body;     // after .TH
  QString message;  // the one message expected; empty: none
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class BlankCheck : public testing::TestWithParam<PageCase> {};

TEST_P(BlankCheck, NamesTheRenderedLine) {
  const PageCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("stand-in.1"));
  const QString source = QStringLiteral(".TH STANDIN 1\n.SH 描述\n") + c.body;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(source.toUtf8());
  file.close();
  const Rendered rendered = RenderManPage(kGroff, path);
  ASSERT_TRUE(rendered.error.isEmpty()) << rendered.error.toStdString();
  const QStringList blanks = ChineseBlanks(QStringLiteral("stand-in.1"), rendered.text, source);
  EXPECT_EQ(blanks.join(u'\n').toStdString(), c.message.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, BlankCheck,
    testing::Values(
        PageCase{"BrokenBetweenChineseCharacters", QStringLiteral("按第二次交换的结果\n设置时钟。\n"),
                 QStringLiteral("stand-in.1, rendered line 6: “按第二次交换的结果 设置时钟。”")},
        PageCase{"BrokenAfterChinesePunctuation", QStringLiteral("设置时钟，\n并记录一行。\n"),
                 QStringLiteral("stand-in.1, rendered line 6: “设置时钟， 并记录一行。”")},
        PageCase{"JoinedWithBackslashC", QStringLiteral("按第二次交换的结果\\c\n设置时钟。\n"), {}},
        PageCase{"OneLine", QStringLiteral("按第二次交换的结果设置时钟。\n"), {}},
        PageCase{"BrokenBesideLatinText", QStringLiteral("向 SNTP\n服务器查询。\n.B \\-\\-watch\n每秒一次。\n"), {}},
        PageCase{"ABlankTheSourceWrites", QStringLiteral("按钮「退  出」关闭程序。\n"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace docs
