// The watch layer without a network: the exchanges and the ticker are fakes
// that the test drives, the answers are made by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "serverwatch.h"
#include "watchcsv.h"
#include "watchfakes.h"
#include "watchplot.h"

namespace timesync {
namespace {

// Members are built in declaration order, so the two fakes exist before the watch that is given
// them. Each test gets a fresh fixture, so no fake carries state from one test to the next.
class ServerWatchTest : public ::testing::Test {
 protected:
  FakeExchanges exchanges;
  FakeTicker ticker;
  ServerWatch watch{{.exchanges = exchanges, .ticker = ticker}, 5};
};

// Start asks every server at once rather than waiting for the first tick. Each later tick asks
// again only the servers whose last query has been answered.
TEST_F(ServerWatchTest, StartQueriesEveryServerAtOnceThenAtEachTick) {
  const int a = watch.AddServer({QStringLiteral("192.168.0.69"), 123});
  const int b = watch.AddServer({QStringLiteral("10.0.0.1"), 1123});
  watch.SetIntervalSeconds(2);
  watch.Start();
  EXPECT_TRUE(ticker.running);
  // An interval of 2 seconds reaches the ticker as 2000 ms.
  EXPECT_EQ(ticker.interval_ms, 2000);
  ASSERT_EQ(exchanges.started.size(), 2u);
  EXPECT_EQ(exchanges.started[0].server.Label(), QStringLiteral("192.168.0.69:123"));
  EXPECT_EQ(exchanges.started[1].server.port, 1123);
  // The per-query time-out for a 2 s interval is 1600 ms, the same value that WatchTimeoutMs(2)
  // gives below.
  EXPECT_EQ(exchanges.started[0].timeout_ms, 1600);
  // The answers close each server's outstanding query. Without them the tick would pass both
  // servers over, as the next test shows.
  watch.Answered(a, Usable(1, 10));
  watch.Answered(b, Usable(2, 20));
  watch.Tick();
  // Each server has had one query from Start and one from the tick, so the count is 2.
  EXPECT_EQ(exchanges.StartedFor(a), 2);
  EXPECT_EQ(exchanges.StartedFor(b), 2);
}

// A query that is never answered blocks only its own server. Other servers keep being asked at
// every tick.
TEST_F(ServerWatchTest, ASilentServerNeverDelaysAnother) {
  const int dead = watch.AddServer({QStringLiteral("192.0.2.1"), 123});
  const int live = watch.AddServer({QStringLiteral("127.0.0.1"), 123});
  watch.Start();
  // Each round answers only the live server and then ticks, so the dead server's first query stays
  // outstanding through all four ticks.
  for (int tick = 0; tick < 4; ++tick) {
    watch.Answered(live, Usable(tick, 100));
    watch.Tick();
  }
  // One outstanding query for the silent server, a fresh one for the live
  // server at every tick.
  EXPECT_EQ(exchanges.StartedFor(dead), 1);
  // One query from Start plus one at each of the four ticks gives 5.
  EXPECT_EQ(exchanges.StartedFor(live), 5);
  // Each of the four ticks skipped the dead server because its query was still open.
  EXPECT_EQ(watch.Find(dead)->passed_over, 4);
  EXPECT_EQ(watch.Find(live)->history.usable, 4);
  // Its time-out ends the wait; the next tick asks again.
  watch.Answered(dead, Lost(5));
  watch.Tick();
  // With nothing outstanding, the next tick asks the dead server a second time.
  EXPECT_EQ(exchanges.StartedFor(dead), 2);
  // The time-out is counted as lost in the history, not as usable or refused.
  EXPECT_EQ(watch.Find(dead)->history.lost, 1);
}

// An answer with no open query for that id leaves the history untouched. This holds both before
// Start and after the server is removed.
TEST_F(ServerWatchTest, AnswersNotAskedForOrOfARemovedServerAreDropped) {
  const int a = watch.AddServer({QStringLiteral("127.0.0.1"), 123});
  watch.Answered(a, Usable(1, 1));  // nothing asked yet
  // No query was open before Start, so the answer is dropped and the count stays 0.
  EXPECT_EQ(watch.Find(a)->history.count, 0);
  watch.Start();
  watch.RemoveServer(a);
  // Removing the server tells the exchanges to forget its id.
  EXPECT_EQ(exchanges.forgotten, std::vector<int>{a});
  watch.Answered(a, Usable(1, 1));
  // The late answer for the removed id neither brings the server back nor fails.
  EXPECT_EQ(watch.Find(a), nullptr);
}

// A server is identified by host and port together. Adding the same pair again returns the
// existing id, while a different port makes a new entry.
TEST_F(ServerWatchTest, SameServerTwiceIsOneServer) {
  const int a = watch.AddServer({QStringLiteral("127.0.0.1"), 123});
  EXPECT_EQ(watch.AddServer({QStringLiteral("127.0.0.1"), 123}), a);
  EXPECT_NE(watch.AddServer({QStringLiteral("127.0.0.1"), 124}), a);
  EXPECT_EQ(watch.Servers().size(), 2u);
}

// The exchange limit counts refused answers as well as usable ones. Once every server has reached
// the limit, the watch is finished and ticks start nothing.
TEST_F(ServerWatchTest, StopEndsTheTicksAndTheLimitEndsTheRun) {
  const int a = watch.AddServer({QStringLiteral("127.0.0.1"), 123});
  watch.SetExchangeLimit(2);
  watch.Start();
  watch.Answered(a, Usable(1, 1));
  // Only one of the two allowed exchanges has been answered, so the run goes on.
  EXPECT_FALSE(watch.Finished());
  watch.Tick();
  // The second answer is a refusal. It still uses up the limit, and the following tick starts no
  // third query.
  watch.Answered(a, Refused(2, ReplyFault::kLeapAlarm, 16, 3));
  watch.Tick();
  EXPECT_EQ(exchanges.StartedFor(a), 2);
  EXPECT_TRUE(watch.Finished());
  watch.Stop();
  EXPECT_FALSE(ticker.running);
  // After Stop, a stray tick starts nothing.
  watch.Tick();
  EXPECT_EQ(exchanges.StartedFor(a), 2);
}

// The time-out is 800 ms for each second of interval, with a floor of 800 ms and a ceiling of 3000
// ms. For example, 3 s gives 2400 ms, while 4 s would give 3200 ms and is capped to 3000 ms. An
// interval of 0 still gives 800 ms.
TEST(WatchTimeout, EndsBeforeTheNextTickAndAtMostThreeSeconds) {
  const std::map<int, int> cases = {{0, 800}, {1, 800}, {2, 1600}, {3, 2400}, {4, 3000}, {60, 3000}, {99999, 3000}};
  // The interval is streamed with a failure so that the failing case can be identified.
  for (const auto& [interval, timeout] : cases) EXPECT_EQ(WatchTimeoutMs(interval), timeout) << interval;
}

// With capacity 3, the answers at 1 and 2 are pushed out and the oldest one kept is the refused
// answer at 3. The tallies still cover all five answers: usable 3 (at 1, 4 and 5), lost 1 and
// refused 1.
TEST(WatchHistory, KeepsTheNewestUpToItsCapacityAndCountsEverything) {
  WatchHistory h(3);
  h.Add(Usable(1, 10));
  h.Add(Lost(2));
  h.Add(Refused(3, ReplyFault::kBadStratum));
  h.Add(Usable(4, 40));
  h.Add(Usable(5, 50));
  ASSERT_EQ(h.Answers().size(), 3u);
  EXPECT_EQ(h.Answers().front().at_us, 3);
  EXPECT_EQ(h.Answers().back().at_us, 5);
  EXPECT_EQ(h.count, 5);
  EXPECT_EQ(h.usable, 3);
  EXPECT_EQ(h.lost, 1);
  EXPECT_EQ(h.refused, 1);
  // Clear empties the kept answers and also resets the tallies.
  h.Clear();
  EXPECT_TRUE(h.Answers().empty());
  EXPECT_EQ(h.count, 0);
}

// Min, median and max are taken over the usable offsets only. Jitter is the population standard
// deviation of the steps between consecutive usable offsets, so it needs at least three of them.
// Count covers every answer added, including lost and refused ones.
TEST(WatchFigures, FromTheUsableAnswersKept) {
  struct Case {
    const char* name;
    std::vector<WatchAnswer> answers;
    std::optional<std::int64_t> min, median, max;
    std::optional<double> jitter;
  };
  // Worked examples. The even median of 1000 and 1003 is 1001.5, stored as the integer 1001. The
  // median of 0, 2, 4 and 6 is (2+4)/2 = 3. In the odd case the steps are -10 and +103, with mean
  // 46.5, and each step lies 56.5 from it, so the jitter is 56.5.
  const std::vector<Case> cases = {
      {"none", {}, {}, {}, {}, {}},
      {"only refused and lost", {Refused(1, ReplyFault::kLeapAlarm), Lost(2)}, {}, {}, {}, {}},
      {"one", {Usable(1, -2500)}, -2500, -2500, -2500, {}},
      {"two: median between, no jitter yet", {Usable(1, 1000), Usable(2, 1003)}, 1000, 1001, 1003, {}},
      // Steps +2, +2, +2: steady drift, no jitter.
      {"steady drift", {Usable(1, 0), Usable(2, 2), Usable(3, 4), Usable(4, 6)}, 0, 3, 6, 0.0},
      // Steps +10, -10: mean 0, deviation 10. The refused answer between is skipped.
      {"alternating", {Usable(1, 5000), Refused(2, ReplyFault::kLeapAlarm), Usable(3, 5010), Usable(4, 5000)},
       5000, 5000, 5010, 10.0},
      {"odd count median", {Usable(1, 7), Usable(2, -3), Usable(3, 100)}, -3, 7, 100, 56.5},
  };
  for (const Case& c : cases) {
    // Capacity 100 is larger than any case, so nothing is dropped and only the figures are under
    // test.
    WatchHistory h(100);
    for (const WatchAnswer& a : c.answers) h.Add(a);
    const WatchFigures f = FiguresOf(h);
    // The count is compared with every answer given, not just the usable ones.
    EXPECT_EQ(f.count, static_cast<long>(c.answers.size())) << c.name;
    EXPECT_EQ(f.min_offset_us, c.min) << c.name;
    EXPECT_EQ(f.median_offset_us, c.median) << c.name;
    EXPECT_EQ(f.max_offset_us, c.max) << c.name;
    // Presence is checked first so that a missing jitter fails without being dereferenced.
    ASSERT_EQ(f.jitter_us.has_value(), c.jitter.has_value()) << c.name;
    if (c.jitter) {
      EXPECT_NEAR(*f.jitter_us, *c.jitter, 1e-9) << c.name;
    }
  }
}

// Capacity 2 pushes out the -9000 offset, so the minimum comes from the kept 10. The count stays 3
// because tallies are never trimmed.
TEST(WatchFigures, OffsetsDroppedFromTheHistoryLeaveTheFigures) {
  WatchHistory h(2);
  h.Add(Usable(1, -9000));
  h.Add(Usable(2, 10));
  h.Add(Usable(3, 20));
  const WatchFigures f = FiguresOf(h);
  EXPECT_EQ(f.min_offset_us, 10);
  EXPECT_EQ(f.count, 3);
}

// The difference is the second server's median minus the first's. The medians are 110 for 100, 120
// and 110, and 5'000'200 for the two values of b. A history with no usable answers has no median,
// so there is no difference.
TEST(WatchFigures, DifferenceBetweenServersIsOfTheirMedians) {
  WatchHistory a(10), b(10);
  // Each answer uses the same number as both its time and its offset.
  for (std::int64_t o : {100, 120, 110}) a.Add(Usable(o, o));
  for (std::int64_t o : {5'000'100, 5'000'300}) b.Add(Usable(o, o));
  EXPECT_EQ(OffsetDifference(FiguresOf(a), FiguresOf(b)), 5'000'200 - 110);
  EXPECT_EQ(OffsetDifference(FiguresOf(b), FiguresOf(a)), 110 - 5'000'200);
  EXPECT_EQ(OffsetDifference(FiguresOf(a), FiguresOf(WatchHistory(1))), std::nullopt);
}

// A reply with a distinct value in every field a watch reads.
TEST(AnswerFromReply, ReadsEveryQualityField) {
  // Value-initialised, so every byte not set below is zero.
  SntpPacket reply{};
  reply[0] = 0x64;  // LI 1, VN 4, mode 4
  reply[1] = 3;
  reply[3] = 0xEC;  // -20
  const std::uint8_t root[] = {0x00, 0x01, 0x80, 0x00,   // root delay 1.5 s
                               0x00, 0x00, 0x00, 0x42,   // root dispersion 66/65536 s
                               0xC0, 0xA8, 0x00, 0x45};  // reference 192.168.0.69
  std::copy(std::begin(root), std::end(root), reply.begin() + 4);
  // The four times are in nanoseconds. The answer's at_us is the fourth time divided by 1000.
  const FineExchangeTimes t{1'000'000'000'000'000'000, 1'000'000'005'000'200'000,
                            1'000'000'005'000'300'000, 1'000'000'000'000'700'000};
  const WatchAnswer a = AnswerFromReply(reply, t, ReplyFault::kNone);
  EXPECT_EQ(a.kind, AnswerKind::kUsable);
  EXPECT_EQ(a.leap, 1);
  EXPECT_EQ(a.stratum, 3);
  EXPECT_EQ(a.precision, -20);
  EXPECT_EQ(a.root_delay_us, 1'500'000);
  EXPECT_EQ(a.root_dispersion_us, 1007);  // 66 / 65536 s = 1007.08 us
  EXPECT_EQ(ReferenceText(a.stratum, a.reference_id), QStringLiteral("192.168.0.69"));
  // Worked: ((5.0002) + (5.0003 - 0.0007)) / 2 = (5.0002 + 4.9996) / 2 = 4.9999 s.
  EXPECT_EQ(a.offset_us, 4'999'900);  // ((5.0002 s) + (5.0003 - 0.0007 s)) / 2
  EXPECT_EQ(a.delay_us, 600);         // 0.0007 s - 0.0001 s held
  EXPECT_EQ(a.at_us, 1'000'000'000'000'000 + 700);
  // The fault passed in decides the kind. The same packet becomes a refusal once a fault is given.
  EXPECT_EQ(AnswerFromReply(reply, t, ReplyFault::kLeapAlarm).kind, AnswerKind::kRefused);
}

// At stratum 1 the reference identifier is shown as characters, with the trailing zero byte left
// out and control bytes written as \x and two upper-case hex digits. Above stratum 1 it is shown
// as a dotted address.
TEST(WatchTexts, LeapReferenceRefusalAndOutcome) {
  EXPECT_EQ(LeapText(0), QStringLiteral("正常"));
  EXPECT_EQ(LeapText(1), QStringLiteral("将插入"));
  EXPECT_EQ(LeapText(2), QStringLiteral("将删除"));
  EXPECT_EQ(LeapText(3), QStringLiteral("未同步"));
  EXPECT_EQ(ReferenceText(1, 0x47505300), QStringLiteral("GPS"));
  EXPECT_EQ(ReferenceText(1, 0x4C4F434C), QStringLiteral("LOCL"));
  EXPECT_EQ(ReferenceText(1, 0x411B0A42), QStringLiteral("A\\x1B\\x0AB"));  // escape, line feed
  EXPECT_EQ(ReferenceText(2, 0x0A000001), QStringLiteral("10.0.0.1"));
  EXPECT_EQ(RefusalText(Refused(1, ReplyFault::kLeapAlarm, 2, 3)), QStringLiteral("服务器未同步（闰秒指示3）"));
  EXPECT_EQ(RefusalText(Refused(1, ReplyFault::kBadStratum, 16)), QStringLiteral("层级16"));
  // At stratum 0 the identifier's characters are added in brackets after the stratum.
  WatchAnswer kiss = Refused(1, ReplyFault::kBadStratum, 0);
  kiss.reference_id = 0x52415445;  // RATE
  EXPECT_EQ(RefusalText(kiss), QStringLiteral("层级0（RATE）"));
  // A fault without wording of its own falls back to ReplyFaultText.
  EXPECT_EQ(RefusalText(Refused(1, ReplyFault::kNotServerMode)),
            QString::fromUtf8(ReplyFaultText(ReplyFault::kNotServerMode)));
  EXPECT_EQ(OutcomeText(Usable(1, 1)), QStringLiteral("可用"));
  EXPECT_EQ(OutcomeText(Refused(1, ReplyFault::kBadStratum, 16)), QStringLiteral("拒绝：层级16"));
  EXPECT_EQ(OutcomeText(Lost(1)), QStringLiteral("无应答"));
  // A lost answer's reason follows a colon, with its line feed escaped as \x0A.
  EXPECT_EQ(OutcomeText(Lost(1, QStringLiteral("无法解析服务器地址“x\ny”"))),
            QStringLiteral("无应答：无法解析服务器地址“x\\x0Ay”"));
}

// Signed milliseconds always carry a sign, including "+" for zero, and exactly three decimals. For
// example, -42 us gives -0.042, and the -86'400'000'001 us case keeps all its digits. Milliseconds
// has no sign, and precision is shown as a power of two in seconds.
TEST(WatchTexts, Milliseconds) {
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {5'000'123, "+5000.123"}, {-42, "-0.042"}, {0, "+0.000"}, {-86'400'000'001, "-86400000.001"}, {999, "+0.999"}};
  for (const auto& [us, text] : cases) EXPECT_EQ(SignedMilliseconds(us), QString::fromUtf8(text)) << us;
  EXPECT_EQ(Milliseconds(1'250), QStringLiteral("1.250"));
  EXPECT_EQ(PrecisionText(-20), QStringLiteral("2^-20秒"));
}

// The one parser of --server for --diagnose and --watch.
TEST(ParseServerAddress, AddressWithOrWithoutPortAndEachRefusal) {
  // This is the longest name the parser accepts, 253 characters according to the case names below.
  const QString longest = QString(kMaxServerAddressLength, u'a');
  struct Case {
    const char* name;
    QString text;
    std::optional<WatchServer> server;
    QString error;  // the whole message, when refused
  };
  // Without a port, 123 is used, and surrounding spaces are trimmed. A port must be plain digits
  // from 1 to 65535, so "+5" and an empty port are refused with the text quoted. An IPv6 form is
  // reported as such even though its brackets would also fail the character check. A control
  // character is reported ahead of the other invalid characters around it, and a trailing line
  // feed is not trimmed like the spaces. An over-long address reports its own length.
  const std::vector<Case> cases = {
      {"address", "192.168.0.69", WatchServer{"192.168.0.69", 123}, {}},
      {"name and port, blanks around", " ntp.example:1123 ", WatchServer{"ntp.example", 1123}, {}},
      {"highest port", "127.0.0.1:65535", WatchServer{"127.0.0.1", 65535}, {}},
      {"lowest port", "127.0.0.1:1", WatchServer{"127.0.0.1", 1}, {}},
      {"underscore and hyphen", "time_server-2", WatchServer{"time_server-2", 123}, {}},
      {"a name of 253 characters", longest + ":124", WatchServer{longest, 124}, {}},
      {"port 0", "127.0.0.1:0", std::nullopt, "端口号“0”无效，应为1到65535"},
      {"port too high", "127.0.0.1:65536", std::nullopt, "端口号“65536”无效，应为1到65535"},
      {"port with a sign", "127.0.0.1:+5", std::nullopt, "端口号“+5”无效，应为1到65535"},
      {"port not a number", "127.0.0.1:abc", std::nullopt, "端口号“abc”无效，应为1到65535"},
      {"port missing after the colon", "127.0.0.1:", std::nullopt, "端口号“”无效，应为1到65535"},
      {"no address before the port", ":123", std::nullopt, "未填写服务器地址"},
      {"empty", "", std::nullopt, "未填写服务器地址"},
      {"blanks only", "   ", std::nullopt, "未填写服务器地址"},
      {"a blank inside", "a b", std::nullopt, "服务器地址“a b”无效：只能含字母、数字、点（.）和连字符（-）"},
      {"a full-width colon", "192.168.0.69：123", std::nullopt,
       "服务器地址“192.168.0.69：123”无效：只能含字母、数字、点（.）和连字符（-）"},
      {"IPv6 in brackets", "[2001:db8::1]:123", std::nullopt,
       "不支持IPv6地址“[2001:db8::1]:123”：请填写IPv4地址或名称"},
      {"IPv6 bare", "fe80::1", std::nullopt, "不支持IPv6地址“fe80::1”：请填写IPv4地址或名称"},
      {"a name of 254 characters", longest + "a", std::nullopt, "服务器地址过长（254个字符，名称最多253个）"},
      {"two thousand characters", QString(2000, u'x'), std::nullopt,
       "服务器地址过长（2000个字符，名称最多253个）"},
      {"an escape sequence", "ntp\x1b[2J.example", std::nullopt,
       "服务器地址“ntp\\x1B[2J.example”含有控制字符"},
      {"a line break at the end", "ntp.example\n", std::nullopt,
       "服务器地址“ntp.example\\x0A”含有控制字符"},
  };
  for (const Case& c : cases) {
    const ParsedServer p = ParseServerAddress(c.text);
    EXPECT_EQ(p.server, c.server) << c.name;
    // The actual message is streamed so that a mismatch shows what the parser said.
    EXPECT_EQ(p.error, c.error) << c.name << ": " << p.error.toStdString();
  }
}

// With no servers given, the list holds the window's default server. A port argument fills in only
// the servers that lack one. A null port means it was not given, while an empty one is refused. A
// repeat is kept once, at its first place. The first bad entry ends parsing with an empty list, so
// the later "b:0" is never reported.
TEST(ParseServerList, DefaultPortRepeatsAndTheFirstError) {
  struct Case {
    const char* name;
    QStringList texts;
    QString port;  // null: --port not given
    std::vector<WatchServer> servers;
    QString error;
  };
  const std::vector<Case> cases = {
      {"none: the window's default", {}, QString(), {{"192.168.0.69", 123}}, {}},
      {"--port for those without one", {"a", "b:200"}, "124", {{"a", 124}, {"b", 200}}, {}},
      {"a repeat kept once", {"a:5", "b", "a:5"}, QString(), {{"a", 5}, {"b", 123}}, {}},
      {"--port 0", {"a"}, "0", {}, "端口号“0”无效，应为1到65535"},
      {"--port empty", {}, "", {}, "端口号“”无效，应为1到65535"},
      {"the first bad server", {"a", "", "b:0"}, QString(), {}, "未填写服务器地址"},
  };
  for (const Case& c : cases) {
    // Each case calls ParseServerList on its own, so no error or server carries into the next
    // case.
    const ServerList list = ParseServerList(c.texts, c.port);
    EXPECT_EQ(list.servers, c.servers) << c.name;
    EXPECT_EQ(list.error, c.error) << c.name << ": " << list.error.toStdString();
  }
}

// Every record has as many fields as the header, whether usable or lost. Field 0 is host:port, 2
// is the outcome, 3 is the signed offset and 4 is the unsigned delay, both in milliseconds. The
// third argument of Usable, 250 us, shows as 0.250.
TEST(WatchCsv, OneRecordPerAnswerQuotedWhereNeeded) {
  const WatchServer server{QStringLiteral("127.0.0.1"), 1123};
  const QStringList header = WatchCsvHeader();
  const QStringList usable = WatchCsvFields(server, Usable(0, 5'000'123, 250));
  ASSERT_EQ(usable.size(), header.size());
  EXPECT_EQ(usable[0], QStringLiteral("127.0.0.1:1123"));
  EXPECT_EQ(usable[2], QStringLiteral("可用"));
  EXPECT_EQ(usable[3], QStringLiteral("+5000.123"));
  EXPECT_EQ(usable[4], QStringLiteral("0.250"));
  EXPECT_EQ(WatchCsvFields(server, Lost(0)).size(), header.size());
  // The local time carries six microsecond digits. -1 us falls in the previous second as .999999,
  // not as a negative fraction.
  EXPECT_EQ(LocalTimeText(1'000'000'000'123'456).right(7), QStringLiteral(".123456"));
  EXPECT_EQ(LocalTimeText(-1).right(7), QStringLiteral(".999999"));
}

// There are 1000 usable answers, one per second, each with a 1 ms offset and a 7 us delay, except
// for a 90 ms spike at 500 s. They are followed by one lost answer.
TEST(WatchPlot, PointsOfTheSpanAndThinnedKeepingSpikes) {
  WatchHistory h(10'000);
  for (int i = 0; i < 1000; ++i) h.Add(i == 500 ? Usable(i * 1'000'000, 90'000, 7) : Usable(i * 1'000'000, 1'000, 7));
  h.Add(Lost(1000 * 1'000'000));
  // Starting from 990 s, the answers at 990 to 999 s give 10 points. The lost answer at 1000 s
  // adds no point.
  const auto recent = PlotPoints(h, PlotQuantity::kOffset, 990 * 1'000'000, 100);
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front(), (PlotPoint{990'000'000, 1.0}));
  // A 7 us delay plots as 0.007 ms.
  EXPECT_EQ(PlotPoints(h, PlotQuantity::kDelay, 999'000'000, 100).front().value_ms, 0.007);
  // Across the whole history, 1000 points are thinned to between 50 and 100. The thinned points
  // still include the 90 ms spike and stay in time order.
  const auto all = PlotPoints(h, PlotQuantity::kOffset, 0, 100);
  EXPECT_LE(all.size(), 100u);
  EXPECT_GE(all.size(), 50u);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const PlotPoint& p) { return p.value_ms == 90.0; }));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [](const PlotPoint& a, const PlotPoint& b) { return a.at_us < b.at_us; }));
}

// A lost or refused answer between usable points splits the line into pieces, and consecutive
// failures make only one break. Silence before the first point or after the last makes no empty
// piece.
TEST(WatchPlot, LostOrRefusedAnswersBreakTheLine) {
  const auto at = [](int second) { return std::int64_t{second} * 1'000'000; };
  struct Case {
    const char* name;
    std::vector<WatchAnswer> answers;
    std::vector<std::size_t> pieces;  // points in each piece of line
  };
  const Case cases[] = {
      {"all usable", {Usable(at(0), 1000), Usable(at(1), 1000), Usable(at(2), 1000)}, {3}},
      {"one lost between", {Usable(at(0), 1000), Lost(at(1)), Usable(at(2), 1000)}, {1, 1}},
      {"refused twice, then two usable",
       {Usable(at(0), 1000), Refused(at(1), ReplyFault::kLeapAlarm, 2, 3),
        Refused(at(2), ReplyFault::kBadStratum, 16), Usable(at(3), 1000), Usable(at(4), 1000)},
       {1, 2}},
      {"silence before the first point", {Lost(at(0)), Usable(at(1), 1000), Usable(at(2), 1000)}, {2}},
      {"silence after the last point", {Usable(at(0), 1000), Usable(at(1), 1000), Lost(at(2))}, {2}},
      {"two gaps", {Usable(at(0), 1000), Lost(at(1)), Usable(at(2), 1000), Lost(at(3)), Usable(at(4), 1000)},
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    WatchHistory h(100);
    for (const WatchAnswer& a : c.answers) h.Add(a);
    std::vector<std::size_t> pieces;
    for (const auto& piece : PlotSegments(PlotPoints(h, PlotQuantity::kOffset, 0, 100), 50))
      pieces.push_back(piece.size());
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
  {
    // At most so many pieces: the last takes the rest.
    WatchHistory h(100);
    // Ten usable answers, each followed by a lost one, would make ten pieces. With a limit of 4,
    // the first three pieces have one point each and the last gathers the remaining seven.
    for (int i = 0; i < 10; ++i) {
      h.Add(Usable(at(2 * i), 1000));
      h.Add(Lost(at(2 * i + 1)));
    }
    std::vector<std::size_t> pieces;
    for (const auto& piece : PlotSegments(PlotPoints(h, PlotQuantity::kOffset, 0, 100), 4))
      pieces.push_back(piece.size());
    EXPECT_EQ(pieces, (std::vector<std::size_t>{1, 1, 1, 7}));
  }

  // Thinned, the break stays: 1000 answers with one lost in the middle.
  WatchHistory h(10'000);
  // The single lost answer at 500 s must still split the thinned points into two pieces.
  for (int i = 0; i < 1000; ++i) h.Add(i == 500 ? Lost(at(i)) : Usable(at(i), 1000));
  const auto thinned = PlotPoints(h, PlotQuantity::kOffset, 0, 100);
  ASSERT_LE(thinned.size(), 100u);
  EXPECT_EQ(PlotSegments(thinned, 50).size(), 2u);
  // The summary ends by counting the one break.
  EXPECT_TRUE(PlotSummary(PlotQuantity::kOffset, QStringLiteral("全部记录"), {{QStringLiteral("a:123"), thinned}})
                  .endsWith(QStringLiteral("，中断1处")));
}

// Each server gets its own clause in the summary, with the point count, the newest (last) value,
// the minimum and the maximum, all as signed milliseconds with three decimals. A server without
// points gets the no-usable-answer text. Clauses are joined with a full-width semicolon.
TEST(WatchPlot, SummaryNamesEveryLine) {
  const QString s = PlotSummary(PlotQuantity::kOffset, QStringLiteral("最近10分钟"),
                                {{QStringLiteral("a:123"), {{1, 5000.5}, {2, 4999.25}}}, {QStringLiteral("b:123"), {}}});
  EXPECT_EQ(s, QStringLiteral("偏差曲线，最近10分钟：a:123 共2点，最新+4999.250毫秒，最小+4999.250毫秒，"
                              "最大+5000.500毫秒；b:123 无可用应答"));
}

}  // namespace
}  // namespace timesync
