// The address entries: what the operator may type and what is refused.
#include <gtest/gtest.h>

#include <optional>

#include "addressfield.h"

namespace clockcfg {
namespace {

// Each case pairs a name with text as the operator types it and the bytes ParseAddressField must
// return, in the order written; std::nullopt marks text that must be refused.
struct AddressCase {
  const char* name;
  const char16_t* text;
  std::optional<Ipv4Address> expected;  // nothing: refused
};

// gtest prints a failing parameter through PrintTo, so a failure shows the case name instead of
// the raw struct bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// One address reached through several spellings, so that the accepted cases differ only in how the
// text is written.
constexpr Ipv4Address k192_168_0_200{192, 168, 0, 200};

// Accepted forms: blanks (space, tab, CR, LF) around parts, leading zeros, a plus sign, hex after
// 0x, 0X, x, X or $, minus on zero, and a whole part in double quotes. Refused forms: anything but
// exactly four parts, an empty part, a value outside 0 to 255, digits or dots outside ASCII, and
// numbers too wide for 32 bits.
const AddressCase kCases[] = {
    {"plain", u"192.168.0.200", k192_168_0_200},
    {"leading_zeros", u"192.168.000.200", k192_168_0_200},
    {"blank_around_every_dot_and_end", u" 192 . 168 . 0 . 200 ", k192_168_0_200},
    {"tabs_and_newline_as_blanks", u"\t192\t.168.\n0.200\r", k192_168_0_200},
    {"hex_0x", u"0x0A.0X0b.x0C.X0d", Ipv4Address{10, 11, 12, 13}},
    {"hex_dollar", u"$0A.$ff.$Fe.$00", Ipv4Address{10, 255, 254, 0}},
    {"plus_sign", u"+1.+0x02.+$03.4", Ipv4Address{1, 2, 3, 4}},
    {"minus_zero", u"-0.168.0.200", Ipv4Address{0, 168, 0, 200}},
    {"all_zero", u"0.0.0.0", Ipv4Address{0, 0, 0, 0}},
    {"all_ones", u"255.255.255.255", Ipv4Address{255, 255, 255, 255}},
    {"quoted_parts", u"\"192\".168.\"0\".200", k192_168_0_200},
    {"first_number_first_byte", u"10.0.0.1", Ipv4Address{10, 0, 0, 1}},
    {"three_parts", u"192.168.0", std::nullopt},
    {"five_parts", u"192.168.0.200.1", std::nullopt},
    {"empty_part", u"192.168..200", std::nullopt},
    {"empty_part_between_blanks", u"192.168. .200", std::nullopt},
    {"leading_dot", u".168.0.200", std::nullopt},
    {"trailing_dot", u"192.168.0.", std::nullopt},
    {"four_parts_and_trailing_dot", u"192.168.0.200.", std::nullopt},
    {"blank_inside_number", u"192.168.0.2 00", std::nullopt},
    {"above_255", u"192.168.0.256", std::nullopt},
    {"negative", u"-1.168.0.200", std::nullopt},
    {"empty_text", u"", std::nullopt},
    {"only_blanks", u"   ", std::nullopt},
    {"letters", u"192.168.a.200", std::nullopt},
    {"sign_alone", u"192.168.+.200", std::nullopt},
    {"hex_prefix_alone", u"192.168.$.200", std::nullopt},
    {"0x_alone", u"192.168.0x.200", std::nullopt},
    {"digits_after_hex_not_hex", u"192.168.0x1g.200", std::nullopt},
    {"decimal_with_hex_digit", u"192.168.1a.200", std::nullopt},
    {"beyond_32_bits", u"192.168.99999999999999999999.200", std::nullopt},
    {"int32_min", u"192.168.-2147483648.200", std::nullopt},
    {"fullwidth_digits", u"１９２.168.0.200", std::nullopt},
    {"fullwidth_dot", u"192。168.0.200", std::nullopt},
    {"quoted_part_with_blank", u"\"19 2\".168.0.200", std::nullopt},
    {"doubled_quote_inside", u"\"1\"\"\".168.0.200", std::nullopt},
};

class ParseAddressFieldTest : public testing::TestWithParam<AddressCase> {};

// Comparing optionals covers both outcomes at once: nullopt equals nullopt for a refusal, and
// accepted text must give the same four bytes.
TEST_P(ParseAddressFieldTest, YieldsTheWrittenBytesOrRefuses) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(ParseAddressField(QStringView(c.text)), c.expected);
}

// The case name becomes the test name, so every name must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ParseAddressFieldTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Dots and blanks both split; a trailing dot leaves an empty last part unless a blank follows it;
// a leading dot gives an empty first part.
TEST(CutAddressParts, DotsBlanksAndQuotes) {
  EXPECT_EQ(CutAddressParts(u"1.2.3."), (QStringList{"1", "2", "3", ""}));
  EXPECT_EQ(CutAddressParts(u"1.2.3. "), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(CutAddressParts(u".1"), (QStringList{"", "1"}));
  EXPECT_EQ(CutAddressParts(u"1 2"), (QStringList{"1", "2"}));
  // Inside quotes a doubled quote stands for one quote character, and the quotes themselves are
  // dropped.
  EXPECT_EQ(CutAddressParts(u"\"a\"\"b\".c"), (QStringList{"a\"b", "c"}));
  // A character of code 0 ends the text.
  EXPECT_EQ(CutAddressParts(QStringView(u"1.2\0.3.4", 8)), (QStringList{"1", "2"}));
}

}  // namespace
}  // namespace clockcfg
