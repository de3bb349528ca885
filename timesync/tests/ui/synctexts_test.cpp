// The texts of the time-sync client: integer entry forms and log times.
#include <gtest/gtest.h>

#include "synctexts.h"

namespace timesync {
namespace {

// One row of the parse table: the text as UTF-8 and the expected value, where nullopt means
// ParseInteger must reject the text.
struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;
};

// The rows accept an optional sign before decimal digits or a hex prefix of '$', '0x', '0X' or
// 'X', so "-$10" is -16. Hex above 7FFFFFFF is rejected rather than wrapped to a negative value,
// and blanks, exponents, points and full-width digits are all errors.
TEST(ParseInteger, AcceptsDecimalAndHexadecimalFormsWithinThirtyTwoBits) {
  const IntegerCase cases[] = {
      {"123", 123},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"$C8", 200},
      {"0x1f", 31},
      {"X10", 16},
      {"-$10", -16},
      {"+0XfF", 255},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"$7FFFFFFF", 2147483647},
      {"2147483648", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999", std::nullopt},
      {"", std::nullopt},
      {" 123", std::nullopt},
      {"123 ", std::nullopt},
      {"12a", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"--1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"１２３", std::nullopt},  // full-width digits
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(QString::fromUtf8(c.text)), c.value);
  }
}

TEST(StrToInt, NamesTheTextInItsError) {
  try {
    StrToInt(QStringLiteral("六十"));
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("'六十' is not a valid integer value"));
  }
}

TEST(LogTimeText, TwoDigitFieldsAndMillisecondsRoundedOnce) {
  // Worked: 9:05:03 and 42 ms gives 09:05:03:042, with two digits each for hour, minute and
  // second, three for milliseconds, and colons between them.
  EXPECT_EQ(LogTimeText(FromCalendar(2024, 5, 17, 9, 5, 3, 42)), QStringLiteral("09:05:03:042"));
  EXPECT_EQ(LogTimeText(FromCalendar(2024, 5, 17, 23, 59, 59, 999)), QStringLiteral("23:59:59:999"));
  // 0.4 ms before midnight rounds to the next day's 00:00:00.000, not to
  // 23:59:59:1000 or 23:59:60.
  EXPECT_EQ(LogTimeText(FromCalendar(2024, 5, 18, 0, 0, 0, 0) - 0.0004 / kSecondsPerDay),
            QStringLiteral("00:00:00:000"));
}

}  // namespace
}  // namespace timesync
