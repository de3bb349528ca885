// Pure parts of the time-sync core: calendar breakdown, millisecond gaps,
// NTP timestamp conversions (with a given zone bias), the request's bytes,
// the reply rejection rules and the rounding before the clock is set.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "clocksetter.h"
#include "localinstant.h"
#include "sntpclient.h"
#include "sntppacket.h"
#include "udpsocket.h"

namespace timesync {
namespace {

// Converts between minutes and the day fractions in which biases and instants are kept; the
// SystemTimeBias tests use it the other way, turning a bias back into minutes.
constexpr double kMinutesPerDay = 1440.0;
// A zone eight hours east of UTC has local = UTC + 480 min, so its bias is -480 / 1440 = -1/3 day;
// later tests add 1.0 / 3 to a UTC instant to get its local time.
constexpr double kUtcPlus8 = -480 / kMinutesPerDay;  // bias = UTC - local
// Five hours west: local = UTC - 300 min, so the bias is +300 / 1440 ≈ 0.2083 day.
constexpr double kUtcMinus5 = 300 / kMinutesPerDay;
// 2024-01-01 00:00:00 UTC; top bit set, so era 0.
constexpr std::uint32_t kNtp2024 = 3'913'056'000u;

// Takes day_of_week after day, in the field order of CalendarTime; the rows number it 1 for Sunday
// up to 7 for Saturday (2024-01-01, a Monday, is 2).
CalendarTime Cal(int y, int mo, int d, int dow, int h, int mi, int s, int ms) {
  return CalendarTime{y, mo, d, dow, h, mi, s, ms};
}

// Compares calendars as text, so a failing EXPECT_EQ prints every field of both sides at once
// rather than one bare mismatch.
std::string Show(const CalendarTime& c) {
  // The formatted text is 25 characters for a four-digit year; 64 leaves room for wider fields,
  // and snprintf cuts rather than overruns if one is ever wider.
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d(%d) %02d:%02d:%02d.%03d", c.year,
                c.month, c.day, c.day_of_week, c.hour, c.minute, c.second, c.millisecond);
  return text;
}

// ---- Calendar breakdown ----------------------------------------------------

struct CalendarRow {
  // Passed to SCOPED_TRACE, so a failing row names itself in the test output.
  const char* name;
  LocalInstant instant;
  CalendarTime expected;
};

// ToCalendar rounds to the nearest millisecond before splitting the instant into fields, so a
// carry from rounding can move every field up to the year, as the last-millisecond-of-2023 row
// shows.
TEST(LocalInstantTest, BreaksInstantsIntoRoundedCalendarFields) {
  const LocalInstant last_ms_of_2023 = FromCalendar(2023, 12, 31, 23, 59, 59, 999);
  const LocalInstant noon = FromCalendar(2025, 6, 15, 12, 0, 0, 0);
  // One millisecond as a fraction of a day; 0.4 * ms and 0.6 * ms land on either side of the
  // rounding midpoint.
  const double ms = 1 / kMillisecondsPerDay;
  // Instant 0.0 is 1899-12-30 and 2.0 is 1900-01-01, the NTP epoch. Adding one day to 2100-02-28
  // gives March 1, because 2100 is divisible by 100 but not by 400.
  const std::vector<CalendarRow> rows = {
      {"day zero is a Saturday", 0.0, Cal(1899, 12, 30, 7, 0, 0, 0, 0)},
      {"instant 2.0 starts the NTP era", 2.0, Cal(1900, 1, 1, 2, 0, 0, 0, 0)},
      {"leap day with every field set", FromCalendar(2024, 2, 29, 13, 34, 56, 789),
       Cal(2024, 2, 29, 5, 13, 34, 56, 789)},
      {"2100 is no leap year", FromCalendar(2100, 2, 28, 0, 0, 0, 0) + 1,
       Cal(2100, 3, 1, 2, 0, 0, 0, 0)},
      {"0.4 ms rounds down", noon + 0.4 * ms, Cal(2025, 6, 15, 1, 12, 0, 0, 0)},
      {"0.6 ms rounds up", noon + 0.6 * ms, Cal(2025, 6, 15, 1, 12, 0, 0, 1)},
      {"rounding carries into the next year", last_ms_of_2023 + 0.6 * ms,
       Cal(2024, 1, 1, 2, 0, 0, 0, 0)},
      {"era 1 starts 2036-02-07 06:28:16", FromCalendar(2036, 2, 7, 6, 28, 16, 0),
       Cal(2036, 2, 7, 5, 6, 28, 16, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Show(ToCalendar(row.instant)), Show(row.expected));
  }
}

// FromCalendar counts whole days since 1899-12-30 and adds the time of day as a fraction: 12:00
// adds 0.5 and 06:00 adds 0.25. These values are exact in binary, so exact double equality is safe
// here.
TEST(LocalInstantTest, FromCalendarCountsDaysSince18991230) {
  EXPECT_EQ(FromCalendar(1899, 12, 30, 12, 0, 0, 0), 0.5);
  EXPECT_EQ(FromCalendar(1900, 1, 1, 0, 0, 0, 0), 2.0);
  EXPECT_EQ(FromCalendar(1900, 1, 2, 0, 0, 0, 0), 3.0);
  EXPECT_EQ(FromCalendar(2024, 1, 1, 6, 0, 0, 0), 45292.25);
}

TEST(LocalInstantTest, CalendarFieldsSurviveTheRoundTrip) {
  int checked = 0;
  // The years cover the earliest era-0 value (1968), a century leap year (2000), the era change
  // (2036) and dates past 2100. Millisecond steps of 37 give 28 values from 0 to 999.
  for (int year : {1968, 2000, 2026, 2036, 2103})
    for (int ms = 0; ms < 1000; ms += 37) {
      const CalendarTime c = ToCalendar(FromCalendar(year, 7, 31, 23, 59, 58, ms));
      // day_of_week is taken from the result itself, so only the other seven fields are checked in
      // the round trip.
      ASSERT_EQ(Show(c), Show(Cal(year, 7, 31, c.day_of_week, 23, 59, 58, ms)));
      ++checked;
    }
  // Confirms that 5 years × 28 milliseconds rows actually ran, so a loop that stops early cannot
  // pass unnoticed.
  EXPECT_EQ(checked, 5 * 28);
}

struct GapRow {
  const char* name;
  LocalInstant a;
  LocalInstant b;
  std::int64_t expected;
};

TEST(LocalInstantTest, MillisecondGapIsWholeSymmetricAndCut) {
  const LocalInstant t = FromCalendar(2026, 12, 15, 9, 41, 7, 123);
  const double ms = 1 / kMillisecondsPerDay;
  const std::vector<GapRow> rows = {
      {"same instant", t, t, 0},
      {"0.9 ms is cut to 0", t, t + 0.9 * ms, 0},
      {"1.9 ms is cut to 1", t + 1.9 * ms, t, 1},
      {"200 ms apart on the calendar", FromCalendar(2026, 12, 15, 9, 41, 7, 323), t, 200},
      {"199 ms apart on the calendar", FromCalendar(2026, 12, 15, 9, 41, 7, 322), t, 199},
      {"a whole day", t + 1, t, 86'400'000},
      {"a day backwards", FromCalendar(2026, 12, 14, 9, 41, 7, 123), t, 86'400'000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MillisecondGap(row.a, row.b), row.expected);
    EXPECT_EQ(MillisecondGap(row.b, row.a), row.expected);
  }
}

// FromCalendar must accept milliseconds above 999 and carry them into seconds and minutes: 954 +
// 3001 ms starting at second 56 lands in the next minute.
TEST(LocalInstantTest, WholeMillisecondGapsAreExactAcrossTheDay) {
  // Half of such pairs came out one short when the raw product was cut.
  int checked = 0;
  // The seconds run 0, 7, …, 56 (9 values) and the start milliseconds run 0, 53, …, 954 (19
  // values). With five gaps that makes 855 pairs.
  for (int second = 0; second < 60; second += 7)
    for (int from_ms = 0; from_ms < 1000; from_ms += 53)
      for (int gap : {1, 199, 200, 1000, 3001}) {
        const LocalInstant a = FromCalendar(2031, 5, 20, 17, 3, second, from_ms);
        const LocalInstant b = FromCalendar(2031, 5, 20, 17, 3, second, from_ms + gap);
        ASSERT_EQ(MillisecondGap(a, b), gap) << second << "." << from_ms << " + " << gap;
        ++checked;
      }
  EXPECT_EQ(checked, 9 * 19 * 5);
}

// ---- NTP timestamps ----------------------------------------------------------

struct FromNtpRow {
  const char* name;
  NtpTimestamp ts;
  double bias;
  CalendarTime expected;
};

// By the era rule, seconds with the top bit set are era 0 (1968 to 2036) and seconds with it clear
// are era 1 (from 2036-02-07 06:28:16). The fraction is cut rather than rounded, so 0xFFFFFFFF
// gives 999 ms. Local time is UTC minus the bias, so a bias of -1/3 day puts the clock eight hours
// later.
TEST(NtpTimestampTest, ReadsSecondsByTheEraRuleAndCutsTheFraction) {
  const std::vector<FromNtpRow> rows = {
      {"2024 at UTC, fraction 0", {kNtp2024, 0}, 0.0, Cal(2024, 1, 1, 2, 0, 0, 0, 0)},
      {"fraction 0x80000000 is exactly 500 ms", {kNtp2024, 0x8000'0000u}, 0.0,
       Cal(2024, 1, 1, 2, 0, 0, 0, 500)},
      {"fraction 0xFFFFFFFF is cut to 999 ms", {kNtp2024, 0xFFFF'FFFFu}, 0.0,
       Cal(2024, 1, 1, 2, 0, 0, 0, 999)},
      {"UTC+8 is eight hours later", {kNtp2024, 0x8000'0000u}, kUtcPlus8,
       Cal(2024, 1, 1, 2, 8, 0, 0, 500)},
      {"UTC-5 falls on the day before", {kNtp2024, 0x8000'0000u}, kUtcMinus5,
       Cal(2023, 12, 31, 1, 19, 0, 0, 500)},
      {"lowest top-bit value is 1968", {0x8000'0000u, 0}, 0.0,
       Cal(1968, 1, 20, 7, 3, 14, 8, 0)},
      {"last second of era 0", {0xFFFF'FFFFu, 0}, 0.0, Cal(2036, 2, 7, 5, 6, 28, 15, 0)},
      {"seconds 0 are the start of era 1", {0, 0}, 0.0, Cal(2036, 2, 7, 5, 6, 28, 16, 0)},
      {"seconds 86400 are a day into era 1", {86'400, 0x8000'0000u}, 0.0,
       Cal(2036, 2, 8, 6, 6, 28, 16, 500)},
      {"a day into era 1 at UTC+8", {86'400, 0x8000'0000u}, kUtcPlus8,
       Cal(2036, 2, 8, 6, 14, 28, 16, 500)},
      {"2040 is read after 2036, not in 1904", {123'010'304u, 0}, 0.0,
       Cal(2040, 1, 1, 1, 0, 0, 0, 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Show(ToCalendar(FromNtpTimestamp(row.ts, row.bias))), Show(row.expected));
  }
}

// The values in time order are 1968, 2024, the last second of era 0, then 0, 86,400 and 2^31 - 1
// seconds into era 1. The check is that the wrap at 2^32 does not put the later instants first.
TEST(NtpTimestampTest, LaterSecondsAreLaterInstantsAcrossTheEraChange) {
  const std::vector<std::uint32_t> in_time_order = {0x8000'0000u, kNtp2024, 0xFFFF'FFFFu, 0,
                                                    86'400, 0x7FFF'FFFFu};
  for (std::size_t i = 1; i < in_time_order.size(); ++i)
    EXPECT_LT(FromNtpTimestamp({in_time_order[i - 1], 0}, 0.0),
              FromNtpTimestamp({in_time_order[i], 0}, 0.0))
        << in_time_order[i - 1] << " then " << in_time_order[i];
}

struct ToNtpRow {
  const char* name;
  LocalInstant instant;
  double bias;
  NtpTimestamp expected;
};

// This is the inverse of FromNtpTimestamp. 123 ms is 0.123 × 2^32 = 528,280,977.408 units, written
// as 528,280,978: read back with cutting, 978 gives 123 ms, whereas 977 would give 122. Seconds
// past 2^32 keep only their low 32 bits.
TEST(NtpTimestampTest, WritesUtcSecondsAndFraction) {
  const std::vector<ToNtpRow> rows = {
      {"instant 2.0 is zero", 2.0, 0.0, {0, 0}},
      {"instant 3.0 is one day", 3.0, 0.0, {86'400, 0}},
      {"UTC+8 local 08:00:00.500 is 2024 UTC midnight",
       FromCalendar(2024, 1, 1, 8, 0, 0, 500), kUtcPlus8, {kNtp2024, 0x8000'0000u}},
      {"UTC-5 local evening before", FromCalendar(2023, 12, 31, 19, 0, 0, 0), kUtcMinus5,
       {kNtp2024, 0}},
      {"123 ms, fraction rounded up", FromCalendar(2024, 1, 1, 0, 0, 0, 123), 0.0,
       {kNtp2024, 528'280'978u}},
      {"999 ms", FromCalendar(2024, 1, 1, 0, 0, 0, 999), 0.0, {kNtp2024, 4'290'672'329u}},
      {"2040 wraps modulo 2^32", FromCalendar(2040, 1, 1, 0, 0, 0, 0), 0.0, {123'010'304u, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const NtpTimestamp got = ToNtpTimestamp(row.instant, row.bias);
    EXPECT_EQ(got.seconds, row.expected.seconds);
    EXPECT_EQ(got.fraction, row.expected.fraction);
  }
}

// Runs three biases, years on both sides of the era change, and milliseconds 0 to 988 in steps of
// 13 (77 values): 3 × 5 × 77 = 1155 round trips.
TEST(NtpTimestampTest, WholeMillisecondInstantsComeBackUnchanged) {
  // The server echoes the request's transmit time as T1; a lost millisecond
  // there would skew the offset by half a millisecond.
  int checked = 0;
  for (double bias : {0.0, kUtcPlus8, kUtcMinus5})
    for (int year : {1990, 2026, 2035, 2037, 2100})
      for (int ms = 0; ms < 1000; ms += 13) {
        const LocalInstant x = FromCalendar(year, 3, 9, 10, 11, 12, ms);
        ASSERT_EQ(MillisecondGap(FromNtpTimestamp(ToNtpTimestamp(x, bias), bias), x), 0)
            << year << " ms " << ms << " bias " << bias;
        ++checked;
      }
  EXPECT_EQ(checked, 3 * 5 * 77);
}

// The client reads its bias through the injected function at each conversion. The lambda captures
// `bias` by reference, so changing it after construction changes every later conversion.
TEST(NtpTimestampTest, ClientConvertsWithTheBiasOfTheMoment) {
  double bias = 0.0;
  TSntpClient client({.now = [] { return 45'000.0; }, .bias = [&] { return bias; }});
  EXPECT_EQ(client.LocalTimeBias(), 0.0);
  const LocalInstant utc = client.FromNtpTimestamp(kNtp2024, 0);
  bias = kUtcPlus8;
  // With a bias of -1/3 day the same timestamp reads eight hours later, so it equals utc + 1/3.
  EXPECT_EQ(MillisecondGap(client.FromNtpTimestamp(kNtp2024, 0), utc + 1.0 / 3), 0);
  // The bias is still UTC+8 here, so local 08:00 on 2024-01-01 converts to UTC midnight, which is
  // kNtp2024 with fraction 0.
  EXPECT_EQ(client.ToNtpTimestamp(FromCalendar(2024, 1, 1, 8, 0, 0, 0)),
            (NtpTimestamp{kNtp2024, 0}));
}

// ---- Packets -------------------------------------------------------------------

TEST(SntpPacketTest, RequestIs0x1BThenZerosThenTheTransmitTime) {
  // Byte 0 is 0x1B: leap indicator 0, version 3, mode 3 (client). The only other bytes set are the
  // transmit timestamp at offset 40, seconds then fraction, both big-endian.
  const SntpPacket p = BuildSntpRequest({0x1122'3344u, 0xAABB'CCDDu});
  SntpPacket expected{};
  expected[0] = 0x1B;
  const std::uint8_t transmit[8] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
  std::copy(std::begin(transmit), std::end(transmit), expected.begin() + 40);
  EXPECT_EQ(p, expected);
  EXPECT_EQ(ReadTimestamp(p, sntp_offset::kTransmit), (NtpTimestamp{0x1122'3344u, 0xAABB'CCDDu}));
}

TEST(SntpPacketTest, TimestampsAreReadBigEndianAtTheirOffsets) {
  SntpPacket p{};
  // Each byte holds its own index, so the value read back shows exactly which bytes were taken:
  // originate at 24, receive at 32, transmit at 40, each 8 bytes wide.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(ReadTimestamp(p, sntp_offset::kOriginate), (NtpTimestamp{0x18191A1Bu, 0x1C1D1E1Fu}));
  EXPECT_EQ(ReadTimestamp(p, sntp_offset::kReceive), (NtpTimestamp{0x20212223u, 0x24252627u}));
  EXPECT_EQ(ReadTimestamp(p, sntp_offset::kTransmit), (NtpTimestamp{0x28292A2Bu, 0x2C2D2E2Fu}));
  // An 8-byte read at offset 41 would need byte 48, one past the 48-byte packet, so it yields an
  // all-zero timestamp instead.
  EXPECT_EQ(ReadTimestamp(p, 41), NtpTimestamp{});  // would run past the end
  // The write covers bytes 32 to 39 only; bytes 31 and 40 keep their index values, which shows it
  // neither starts early nor spills over.
  WriteTimestamp(p, sntp_offset::kReceive, {0xDEADBEEFu, 0x01020304u});
  EXPECT_EQ(p[31], 0x1F);
  EXPECT_EQ(p[32], 0xDE);
  EXPECT_EQ(p[39], 0x04);
  EXPECT_EQ(p[40], 0x28);
}

struct RejectRow {
  const char* name;
  std::uint8_t byte0;
  std::uint8_t stratum;
  NtpTimestamp transmit;
  bool stratum_check;
  bool unusable;
};

// Byte 0 packs leap (top 2 bits), version (3 bits) and mode (low 3 bits): 0x24 is leap 0, v4, mode
// 4 (server) and 0xE4 is the same with leap 3. Stratum 0 and strata above 15 are refused only when
// the check is on; 255 shows that the byte is read unsigned. A transmit time is refused only when
// both halves are zero.
TEST(SntpPacketTest, RejectsLeap3ZeroTransmitBadStratumModeAndVersion) {
  const NtpTimestamp t{kNtp2024, 0x1234'5678u};
  const std::vector<RejectRow> rows = {
      {"v4 server reply", 0x24, 2, t, true, false},
      {"leap indicator 3", 0xE4, 2, t, true, true},
      {"leap indicator 1 passes", 0x64, 2, t, true, false},
      {"leap indicator 2 passes", 0xA4, 2, t, true, false},
      {"all-zero transmit time", 0x24, 2, {0, 0}, true, true},
      {"zero seconds with a fraction", 0x24, 2, {0, 1}, true, false},
      {"zero fraction with seconds", 0x24, 2, {kNtp2024, 0}, true, false},
      {"stratum 0 with the check", 0x24, 0, t, true, true},
      {"stratum 0 without the check", 0x24, 0, t, false, false},
      {"stratum 1", 0x24, 1, t, true, false},
      {"stratum 15", 0x24, 15, t, true, false},
      {"stratum 16", 0x24, 16, t, true, true},
      {"stratum 255 read unsigned", 0x24, 255, t, true, true},
      {"stratum 16 without the check", 0x24, 16, t, false, false},
      {"mode 3 (a request mirrored back) is refused", 0x1B, 2, t, true, true},
      {"version 1 server reply passes", 0x0C, 2, t, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SntpPacket reply{};
    reply[0] = row.byte0;
    reply[1] = row.stratum;
    WriteTimestamp(reply, sntp_offset::kOriginate, {0x0BAD'F00Du, 7});  // never compared
    WriteTimestamp(reply, sntp_offset::kTransmit, row.transmit);
    // The free function and the client's member must agree; the client's StratumCheck field
    // supplies the same flag.
    EXPECT_EQ(ReplyIsUnusable(reply, row.stratum_check), row.unusable);
    TSntpClient client;
    client.StratumCheck = row.stratum_check;
    EXPECT_EQ(client.ReplyIsUnusable(reply), row.unusable);
  }
}

// What each header fault is reported as, one row per mode and version edge.
TEST(SntpPacketTest, NamesTheHeaderFault) {
  const NtpTimestamp t{kNtp2024, 0x1234'5678u};
  struct Row {
    const char* name;
    std::uint8_t byte0;
    std::uint8_t stratum;
    ReplyFault fault;
  };
  const Row rows[] = {
      {"v3 server", 0x1C, 2, ReplyFault::kNone},
      {"v4 server", 0x24, 2, ReplyFault::kNone},
      {"v2 server", 0x14, 2, ReplyFault::kNone},
      {"mode 0 reserved", 0x18, 2, ReplyFault::kNotServerMode},
      {"mode 3 client", 0x1B, 2, ReplyFault::kNotServerMode},
      {"mode 5 broadcast", 0x1D, 2, ReplyFault::kNotServerMode},
      {"mode 7 private", 0x1F, 2, ReplyFault::kNotServerMode},
      {"version 0", 0x04, 2, ReplyFault::kBadVersion},
      {"version 5", 0x2C, 2, ReplyFault::kBadVersion},
      {"version 7", 0x3C, 2, ReplyFault::kBadVersion},
      {"leap 3 comes first", 0xFB, 0, ReplyFault::kLeapAlarm},
      {"stratum before mode", 0x1B, 0, ReplyFault::kBadStratum},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SntpPacket reply{};
    reply[0] = row.byte0;
    reply[1] = row.stratum;
    WriteTimestamp(reply, sntp_offset::kTransmit, t);
    EXPECT_EQ(CheckReplyHeader(reply, true), row.fault);
  }
}

// The time checks on the four times of one exchange (days; 2026-06-01 noon),
// and the server's announced precision (log2 seconds; -20 is about 1 us).
TEST(SntpPacketTest, TimeChecksRefuseImpossibleExchanges) {
  // The delay is (T4 - T1) - (T3 - T2). With precision -20 a delay of -9 ms passes and -11 ms
  // fails. A coarse precision widens the tolerance by 2^precision seconds, capped at 2^-6 s =
  // 15.625 ms: -25.5 ms passes at -6, while -26 ms fails even with a forged precision of 4.
  const double ms = 1 / kMillisecondsPerDay;
  const double t = 46'174.5;
  struct Row {
    const char* name;
    ExchangeTimes times;
    std::int8_t precision;
    ReplyFault fault;
  };
  const Row rows[] = {
      {"plain exchange, server 5 s ahead", {t, t + 5'000 * ms, t + 5'001 * ms, t + 3 * ms}, -20,
       ReplyFault::kNone},
      {"T2 equal to T3", {t, t + 7 * ms, t + 7 * ms, t + 1 * ms}, -20, ReplyFault::kNone},
      {"T2 1 ms after T3", {t, t + 8 * ms, t + 7 * ms, t + 1 * ms}, -20,
       ReplyFault::kReceiveAfterTransmit},
      {"delay -9 ms, within the tolerance", {t, t, t + 19 * ms, t + 10 * ms}, -20,
       ReplyFault::kNone},
      {"delay -11 ms, beyond it", {t, t, t + 21 * ms, t + 10 * ms}, -20,
       ReplyFault::kNegativeDelay},
      // A server whose clock ticks every 15.625 ms stamps T2 and T3 a tick
      // apart: delay -14.625 ms, within the tolerance plus its tick.
      {"coarse server, precision -6", {t, t + 5 * ms, t + 20.625 * ms, t + 1 * ms}, -6,
       ReplyFault::kNone},
      {"same times from a server announcing 1 us", {t, t + 5 * ms, t + 20.625 * ms, t + 1 * ms},
       -20, ReplyFault::kNegativeDelay},
      {"coarse server, delay -25.5 ms, within the tick", {t, t, t + 35.5 * ms, t + 10 * ms}, -6,
       ReplyFault::kNone},
      // A forged precision of 16 s gets no more than the 15.625 ms cap.
      {"precision 4 (16 s), capped: delay -26 ms", {t, t, t + 36 * ms, t + 10 * ms}, 4,
       ReplyFault::kNegativeDelay},
      {"precision 127, capped: delay -1 s", {t, t, t + 1'010 * ms, t + 10 * ms}, 127,
       ReplyFault::kNegativeDelay},
      // The hostile server's reply: T2 30 days before T3.
      {"T2 30 days before T3", {t, t - 30.0, t + 5'000 * ms, t + 2 * ms}, -20,
       ReplyFault::kNegativeDelay},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second argument is the earliest acceptable time; t - 400 days lies below every row, so
    // only the exchange rules decide these rows.
    EXPECT_EQ(CheckReplyTimes(row.times, t - 400.0, row.precision), row.fault);
  }
  // A consistent exchange whose server time lies before the earliest time.
  const ExchangeTimes old{t - 10.0, t - 10.0 + ms, t - 10.0 + 2 * ms, t - 10.0 + 3 * ms};
  EXPECT_EQ(CheckReplyTimes(old, t - 9.0, -20), ReplyFault::kBeforeBuild);
  // Setting the earliest time equal to the exchange's start accepts it, so the bound is inclusive.
  EXPECT_EQ(CheckReplyTimes(old, t - 10.0, -20), ReplyFault::kNone);
}

// The reply counts as an answer only when its originate field equals the sent transmit time bit
// for bit in both halves; a single differing fraction bit or an all-zero echo is refused.
TEST(SntpPacketTest, OnlyTheEchoOfOurTransmitTimestampAnswersTheRequest) {
  const NtpTimestamp sent{kNtp2024 + 77, 0x8000'1234u};
  struct Row {
    const char* name;
    NtpTimestamp originate;
    bool answers;
  };
  const Row rows[] = {
      {"exact echo", sent, true},
      {"zero", {0, 0}, false},
      {"lowest fraction bit differs", {sent.seconds, sent.fraction ^ 1u}, false},
      {"seconds differ", {sent.seconds + 1, sent.fraction}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SntpPacket reply{};
    WriteTimestamp(reply, sntp_offset::kOriginate, row.originate);
    EXPECT_EQ(AnswersRequest(reply, sent), row.answers);
  }
}

// The random bits never move the millisecond that the server's echo reads
// back as, at either end of the second, and they do vary the fraction.
TEST(SntpPacketTest, RandomBitsStayBelowTheMillisecond) {
  // One millisecond is 2^32 / 1000 ≈ 4,294,967.3 fraction units; the random values 4,294,967 and
  // 4,294,968 straddle that size. Milliseconds 998 and 999 also check that the random bits never
  // carry into the next second.
  for (int millisecond : {0, 1, 499, 500, 998, 999}) {
    SCOPED_TRACE(millisecond);
    const LocalInstant x = FromCalendar(2026, 12, 16, 3, 4, 5, millisecond);
    const NtpTimestamp plain = ToNtpTimestamp(x, 0.0);
    for (std::uint32_t random : {0u, 1u, 0x7FFF'FFFFu, 0xFFFF'FFFFu, 4'294'967u, 4'294'968u}) {
      const NtpTimestamp marked = WithRandomBelowMillisecond(plain, random);
      EXPECT_EQ(marked.seconds, plain.seconds);
      EXPECT_EQ(FromNtpTimestamp(marked, 0.0), FromNtpTimestamp(plain, 0.0)) << random;
    }
    // Different random inputs must produce different fractions; otherwise the random marking would
    // change nothing.
    EXPECT_NE(WithRandomBelowMillisecond(plain, 12'345).fraction,
              WithRandomBelowMillisecond(plain, 2'345'678).fraction);
  }
}

// ---- Setting the clock ---------------------------------------------------------


// The step in UTC: the target rounded to the millisecond and the local
// fields from the same rounded value; the step in microseconds and the
// consent as given.
TEST(ClockStepTest, RoundsTheTargetAndKeepsTheStepInMicroseconds) {
  // In each row, step_us and interactive must come back unchanged. utc_ms is the rounded target in
  // milliseconds since 1970, and the local fields are rounded the same way: 20:00:00.0004 becomes
  // 20:00:00.000, and 23:59:59.9996 becomes the next day's midnight.
  const double ms = 1 / kMillisecondsPerDay;
  // 2026-04-01 12:00:00 UTC, in days since 1899-12-30, and in ms since 1970.
  const double noon_utc = FromCalendar(2026, 4, 1, 12, 0, 0, 0);
  constexpr std::int64_t kNoonUnixMs = 1'775'044'800'000;
  struct Row {
    const char* name;
    double target;
    LocalInstant local;
    std::int64_t step_us;
    bool interactive;
    std::int64_t utc_ms;
    CalendarTime fields;
  };
  const Row rows[] = {
      {"0.4 ms rounds down", noon_utc + 0.4 * ms,
       FromCalendar(2026, 4, 1, 20, 0, 0, 0) + 0.4 * ms, 1'000'400, true, kNoonUnixMs,
       Cal(2026, 4, 1, 4, 20, 0, 0, 0)},
      {"0.6 ms rounds up", noon_utc + 0.6 * ms, noon_utc + 0.6 * ms, 601, false, kNoonUnixMs + 1,
       Cal(2026, 4, 1, 4, 12, 0, 0, 1)},
      {"backwards by 45 s", noon_utc - 45'000 * ms, noon_utc - 45'000 * ms, -45'000'123, true,
       kNoonUnixMs - 45'000, Cal(2026, 4, 1, 4, 11, 59, 15, 0)},
      {"rounding carries into the next day",
       FromCalendar(2026, 4, 1, 23, 59, 59, 999) + 0.6 * ms,
       FromCalendar(2026, 4, 1, 23, 59, 59, 999) + 0.6 * ms, 43'200'000'600, true,
       kNoonUnixMs + 43'200'000, Cal(2026, 4, 2, 5, 0, 0, 0, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ClockStep step = MakeClockStep(row.target, row.local, row.step_us, row.interactive);
    EXPECT_EQ(step.utc_ms, row.utc_ms);
    EXPECT_EQ(step.step_us, row.step_us);
    EXPECT_EQ(step.interactive, row.interactive);
    EXPECT_EQ(Show(step.local), Show(row.fields));
    // The recording setter captures what SetSystemClock passes on; the test expects exactly one
    // call, carrying the step unchanged.
    RecordingClockSetter setter;
    EXPECT_TRUE(SetSystemClock(step, setter));
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0], step);
  }
}

// The full-resolution times: the whole fraction read to the nanosecond by the
// era rule, and the step from the arrival as the offset, whatever the server
// held the request, rounded to the microsecond (ns since 1970 UTC below).
TEST(FineExchangeTest, StepIsTheOffsetToTheMicrosecond) {
  // These are the seconds from 1900 to 1970. UnixNanoseconds applies the era rule, so {0, 0} lands
  // 2^32 s after 1900, and it rounds the fraction to the nearest nanosecond: 0xFFFFFFFF rounds up
  // to the next whole second.
  constexpr std::int64_t kNtpToUnix = 2'208'988'800;
  struct TimestampRow {
    NtpTimestamp ts;
    std::int64_t ns;
  };
  const TimestampRow stamps[] = {
      {{0x8000'0000u, 0}, (std::int64_t{0x8000'0000} - kNtpToUnix) * 1'000'000'000},
      {{0x8000'0000u, 0x8000'0000u}, (std::int64_t{0x8000'0000} - kNtpToUnix) * 1'000'000'000 + 500'000'000},
      // One unit of 2^-32 s is 0.23 ns: the nearest nanosecond.
      {{0x8000'0000u, 5u}, (std::int64_t{0x8000'0000} - kNtpToUnix) * 1'000'000'000 + 1},
      {{0x8000'0000u, 0xFFFF'FFFFu}, (std::int64_t{0x8000'0000} - kNtpToUnix + 1) * 1'000'000'000},
      // Top bit clear: after 2036.
      {{0, 0}, ((std::int64_t{1} << 32) - kNtpToUnix) * 1'000'000'000},
  };
  for (const TimestampRow& row : stamps) {
    SCOPED_TRACE(row.ts.fraction);
    EXPECT_EQ(UnixNanoseconds(row.ts), row.ns);
  }

  // The offset is ((T2 - T1) + (T3 - T4)) / 2. In the first row that is (X + 1.5 ms) + (X - 1.5
  // ms) over 2, which is X. Holding the request 15.625 ms moves T3 and T4 together, so the offset
  // stays the same. The step rounds the offset to microseconds with halves away from zero:
  // -…000'500 ns becomes -…001 us, and 2 ns becomes 0.
  constexpr std::int64_t t = 1'797'000'000'000'000'000;  // 2026-12 in ns
  struct StepRow {
    const char* name;
    FineExchangeTimes times;
    std::int64_t offset_ns, step_us;
  };
  const StepRow steps[] = {
      {"server 10 s 123.456 us ahead, 1.5 ms each way, no hold",
       {t, t + 1'500'000 + 10'000'123'456, t + 1'500'000 + 10'000'123'456, t + 3'000'000},
       10'000'123'456, 10'000'123},
      {"the same held 15.625 ms", {t, t + 1'500'000 + 10'000'123'456,
                                   t + 17'125'000 + 10'000'123'456, t + 18'625'000},
       10'000'123'456, 10'000'123},
      {"a day behind, 0.5 us rounds away from zero",
       {t, t + 100 - 86'400'000'000'500, t + 100 - 86'400'000'000'500, t + 200},
       -86'400'000'000'500, -86'400'000'001},
      {"odd nanoseconds", {t, t + 3, t + 3, t + 2}, 2, 0},
  };
  for (const StepRow& row : steps) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FineClockOffset(row.times), row.offset_ns);
    EXPECT_EQ(FineStepFromArrivalUs(row.times), row.step_us);
  }
}

// Windows' SetSystemTime takes whole milliseconds: the target, from a
// reading of the precise clock (100 ns ticks since 1601) moved by the step in
// microseconds, goes to the nearest one, either way, never cut. 2026-12-16
// 03:04:05.678 UTC is the base reading.
TEST(WindowsClockTest, SetTargetIsTheNearestMillisecond) {
  // One tick is 100 ns, so 10,000 ticks make a millisecond. The target is now + step_us × 10,
  // rounded to the nearest multiple of 10,000 with halves going up. For example, a +1.5 ms step
  // adds 15,000 ticks, exactly halfway between 10,000 and 20,000, so the target becomes kBase +
  // 20,000.
  constexpr std::int64_t kBase = 134'418'638'456'780'000;  // 2026-12-16 03:04:05.678 UTC
  constexpr std::int64_t kMs = 10'000;                      // ticks
  struct Row {
    const char* name;
    std::int64_t now_ticks, step_us, target_ticks;
  };
  const Row rows[] = {
      {"clock at .6784999, no step: down", kBase + 4'999, 0, kBase},
      {"clock at .6785000, no step: a half, up", kBase + 5'000, 0, kBase + kMs},
      {"clock at .6789999, no step: up, not cut", kBase + 9'999, 0, kBase + kMs},
      {"a step of +1.499 ms: down", kBase, 1'499, kBase + kMs},
      {"a step of +1.5 ms: up", kBase, 1'500, kBase + 2 * kMs},
      {"a step of -0.4 ms: up to where it was", kBase, -400, kBase},
      {"a step of -0.6 ms: down", kBase, -600, kBase - kMs},
      {"an hour back from .6783216: down to .678", kBase + 3'216, -3'600'000'000,
       kBase - 36'000'000'000},
      {"a day ahead from .6786: up across midnight", kBase + 6'000, 86'400'000'000,
       kBase + 864'000'000'000 + kMs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::int64_t target = NearestMillisecondTicks(row.now_ticks, row.step_us);
    EXPECT_EQ(target, row.target_ticks);
    // Whatever the inputs, the result must be a whole millisecond and no more than half a
    // millisecond from the exact target.
    EXPECT_EQ(target % kMs, 0);
    EXPECT_LE(std::abs(target - (row.now_ticks + row.step_us * 10)), kMs / 2);
  }
}

// A Winsock stamp is a performance-counter reading; its age turns it into
// the clock's time. A reading from before the send or after now (a network
// card's own counter) is no stamp of this exchange.
TEST(CounterStampTest, AgeOfTheStampTurnsItIntoTheClock) {
  // The clock time is now minus the stamp's age, (counter_now - stamp) counts at per_second counts
  // per second. For example, 12,345 counts at 10 MHz is 1,234,500 ns. A stamp equal to at_send or
  // to counter_now is accepted; a stamp outside that range, or a frequency of zero, yields
  // nullopt.
  constexpr std::int64_t kNow = 1'797'000'000'123'456'789;  // ns since 1970
  struct Row {
    const char* name;
    std::int64_t stamp, at_send, counter_now, per_second;
    std::optional<std::int64_t> clock_ns;
  };
  const Row rows[] = {
      {"10 MHz, 12345 counts old", 1'000'000, 990'000, 1'012'345, 10'000'000,
       kNow - 1'234'500},
      {"3.579545 MHz, a second and 3 counts old", 5'000'000, 1'000'000, 8'579'548, 3'579'545,
       kNow - 1'000'000'838},
      {"taken right now", 42, 40, 42, 10'000'000, kNow},
      {"taken at the send", 40, 40, 42, 10'000'000, kNow - 200},
      {"from before the send", 39, 40, 42, 10'000'000, std::nullopt},
      {"from after now", 43, 40, 42, 10'000'000, std::nullopt},
      {"no counter frequency", 41, 40, 42, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CounterStampToClock(row.stamp, row.at_send, row.counter_now, row.per_second, kNow),
              row.clock_ns);
  }
}

#ifdef _WIN32
// Windows reads the zone from the system (GetTimeZoneInformation), not TZ.
TEST(SystemTimeBiasTest, IsUtcMinusLocalAsTheSystemTellsIt) {
  // offsetFromUtc is in seconds east of UTC; the bias is UTC minus local, in minutes, so the two
  // have opposite signs.
  EXPECT_DOUBLE_EQ(SystemTimeBias() * kMinutesPerDay,
                   -QDateTime::currentDateTime().offsetFromUtc() / 60.0);
}
#else
TEST(SystemTimeBiasTest, IsUtcMinusLocalWithTheSignReversed) {
  // setenv may invalidate the string getenv returned, so its text is copied into `saved` before TZ
  // is changed.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  const auto bias_in = [](const char* zone) {
    // tzset makes the C library reread TZ; without it, SystemTimeBias could still see the previous
    // zone.
    setenv("TZ", zone, 1);
    tzset();
    return SystemTimeBias() * kMinutesPerDay;
  };
  EXPECT_DOUBLE_EQ(bias_in("UTC"), 0.0);
  // Shanghai is UTC+8 with no daylight saving, giving -480. EST5 is a POSIX zone string five hours
  // west with no DST rule, giving +300.
  EXPECT_DOUBLE_EQ(bias_in("Asia/Shanghai"), -480.0);
  EXPECT_DOUBLE_EQ(bias_in("EST5"), 300.0);
  // The checks above are EXPECTs, which do not return early on failure, so TZ is always restored
  // (or unset if it was never set) before the next test.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}
#endif

}  // namespace
}  // namespace timesync
