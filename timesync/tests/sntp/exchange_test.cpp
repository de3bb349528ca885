// SNTP exchanges over loopback against the project's test server, inside the
// private network namespace: what a reply sets, what is rejected, what leaves
// the results alone, and setting the clock through a recording setter.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"
#include "clocksetter.h"
#include "directclocksetter.h"
#include "private_netns.h"
#include "sntpclient.h"

namespace timesync {
namespace {

using sntptools::TestServer;

constexpr double kMs = 1 / kMillisecondsPerDay;
// The echoed T1 comes back through the NTP conversions, the local clock through
// the calendar ones: the same millisecond may differ in the last bits.
constexpr double kRoundoff = kMs / 1000;

struct Results {
  LocalInstant arrival, origin, receive, transmit;
  double offset, delay;
  bool operator==(const Results&) const = default;
};

Results ResultsOf(const TSntpClient& c) {
  return {c.ArrivalTime(), c.OriginTime(), c.ServerReceiveTime(), c.ServerTransmitTime(),
          c.ClockOffset(), c.PathDelay()};
}

// The message of the SntpError that a query throws, or "" if it throws none.
std::string QueryError(TSntpClient& client) {
  try {
    client.QueryServerTime();
  } catch (const SntpError& e) {
    return e.what();
  }
  return "";
}

// Each timestamp is cut to whole milliseconds (under 1 ms of error in the
// offset), and a leg that the scheduler stalls adds up to half the measured
// path delay; a tighter check would fail on a busy machine.
void ExpectOffsetNear(const TSntpClient& client, double injected_ms) {
  EXPECT_LT(std::abs(client.ClockOffset() / kMs - injected_ms), 1.0 + client.PathDelay() / kMs / 2)
      << "offset " << client.ClockOffset() / kMs << " ms, path delay "
      << client.PathDelay() / kMs << " ms";
}

// A whole-millisecond UTC instant (days since 1899-12-30) in microseconds
// since 1970, as the full-resolution clock reads it.
std::int64_t UnixMicroseconds(double utc_days) {
  return std::llround((utc_days - 25'569.0) * kMillisecondsPerDay) * 1000;
}

#define EXPECT_CONTAINS(text, part) \
  EXPECT_NE(std::string(text).find(part), std::string::npos) << "message: " << (text)


class SntpExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_PRIVATE_NETNS(); }

  // A client aimed at a freshly started test server; keeps the server alive.
  TSntpClient& Aim(TSntpClient& client, const std::vector<std::string>& server_options,
                   int timeout_ms = 2000) {
    servers_.push_back(std::make_unique<TestServer>(server_options));
    EXPECT_NE(servers_.back()->port(), 0) << "the test server did not start";
    client.Host = "127.0.0.1";
    client.Port = servers_.back()->port();
    client.ReceiveTimeout = timeout_ms;
    return client;
  }
  TestServer& server(std::size_t i) { return *servers_.at(i); }

  // One usable exchange, so that later checks can see fields left alone.
  void Prime(TSntpClient& client) {
    Aim(client, {"--offset-ms", "-1000"});
    ASSERT_NE(client.QueryServerTime(), kNoTime);
    ASSERT_NE(client.ArrivalTime(), kNoTime);
  }
  // Primes the client, then aims it at a server with `options`; the results
  // of the priming exchange.
  Results PrimeThenAim(TSntpClient& client, const std::vector<std::string>& options,
                       int timeout_ms) {
    Prime(client);
    const Results before = ResultsOf(client);
    Aim(client, options, timeout_ms);
    return before;
  }

  std::vector<std::unique_ptr<TestServer>> servers_;
};

TEST_F(SntpExchangeTest, UsableReplyGivesTheServersTimeWithOffsetAndDelay) {
  TSntpClient client;
  EXPECT_EQ(client.BufferSize(), 8192);
  Aim(client, {"--offset-ms", "3600000", "--delay-ms", "30"});
  const LocalInstant before = LocalNow();
  const LocalInstant got = client.QueryServerTime();
  const LocalInstant after = LocalNow();

  ASSERT_NE(got, kNoTime);
  EXPECT_EQ(client.BufferSize(), 48);
  EXPECT_EQ(got, client.ServerTransmitTime());
  EXPECT_GE(client.OriginTime(), before - kRoundoff);
  EXPECT_LE(client.ArrivalTime(), after);
  // The server held the request 30 ms, so T3 - T2 is about 30 ms and the
  // path delay leaves it out. Both stamps are cut to whole milliseconds, so
  // the difference can read a millisecond short, and a hair below that in
  // doubles.
  const double held_ms = (client.ServerTransmitTime() - client.ServerReceiveTime()) / kMs;
  EXPECT_GE(held_ms, 29 - 1e-3);
  EXPECT_LT(held_ms, 1000);
  EXPECT_GE(client.PathDelay() / kMs, -2);
  EXPECT_LT(client.PathDelay() / kMs, 1000);
  ExpectOffsetNear(client, 3'600'000);
  const double request_leg_ms = (client.ServerReceiveTime() - client.OriginTime()) / kMs;
  EXPECT_GE(request_leg_ms, 3'600'000 - 2);
  EXPECT_LE(request_leg_ms, 3'600'000 + client.PathDelay() / kMs + 2);
}

TEST_F(SntpExchangeTest, HostNameGoesThroughTheResolver) {
  TSntpClient client;
  Aim(client, {});
  client.Host = "localhost";
  EXPECT_NE(client.QueryServerTime(), kNoTime);
}

struct NoAnswerRow {
  const char* name;
  std::vector<std::string> server_options;
};

TEST_F(SntpExchangeTest, NoAnswerYieldsZeroAndLeavesTheFieldsAlone) {
  const std::vector<NoAnswerRow> rows = {
      {"no reply: time-out", {"--no-reply"}},
      {"reply of 47 bytes", {"--length", "47"}},
      {"reply from another port", {"--from-other-port"}},
      {"reply from another address, same port", {"--from-address", "127.0.0.2"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TSntpClient client;
    const Results before = PrimeThenAim(client, row.server_options, 150);
    EXPECT_EQ(client.QueryServerTime(), kNoTime);
    EXPECT_EQ(ResultsOf(client), before);
  }
}

TEST_F(SntpExchangeTest, WithoutTimeLimitTheQueryWaitsForTheReply) {
  TSntpClient client;
  EXPECT_EQ(client.ReceiveTimeout, -2);
  Aim(client, {"--delay-ms", "300"}, -2);
  EXPECT_NE(client.QueryServerTime(), kNoTime);
}

TEST_F(SntpExchangeTest, LongReplyIsAReadFailureAndTheSocketStaysUsable) {
  TSntpClient client;
  Prime(client);
  const Results before = ResultsOf(client);
  Aim(client, {"--length", "49"});
  EXPECT_CONTAINS(QueryError(client), "Message too long");
  EXPECT_EQ(ResultsOf(client), before);
  client.Port = server(0).port();
  EXPECT_NE(client.QueryServerTime(), kNoTime);
}

TEST_F(SntpExchangeTest, Leap3IsUnusableButUpdatesEveryField) {
  TSntpClient client;
  Prime(client);
  const Results before = ResultsOf(client);
  Aim(client, {"--leap", "3", "--offset-ms", "250"});
  EXPECT_EQ(client.QueryServerTime(), kNoTime);
  const Results after = ResultsOf(client);
  EXPECT_NE(after.arrival, before.arrival);
  EXPECT_NE(after.origin, before.origin);
  EXPECT_NE(after.receive, before.receive);
  EXPECT_NE(after.transmit, before.transmit);
  ExpectOffsetNear(client, 250);
  // Offset and delay come from this reply's four times (a loopback delay is
  // often 0 ms both times, so comparing with the previous one proves nothing).
  EXPECT_EQ(after.delay, (after.arrival - after.origin) - (after.transmit - after.receive));
  EXPECT_EQ(after.offset,
            ((after.receive - after.origin) + (after.transmit - after.arrival)) / 2);
}

struct ReplyRow {
  const char* name;
  std::vector<std::string> server_options;
  bool stratum_check;
  bool usable;
};

TEST_F(SntpExchangeTest, RejectionRulesHoldOverTheWire) {
  const std::vector<ReplyRow> rows = {
      {"stratum 0", {"--stratum", "0"}, true, false},
      {"stratum 0 without the check", {"--stratum", "0"}, false, true},
      {"stratum 1", {"--stratum", "1"}, true, true},
      {"stratum 15", {"--stratum", "15"}, true, true},
      {"stratum 16", {"--stratum", "16"}, true, false},
      {"zero transmit time", {"--zero-transmit"}, true, false},
      {"mode 3, a request mirrored back", {"--mode", "3"}, true, false},
      {"version 1 server reply", {"--version", "1"}, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TSntpClient client;
    client.StratumCheck = row.stratum_check;
    Aim(client, row.server_options);
    EXPECT_EQ(client.QueryServerTime() != kNoTime, row.usable);
    EXPECT_NE(client.ArrivalTime(), kNoTime);
  }
}

// The hostile server's replies: none may reach the clock setter. A reply
// that does not echo our transmit timestamp is no answer at all (the query
// waits out its time and the fields stay); the others answer but fail a check.
struct HostileRow {
  const char* name;
  std::vector<std::string> server_options;
  ReplyFault fault;  // kNone: no answer at all
};

TEST_F(SntpExchangeTest, HostileRepliesNeverSetTheClock) {
  const std::vector<HostileRow> rows = {
      {"originate 0, times +5 s", {"--originate", "zero", "--offset-ms", "5000"}, ReplyFault::kNone},
      {"originate garbage, times +5 s", {"--originate", "garbage", "--offset-ms", "5000"},
       ReplyFault::kNone},
      {"receive time in 2000, times +5 s",
       {"--offset-ms", "5000", "--receive-time", "2000-01-01T00:00:00.000Z"},
       ReplyFault::kNegativeDelay},
      {"receive time after transmit time", {"--receive-time", "2099-01-01T00:00:00.000Z"},
       ReplyFault::kReceiveAfterTransmit},
      {"mode 0", {"--mode", "0"}, ReplyFault::kNotServerMode},
      {"mode 3", {"--mode", "3"}, ReplyFault::kNotServerMode},
      {"mode 5", {"--mode", "5"}, ReplyFault::kNotServerMode},
      {"mode 7", {"--mode", "7"}, ReplyFault::kNotServerMode},
      {"version 0", {"--version", "0"}, ReplyFault::kBadVersion},
      {"version 7", {"--version", "7"}, ReplyFault::kBadVersion},
      {"server time in 1968",
       {"--receive-time", "1968-01-20T03:14:08.000Z", "--transmit-time", "1968-01-20T03:14:08.000Z"},
       ReplyFault::kBeforeBuild},
      {"server time before the build",
       {"--receive-time", "2020-01-01T00:00:00.000Z", "--transmit-time", "2020-01-01T00:00:00.000Z"},
       ReplyFault::kBeforeBuild},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TSntpClient client;
    const Results before = PrimeThenAim(client, row.server_options, 300);
    RecordingClockSetter setter;
    EXPECT_FALSE(client.SetClockFromServer(setter));
    EXPECT_TRUE(setter.calls.empty());
    EXPECT_EQ(client.QueryServerTime(), kNoTime);
    if (row.fault == ReplyFault::kNone) {
      EXPECT_EQ(ResultsOf(client), before);
    } else {
      EXPECT_EQ(client.LastFault(), row.fault);
      EXPECT_NE(client.ArrivalTime(), before.arrival);
    }
  }
}

// The delay check reads the precision the reply itself announces (byte 3): a
// server whose clock ticks every 15.625 ms stamps T2 and T3 a tick apart
// although it held the request for no time. T1 12:00:00.000, T2 .005,
// T3 .020 (20.625 cut to the millisecond), T4 .001: a delay of -14 ms, within
// the cut and one tick of 2^-6 s, beyond the cut alone. A forged precision
// opens the check no further than one such tick.
TEST_F(SntpExchangeTest, TheDelayCheckAllowsTheTickTheReplyAnnounces) {
  struct Row {
    const char* name;
    const char* precision;
    const char* transmit;
    ReplyFault fault;
  };
  const Row rows[] = {
      {"coarse server, 2^-6 s", "-6", "2026-03-10T12:00:00.020Z", ReplyFault::kNone},
      {"the same times announced to 2^-20 s", "-20", "2026-03-10T12:00:00.020Z",
       ReplyFault::kNegativeDelay},
      {"precision 2^127 s, delay -34 ms", "127", "2026-03-10T12:00:00.040Z",
       ReplyFault::kNegativeDelay},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<LocalInstant> clock = {FromCalendar(2026, 3, 10, 12, 0, 0, 0),
                                             FromCalendar(2026, 3, 10, 12, 0, 0, 1)};
    std::size_t reads = 0;
    TSntpClient client({.now = [&] { return clock.at(reads++); },
                        .bias = [] { return 0.0; },
                        .earliest_utc = 0.0});
    Aim(client, {"--precision", row.precision, "--receive-time", "2026-03-10T12:00:00.005Z",
                 "--transmit-time", row.transmit});
    EXPECT_EQ(client.QueryServerTime() != kNoTime, row.fault == ReplyFault::kNone);
    EXPECT_EQ(client.LastFault(), row.fault);
  }
}

// A decoy sent just before the real reply (an hour ahead) must not end the
// exchange: the real reply, 30 ms later, is the one taken. The short and long
// forgeries come from the server's own address and port, and do not echo our
// transmit timestamp either: neither is a time-out nor a read failure.
TEST_F(SntpExchangeTest, DecoyBeforeTheRealReplyIsDroppedAndTheRealOneTaken) {
  for (const char* decoy : {"spoof", "short", "long", "other-port"}) {
    SCOPED_TRACE(decoy);
    TSntpClient client;
    Aim(client, {"--decoy", decoy, "--delay-ms", "30"});
    ASSERT_NE(client.QueryServerTime(), kNoTime);
    EXPECT_EQ(client.LastFault(), ReplyFault::kNone);
    ExpectOffsetNear(client, 0);
  }
}

// Two requests built in the same millisecond carry different bits below it,
// and both still read back as that millisecond. A silent socket of the test
// stands in for the server and keeps the requests.
TEST_F(SntpExchangeTest, RequestsCarryRandomBitsBelowTheMillisecond) {
  const int listener = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(at);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
  const LocalInstant now = FromCalendar(2026, 12, 16, 3, 4, 5, 678);
  TSntpClient client({.now = [&] { return now; }, .bias = [] { return 0.0; }});
  client.Host = "127.0.0.1";
  client.Port = ntohs(at.sin_port);
  client.ReceiveTimeout = 20;
  std::vector<NtpTimestamp> sent;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(client.QueryServerTime(), kNoTime);
    SntpPacket request{};
    ASSERT_EQ(::recv(listener, request.data(), request.size(), 0), 48);
    sent.push_back(ReadTimestamp(request, sntp_offset::kTransmit));
    EXPECT_EQ(FromNtpTimestamp(sent.back(), 0.0), now);
  }
  ::close(listener);
  EXPECT_EQ(sent[0].seconds, sent[1].seconds);
  EXPECT_NE(sent[0].fraction, sent[1].fraction);
}

// A stream of stray datagrams from another port during the wait must not
// keep the query waiting past its time-out. The test's own "server" reads the
// request and answers only with 400 strays, one a millisecond.
TEST_F(SntpExchangeTest, StreamOfStrayDatagramsDoesNotStretchTheTimeOut) {
  const auto bound_socket = [] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    return fd;
  };
  const int server = bound_socket();
  const int stray = bound_socket();
  sockaddr_in at{};
  socklen_t size = sizeof(at);
  ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &size);
  std::thread sender([&] {
    SntpPacket request{};
    sockaddr_in client{};
    socklen_t client_size = sizeof(client);
    pollfd pfd{server, POLLIN, 0};
    if (::poll(&pfd, 1, 2000) <= 0) return;
    ::recvfrom(server, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&client),
               &client_size);
    for (int i = 0; i < 400; ++i) {
      ::sendto(stray, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&client),
               sizeof(client));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TSntpClient client;
  client.Host = "127.0.0.1";
  client.Port = ntohs(at.sin_port);
  client.ReceiveTimeout = 100;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.QueryServerTime(), kNoTime);
  const auto waited = std::chrono::steady_clock::now() - start;
  sender.join();
  ::close(server);
  ::close(stray);
  EXPECT_LT(waited, std::chrono::milliseconds(300));
}

TEST_F(SntpExchangeTest, LateReplyOfAnEarlierQueryIsDroppedNotTaken) {
  TSntpClient client;
  Aim(client, {"--late-ms", "300", "--late-count", "1"}, 100);
  EXPECT_EQ(client.QueryServerTime(), kNoTime);
  ASSERT_TRUE(server(0).process().WaitForLine("late reply sent", 3000));
  // The late reply now waits on the client's socket; it carries the first
  // query's times, some 300 ms old.
  const LocalInstant second_query = LocalNow();
  client.ReceiveTimeout = 2000;
  ASSERT_NE(client.QueryServerTime(), kNoTime);
  EXPECT_GE(client.ServerReceiveTime(), second_query - 5 * kMs);
  EXPECT_GE(client.OriginTime(), second_query - kRoundoff);
}

TEST_F(SntpExchangeTest, BadPortsAndHostsThrowWithAClearMessage) {
  TSntpClient client;
  client.Host = "127.0.0.1";
  client.Port = -1;
  EXPECT_EQ(QueryError(client), "服务器端口号-1无效，应为0到65535");
  client.Port = 65536;
  EXPECT_EQ(QueryError(client), "服务器端口号65536无效，应为0到65535");
  client.Port = 123;
  client.Host = "  ";
  EXPECT_EQ(QueryError(client), "未填写服务器地址");
  // Refused by the resolver itself, so the test does not wait on DNS; its
  // reason in Chinese, not the C library's English.
  client.Host = "no such host";
  EXPECT_EQ(QueryError(client), "无法解析服务器地址“no such host”（没有这个名称）");
  EXPECT_EQ(client.ArrivalTime(), kNoTime);
}

// A name look-up that does not finish within the receive time-out is a
// time-out: no exception, nothing sent, the fields as they were.
TEST_F(SntpExchangeTest, SlowNameLookUpIsATimeOut) {
  int bound_asked = 0;
  TSntpClient client({.resolve = [&](const std::string&, int timeout_ms) {
    bound_asked = timeout_ms;
    return Resolved{Resolved::Status::kTimedOut, 0, ""};
  }});
  Prime(client);
  const Results before = ResultsOf(client);
  client.Host = "ntp.example.net";
  client.ReceiveTimeout = 3000;
  EXPECT_EQ(client.QueryServerTime(), kNoTime);
  EXPECT_EQ(bound_asked, 3000);
  EXPECT_EQ(ResultsOf(client), before);
  EXPECT_EQ(server(0).process().ReadLine(200), std::nullopt);
}

// The request's transmit timestamp is the time it leaves: a name look-up that
// takes its time (two seconds here, on the local clock) must come before the
// stamp, or half of it would be taken for the server's offset, and the clock
// set that far wrong.
TEST_F(SntpExchangeTest, SlowNameLookUpDoesNotEnterTheOffset) {
  constexpr double kLookUp = 2'000 * kMs;
  bool looked_up = false;
  TSntpClient client({.now = [&] { return LocalNow() - (looked_up ? 0.0 : kLookUp); },
                      .resolve = [&](const std::string&, int) {
                        looked_up = true;  // the local clock has moved on by kLookUp
                        return Resolved{Resolved::Status::kFound, INADDR_LOOPBACK, ""};
                      }});
  Aim(client, {});
  client.Host = "ntp.example.net";
  ASSERT_NE(client.QueryServerTime(), kNoTime);
  EXPECT_TRUE(looked_up);
  // Loopback: well under the second that the stale stamp would add.
  EXPECT_LT(std::abs(client.ClockOffset() / kMs), 200);
  EXPECT_LT(client.PathDelay() / kMs, 200);
}

TEST(SntpMessagesTest, SystemErrorsAreDetailsInBrackets) {
  EXPECT_EQ(SocketErrorText("发送校时请求", ENETUNREACH),
            "发送校时请求失败（错误" + std::to_string(ENETUNREACH) + "：" +
                std::strerror(ENETUNREACH) + "）");
  EXPECT_EQ(ReplyTooLongText(49, 48), "服务器回复过长：49字节，应为48字节（错误" +
                                          std::to_string(EMSGSIZE) + "：" +
                                          std::strerror(EMSGSIZE) + "）");
}

TEST_F(SntpExchangeTest, ZoneFailureThrowsAndLeavesTheFieldsAsTheyWere) {
  // The bias is read once for the request and once per reply timestamp.
  for (int failing_read : {1, 3}) {
    SCOPED_TRACE(failing_read);
    int reads = 0;
    TSntpClient client({.now = LocalNow, .bias = [&] {
                          if (++reads == failing_read) throw SntpError("zone unreadable");
                          return 0.0;
                        }});
    Aim(client, {});
    EXPECT_CONTAINS(QueryError(client), "zone unreadable");
    EXPECT_EQ(ResultsOf(client), (Results{}));
    EXPECT_NE(client.QueryServerTime(), kNoTime);
  }
}

// A worked example: T1 12:00:00.000, T2 12:00:10.010,
// T3 12:00:10.011 and T4 12:00:00.021 give an offset of 10 s, a delay of 20 ms
// and the clock set to 12:00:10.021 at T4: the arrival corrected by the
// offset. (Taking the server's 1 ms hold off again would set it 1 ms behind,
// 12:00:10.020.) The local clock and the zone are fakes; the server answers
// with fixed T2 and T3 and echoes T1. The setter gets the target in UTC and
// the step from T4.
//
// 02:30 local time occurs twice in Berlin on 2026-10-25, first in summer
// time (00:30 UTC), then in winter time (01:30 UTC): the same local reading,
// with the bias in force, must lead to two UTC targets an hour apart.
struct WorkedRow {
  const char* name;
  int bias_minutes;  // UTC - local
  int year, month, day, hour, minute;  // local wall clock of T1
  const char* receive;                 // T2, UTC
  const char* transmit;                // T3, UTC
  std::int64_t utc_ms;                 // the target, ms since 1970 UTC
};

TEST_F(SntpExchangeTest, SetsTheClockToArrivalPlusOffset) {
  constexpr std::int64_t kFold = 1'792'888'210'021;  // 2026-10-25 00:30:10.021 UTC
  const WorkedRow rows[] = {
      {"UTC", 0, 2026, 3, 10, 12, 0, "2026-03-10T12:00:10.010Z", "2026-03-10T12:00:10.011Z",
       1'773'144'010'021},
      {"UTC+8", -480, 2026, 3, 10, 20, 0, "2026-03-10T12:00:10.010Z",
       "2026-03-10T12:00:10.011Z", 1'773'144'010'021},
      {"Berlin, first 02:30 (summer time)", -120, 2026, 10, 25, 2, 30,
       "2026-10-25T00:30:10.010Z", "2026-10-25T00:30:10.011Z", kFold},
      {"Berlin, second 02:30 (winter time)", -60, 2026, 10, 25, 2, 30,
       "2026-10-25T01:30:10.010Z", "2026-10-25T01:30:10.011Z", kFold + 3'600'000},
  };
  for (const WorkedRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<LocalInstant> clock = {
        FromCalendar(row.year, row.month, row.day, row.hour, row.minute, 0, 0),
        FromCalendar(row.year, row.month, row.day, row.hour, row.minute, 0, 21)};
    std::size_t reads = 0, fine_reads = 0;
    const auto fine_clock = [&] {
      return UnixMicroseconds(clock.at(fine_reads++) + row.bias_minutes / 1440.0);
    };
    TSntpClient client({.now = [&] { return clock.at(reads++); },
                        .clock_us = fine_clock,
                        .system_stamps = false,
                        .bias = [&] { return row.bias_minutes / 1440.0; },
                        .earliest_utc = 0.0});
    Aim(client, {"--receive-time", row.receive, "--transmit-time", row.transmit});
    RecordingClockSetter setter;
    ASSERT_TRUE(client.SetClockFromServer(setter));
    EXPECT_EQ(MillisecondGap(client.ClockOffset(), 0), 10'000);
    EXPECT_EQ(MillisecondGap(client.PathDelay(), 0), 20);
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0].utc_ms, row.utc_ms);
    EXPECT_EQ(setter.calls[0].step_us, 10'000'000);  // from T4
    const CalendarTime& set = setter.calls[0].local;
    EXPECT_EQ((std::vector<int>{set.year, set.month, set.day, set.hour, set.minute, set.second,
                                set.millisecond}),
              (std::vector<int>{row.year, row.month, row.day, row.hour, row.minute, 10, 21}));
  }
}

// The step handed to the setter comes from the exchange at full resolution:
// the local clock read in microseconds at the send and at the arrival (a fake
// here, with digits below the millisecond), and the server's fixed T2 and T3
// to the nanosecond. With the same delay each way the step is the server's
// offset to the microsecond, however long the server held the request. The
// offset shown stays whole milliseconds.
TEST_F(SntpExchangeTest, StepIsTheOffsetToTheMicrosecond) {
  struct Row {
    const char* name;
    std::int64_t offset_ns, hold_ns, step_us;
  };
  const Row rows[] = {
      {"server 10 s 123.456 us ahead", 10'000'123'456, 0, 10'000'123},
      {"a day and 987.6 us behind", -86'400'000'987'600, 0, -86'400'000'988},
      {"250.0005 ms ahead, held a tick of 15.625 ms", 250'000'500, 15'625'000, 250'001},
  };
  constexpr std::int64_t kEachWayNs = 1'500'000;
  constexpr std::int64_t kNtpToUnix = 2'208'988'800;
  // "ntp:S.F" of a time in ns since 1970, the fraction rounded up so that it
  // reads back as that very nanosecond.
  const auto ntp = [](std::int64_t ns) {
    const std::int64_t s = ns / 1'000'000'000, rest = ns % 1'000'000'000;
    const std::uint64_t f = ((std::uint64_t(rest) << 32) + 999'999'999) / 1'000'000'000;
    return "ntp:" + std::to_string(s + kNtpToUnix) + "." + std::to_string(f);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LocalInstant sent = FromCalendar(2026, 12, 16, 3, 4, 5, 678);  // UTC, bias 0
    const std::int64_t t1_us = UnixMicroseconds(sent) + 321;
    const std::int64_t t2 = t1_us * 1000 + kEachWayNs + row.offset_ns;
    const std::int64_t t3 = t2 + row.hold_ns;
    const std::int64_t t4_us = (t3 + kEachWayNs - row.offset_ns) / 1000;
    const std::vector<std::int64_t> fine = {t1_us, t4_us};
    const std::vector<LocalInstant> coarse = {sent, sent + (t4_us - t1_us + 321) / 1000 / kMillisecondsPerDay};
    std::size_t reads = 0, fine_reads = 0;
    TSntpClient client({.now = [&] { return coarse.at(std::min<std::size_t>(reads++, 1)); },
                        .clock_us = [&] { return fine.at(std::min<std::size_t>(fine_reads++, 1)); },
                        .system_stamps = false,
                        .bias = [] { return 0.0; },
                        .earliest_utc = 0.0});
    Aim(client, {"--receive-time", ntp(t2), "--transmit-time", ntp(t3)});
    RecordingClockSetter setter;
    ASSERT_TRUE(client.SetClockFromServer(setter));
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0].step_us, row.step_us);
    // The offset shown comes from whole milliseconds: a multiple of 0.5 ms.
    const double half_ms = client.ClockOffset() * kMillisecondsPerDay * 2;
    EXPECT_NEAR(half_ms, std::round(half_ms), 1e-3);
  }
}

// The step comes from the system's stamps of the send and the arrival where
// it gives them (the kernel, here): the program's own clock is then not read
// for either. That clock is a fake running a second behind; the server
// serves the real time. From the kernel's stamps the step is about 0; with
// the stamps off, from the fake at both ends, it is the fake's second; from
// the fake at one end only it would be half a second. Either way the server
// sees one request, and its reply left a little after it read its transmit
// time, which no client can know.
TEST_F(SntpExchangeTest, StepComesFromTheSystemsStampsOfTheExchange) {
  struct Row {
    const char* name;
    bool system_stamps;
    std::int64_t step_us;
  };
  const Row rows[] = {
      {"the kernel's stamps", true, 0},
      {"the program's clock", false, 1'000'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TSntpClient client({.clock_us = [] { return UtcNowMicroseconds() - 1'000'000; },
                        .system_stamps = row.system_stamps});
    Aim(client, {"--send-lag"});
    RecordingClockSetter setter;
    ASSERT_TRUE(client.SetClockFromServer(setter));
    ASSERT_EQ(setter.calls.size(), 1u);
    // Loopback: the path and the server's wake-up take well under 50 ms.
    EXPECT_NEAR(setter.calls[0].step_us, row.step_us, 50'000);
    const FineExchangeTimes& fine = client.FineTimes();
    EXPECT_EQ(FineStepFromArrivalUs(fine), setter.calls[0].step_us);
    EXPECT_LE(fine.t1, fine.t4);
    std::vector<long long> lags_ns;
    while (const auto line = servers_.back()->process().ReadLine(200))
      if (line->rfind("send lag ", 0) == 0) lags_ns.push_back(std::atoll(line->c_str() + 9));
    ASSERT_EQ(lags_ns.size(), 1u) << "one request, one reply";
    EXPECT_GE(lags_ns[0], 0);
    EXPECT_LT(lags_ns[0], 50'000'000);
  }
}

TEST_F(SntpExchangeTest, ServerTimesAfter2036AreReadAsSuch) {
  TSntpClient client({.now = LocalNow, .bias = [] { return 0.0; }});
  // T2 = T3: a server that held the request half a second in 2036 would make
  // the delay negative against our 2026 clock.
  Aim(client, {"--receive-time", "ntp:86400.0x80000000", "--transmit-time", "ntp:86400.0x80000000"});
  const LocalInstant got = client.QueryServerTime();
  ASSERT_NE(got, kNoTime);
  const CalendarTime c = ToCalendar(got);
  EXPECT_EQ((std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond}),
            (std::vector<int>{2036, 2, 8, 6, 28, 16, 500}));
}

TEST_F(SntpExchangeTest, EachCallMakesItsOwnExchangeAndSetsTheClock) {
  // A day behind may lie before the day of the build: that check is not
  // what this test is about.
  TSntpClient client({.earliest_utc = 0.0});
  // Held 5 ms, so that the two exchanges cannot share a millisecond.
  Aim(client, {"--offset-ms", "-86400000", "--delay-ms", "5"});
  RecordingClockSetter setter;
  ASSERT_TRUE(client.SetClockFromServer(setter));
  const LocalInstant first_origin = client.OriginTime();
  ASSERT_TRUE(client.SetClockFromServer(setter));
  ASSERT_EQ(setter.calls.size(), 2u);
  EXPECT_GT(client.OriginTime(), first_origin);
  // A day behind: the target is yesterday at about this time.
  const CalendarTime& set = setter.calls[1].local;
  const LocalInstant target = FromCalendar(set.year, set.month, set.day, set.hour, set.minute,
                                           set.second, set.millisecond);
  EXPECT_LT(MillisecondGap(target, LocalNow() - 1), 1000);
}

TEST_F(SntpExchangeTest, NoUsableTimeMeansTheSetterIsNeverCalled) {
  for (const auto& options : {std::vector<std::string>{"--no-reply"},
                              std::vector<std::string>{"--leap", "3"}}) {
    SCOPED_TRACE(options[0]);
    TSntpClient client;
    Aim(client, options, 150);
    RecordingClockSetter setter;
    EXPECT_FALSE(client.SetClockFromServer(setter));
    EXPECT_TRUE(setter.calls.empty());
  }
}

TEST(DirectClockSetterTest, WithoutTheRightToSetTheClockAnswersFalse) {
  REQUIRE_PRIVATE_NETNS();
  if (!::testsupport::InOwnUserNamespace())
    GTEST_SKIP() << "not in a user namespace of its own: the real clock might be set";
  DirectClockSetter setter;
  // A step of 0, so that even a set that went through would change nothing.
  bool ok = true;
  EXPECT_NO_THROW(ok = SetSystemClock(ClockStep{}, setter));
  EXPECT_FALSE(ok);
}

// What the technician reads on the terminal when the kernel refuses.
TEST(DirectClockSetterTest, RefusalIsLoggedWithTheSystemsReason) {
  REQUIRE_PRIVATE_NETNS();
  if (!::testsupport::InOwnUserNamespace())
    GTEST_SKIP() << "not in a user namespace of its own: the real clock might be set";
  static QString logged;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { logged += text; });
  DirectClockSetter setter;
  EXPECT_FALSE(setter.SetClock(ClockStep{}));
  qInstallMessageHandler(previous);
  EXPECT_EQ(logged, QString::fromUtf8("时钟未设置：系统拒绝设置时钟（错误" + std::to_string(EPERM) +
                                      "：" + std::strerror(EPERM) + "）"));
}

}  // namespace
}  // namespace timesync
