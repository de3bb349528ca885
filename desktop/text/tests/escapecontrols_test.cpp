// What the programs print of a text from the network, a file or the command
// line: every character that could move a terminal's cursor, start a line or
// turn the order of what follows written out, and a text written out once
// left alone the second time.
#include <gtest/gtest.h>

#include <ostream>

#include "csvtable.h"
#include "escapecontrols.h"

namespace desktop {
namespace {

struct EscapeCase {
  const char* label;
  QString text;
  QString shown;
  bool controls;  // HasControls
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, WritesOutWhatATerminalWouldObey) {
  EXPECT_EQ(EscapeControls(GetParam().text), GetParam().shown);
  EXPECT_EQ(HasControls(GetParam().text), GetParam().controls);
}

// A character outside the BMP, built from its code point.
QString Astral(char32_t c) { return QString::fromUcs4(&c, 1); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(
        EscapeCase{"PlainChineseStays", QStringLiteral("一号楼母钟 CLOCK-003"), QStringLiteral("一号楼母钟 CLOCK-003"), false},
        EscapeCase{"EscapeAndLineFeedUpperCase", QStringLiteral("A\x1b[2K\r\n"), QStringLiteral("A\\x1B[2K\\x0D\\x0A"), true},
        EscapeCase{"NulTabDel", QString(QChar(0)) + QStringLiteral("\t\x7f"), QStringLiteral("\\x00\\x09\\x7F"), true},
        EscapeCase{"C1NextLineAndCsi", QStringLiteral("a\u0085b\u009bc"), QStringLiteral("a\\x85b\\x9Bc"), true},
        EscapeCase{"NoBreakSpaceStays", QStringLiteral("a\u00a0b"), QStringLiteral("a\u00a0b"), false},
        EscapeCase{"LineAndParagraphSeparators", QStringLiteral("a\u2028b\u2029"), QStringLiteral("a\\u2028b\\u2029"), true},
        EscapeCase{"RightToLeftOverride", QStringLiteral("abc\u202Egpj.exe"), QStringLiteral("abc\\u202Egpj.exe"), true},
        EscapeCase{"IsolatesZeroWidthAndMark", QStringLiteral("\u2066x\u2069\u200b\ufeff"),
                   QStringLiteral("\\u2066x\\u2069\\u200B\\uFEFF"), true},
        EscapeCase{"SoftHyphen", QStringLiteral("ab\u00adc"), QStringLiteral("ab\\xADc"), true},
        EscapeCase{"FormatCharacterAboveBmp", QStringLiteral("a") + Astral(0xE0001), QStringLiteral("a\\U000E0001"), true},
        EscapeCase{"EmojiAboveBmpStays", Astral(0x1F600), Astral(0x1F600), false},
        EscapeCase{"LoneSurrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QStringLiteral("a\\uD800b"), true},
        EscapeCase{"WindowsPathStays", QStringLiteral("C:\\Users\\技术员\\x.csv"), QStringLiteral("C:\\Users\\技术员\\x.csv"), false},
        EscapeCase{"UncPathStays", QStringLiteral("\\\\server\\share"), QStringLiteral("\\\\server\\share"), false},
        EscapeCase{"WrittenOutOnceStaysSo", QStringLiteral("a\\x1Bb\\u202E"), QStringLiteral("a\\x1Bb\\u202E"), false},
        EscapeCase{"BackslashBeforeAControl", QStringLiteral("\\\x1b"), QStringLiteral("\\\\x1B"), true}),
    [](const auto& info) { return std::string(info.param.label); });

// Escaping twice is escaping once, for every text made of these pieces (up
// to four): a terminal that writes out what it prints may be given a text
// already written out, and shows it as it was. Nothing written out is left.
TEST(Escape, TwiceIsOnce) {
  const QString pieces[] = {QStringLiteral("\\"), QStringLiteral("x1B"), QStringLiteral("\x1b"),
                            QStringLiteral("\u202e"), QStringLiteral("a"), Astral(0xE0001),
                            QStringLiteral("\u2028"), QString(QChar(0xDC00))};
  int checked = 0;
  for (int n = 0; n <= 4; ++n) {
    int combinations = 1;
    for (int i = 0; i < n; ++i) combinations *= std::size(pieces);
    for (int k = 0; k < combinations; ++k) {
      QString text;
      for (int i = 0, rest = k; i < n; ++i, rest /= std::size(pieces)) text += pieces[rest % std::size(pieces)];
      const QString once = EscapeControls(text);
      ASSERT_FALSE(HasControls(once)) << once.toStdString();
      ASSERT_EQ(EscapeControls(once), once) << once.toStdString();
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1 + 8 + 64 + 512 + 4096);
}

TEST(CsvLine, FieldsQuotedWhereTheyMustBe) {
  const struct {
    QStringList fields;
    QString line;
  } cases[] = {
      {{QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("x")},
       QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",x\r\n")},
      {{QStringLiteral("一\r\n二"), QString(), QStringLiteral("三")}, QStringLiteral("\"一\r\n二\",,三\r\n")},
      {{QStringLiteral("plain")}, QStringLiteral("plain\r\n")},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvLine(c.fields), c.line) << c.line.toStdString();
  EXPECT_EQ(Utf8WithBom(QStringLiteral("表")), QByteArray("\xEF\xBB\xBF\xE8\xA1\xA8"));
}

}  // namespace
}  // namespace desktop
