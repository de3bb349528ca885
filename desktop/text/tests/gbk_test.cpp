// Module names to and from GBK: Qt's codec on Linux, code page 936 on
// Windows (run under Wine). Both must give the same bytes and texts.
#include <gtest/gtest.h>

#include "gbk.h"

namespace desktop {
namespace {

struct GbkCase {
  const char* label;
  QString text;
  QByteArray bytes;
};

void PrintTo(const GbkCase& c, std::ostream* os) { *os << c.label; }

class GbkRoundTrip : public ::testing::TestWithParam<GbkCase> {};

TEST_P(GbkRoundTrip, EncodesAndDecodesAlike) {
  const GbkCase& c = GetParam();
  // The Empty case expects EncodeGbk to give an empty byte array, not nullopt.
  EXPECT_EQ(EncodeGbk(c.text), std::optional<QByteArray>(c.bytes));
  EXPECT_EQ(DecodeGbk(c.bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkRoundTrip,
    ::testing::Values(GbkCase{"Empty", QString(), QByteArray()},
                      GbkCase{"Ascii", QStringLiteral("CLOCK-003"), QByteArray("CLOCK-003")},
                      GbkCase{"Chinese", QStringLiteral("测试"), QByteArray("\xB2\xE2\xCA\xD4")},
                      GbkCase{"Mixed", QStringLiteral("一号楼母钟A"),
                              QByteArray("\xD2\xBB\xBA\xC5\xC2\xA5\xC4\xB8\xD6\xD3" "A")}),
    [](const auto& info) { return std::string(info.param.label); });

// An emoji and Hangul have no GBK form, so EncodeGbk must give nullopt rather than bytes with a
// substitute character in them.
TEST(Gbk, CharactersWithoutAGbkFormAreRefusedNotReplaced) {
  for (const QString& text : {QStringLiteral("钟😀"), QStringLiteral("한국")})
    EXPECT_EQ(EncodeGbk(text), std::nullopt) << text.toStdString();
}

TEST(Gbk, LoneLeadByteAtTheEndIsDroppedAndBadBytesKeepTheRest) {
  EXPECT_EQ(DecodeGbk(QByteArray("AB\xB2")), QStringLiteral("AB"));
  // \xB2 pairs with \xE2 to give 测; the final \xCA is a lead byte with no partner, so it is
  // dropped.
  EXPECT_EQ(DecodeGbk(QByteArray("\xB2\xE2\xCA")), QStringLiteral("测"));
  // \xFF is outside the lead-byte range 0x81–0xFE, so the scan passes it on as a single byte; only
  // the characters around it are checked, not what it becomes.
  const QString bad = DecodeGbk(QByteArray("A\xFF" "B"));
  EXPECT_TRUE(bad.startsWith(u'A') && bad.endsWith(u'B')) << bad.toStdString();
}

}  // namespace
}  // namespace desktop
