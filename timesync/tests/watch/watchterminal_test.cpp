// The terminal's texts of the watch, without a network.
#include <gtest/gtest.h>

#include "serverwatch.h"
#include "terminaltext.h"
#include "watchcsv.h"
#include "watchterminal.h"

namespace timesync {
namespace {

// These do nothing, because the tests feed answers to the watch directly through `Answered`, so
// nothing is ever sent.
struct NoExchanges : WatchExchanges {
  void Start(int, const WatchServer&, int) override {}
  void Forget(int) override {}
};
struct NoTicker : WatchTicker {
  void Start(int) override {}
  void Stop() override {}
};

// The delay is fixed at 81 µs, which shows as +0.081, so only the offset changes from case to
// case.
WatchAnswer Usable(std::int64_t offset_us) {
  WatchAnswer a;
  a.kind = AnswerKind::kUsable;
  a.offset_us = offset_us;
  a.delay_us = 81;
  a.stratum = 2;
  a.reference_id = 0x7F000001;
  return a;
}

// Cells fill outward from the centre bar, one cell per decimal digit of the offset in
// microseconds, up to eight. So 1 and -9 give one cell, 10 gives two, 5'000'123 gives seven,
// -250'000 gives six on the left, and 3'600'000'000 (ten digits) is capped at a full side.
TEST(OffsetBar, OneCellPerPowerOfTenOnTheSideOfTheSign) {
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {0, "        |        "},
      {1, "        |#       "},
      {-9, "       #|        "},
      {10, "        |##      "},
      {5'000'123, "        |####### "},
      {-250'000, "  ######|        "},
      {10'000'000, "        |########"},
      {-3'600'000'000, "########|        "},
  };
  for (const auto& [us, bar] : cases) EXPECT_EQ(OffsetBar(us), QString::fromUtf8(bar)) << us;
}

TEST(WatchLine, UsableRefusedAndNoAnswerIn80Columns) {
  const WatchServer server{QStringLiteral("127.0.0.1"), 1123};
  // Every answer here keeps `at_us` at 0, so each line starts with the local time of that instant.
  const QString time = LocalTimeText(0).mid(11, 8);  // this zone's HH:mm:ss
  WatchAnswer refused = Usable(0);
  refused.kind = AnswerKind::kRefused;
  refused.fault = ReplyFault::kLeapAlarm;
  refused.leap = 3;
  refused.offset_us = 144'218'310'344'500'000;  // a figure of an unsynchronised server
  WatchAnswer inserting = Usable(-600'000'000);
  inserting.leap = 1;
  WatchAnswer lost;
  WatchAnswer failed;
  // A terminal control sequence as the error: the line must show it escaped as text, never send it
  // raw.
  failed.error = QStringLiteral("\x1b[31m");
  struct Row {
    const char* name;
    WatchServer server;
    WatchAnswer answer;
    QString line;  // after the time and two blanks
  };
  const Row rows[] = {
      {"usable", server, Usable(5'000'123),
       QStringLiteral("127.0.0.1:1123        +5000.123   +0.081    2 正常           |####### ")},
      {"behind ten minutes, a leap second to insert", {QStringLiteral("192.168.100.100"), 123}, inserting,
       QStringLiteral("192.168.100.100:123 -600000.000   +0.081    2 将插入 ########|        ")},
      {"refused: the reason alone", server, refused,
       QStringLiteral("127.0.0.1:1123      拒绝：服务器未同步（闰秒指示3）")},
      {"no answer", server, lost, QStringLiteral("127.0.0.1:1123      无应答")},
      {"no answer, why escaped", server, failed, QStringLiteral("127.0.0.1:1123      无应答：\\x1B[31m")},
  };
  for (const Row& row : rows) {
    const QString line = WatchLine(row.server, row.answer);
    EXPECT_EQ(line, time + u' ' + row.line) << row.name;
    // Keeping every line within 79 columns lets it fit an 80-column terminal without wrapping.
    EXPECT_LE(desktop::DisplayWidth(line), 79) << row.name;
  }
  const QStringList header = WatchHeader();
  ASSERT_EQ(header.size(), 2);
  EXPECT_EQ(header[0], QStringLiteral("时刻     服务器                 偏差毫秒 延迟毫秒 层级 闰秒   偏差量级"));
  EXPECT_EQ(header[1], BarLegend());
  for (const QString& line : header) EXPECT_LE(desktop::DisplayWidth(line), 79) << line.toStdString();
}

TEST(WatchSummary, CountsFiguresAndTheDifferenceToTheFirstServer) {
  NoExchanges exchanges;
  NoTicker ticker;
  ServerWatch watch({.exchanges = exchanges, .ticker = ticker});
  const int a = watch.AddServer({QStringLiteral("a"), 123});
  const int b = watch.AddServer({QStringLiteral("b"), 123});
  const int c = watch.AddServer({QStringLiteral("c"), 123});
  watch.Start();
  // Three ticks: b is always 5 s ahead of a, and c never answers, so c gets counts but no figures.
  for (std::int64_t o : {1000, 1002, 1004}) {
    watch.Answered(a, Usable(o));
    watch.Answered(b, Usable(o + 5'000'000));
    watch.Answered(c, WatchAnswer{});
    watch.Tick();
  }
  const QStringList lines = WatchSummary(watch);
  ASSERT_EQ(lines.size(), 4);
  // a's offsets of 1000, 1002 and 1004 µs give a minimum, median and maximum of 1.000, 1.002 and
  // 1.004 ms.
  EXPECT_EQ(lines[1], QStringLiteral("  a:123：查询3次，可用3次，拒绝0次，无应答0次；偏差最小+1.000、中位+1.002、"
                                     "最大+1.004毫秒，抖动0.000毫秒，中位延迟+0.081毫秒"));
  // b's median of 5'001'002 µs minus a's 1'002 µs gives 5000.000 ms, reported as faster than the
  // first server added.
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("；比a:123快5000.000毫秒"))) << lines[2].toStdString();
  EXPECT_EQ(lines[3], QStringLiteral("  c:123：查询3次，可用0次，拒绝0次，无应答3次"));
}

}  // namespace
}  // namespace timesync
