// The terminal's texts of the watch, without a network.
#include <gtest/gtest.h>

#include "serverwatch.h"
#include "watchterminal.h"

namespace timesync {
namespace {

struct NoExchanges : WatchExchanges {
  void Start(int, const WatchServer&, int) override {}
  void Forget(int) override {}
};
struct NoTicker : WatchTicker {
  void Start(int) override {}
  void Stop() override {}
};

WatchAnswer Usable(std::int64_t offset_us) {
  WatchAnswer a;
  a.kind = AnswerKind::kUsable;
  a.offset_us = offset_us;
  a.delay_us = 81;
  a.stratum = 2;
  a.reference_id = 0x7F000001;
  return a;
}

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

TEST(WatchLine, UsableRefusedAndNoAnswer) {
  const WatchServer server{QStringLiteral("127.0.0.1"), 1123};
  const QString usable = WatchLine(server, Usable(5'000'123));
  EXPECT_TRUE(usable.contains(QStringLiteral("127.0.0.1:1123"))) << usable.toStdString();
  EXPECT_TRUE(usable.contains(QStringLiteral("偏差    +5000.123 毫秒"))) << usable.toStdString();
  EXPECT_TRUE(usable.contains(QStringLiteral("延迟   +0.081 毫秒"))) << usable.toStdString();
  EXPECT_TRUE(usable.contains(QStringLiteral("层级  2"))) << usable.toStdString();
  EXPECT_TRUE(usable.contains(QStringLiteral("闰秒 正常"))) << usable.toStdString();
  EXPECT_TRUE(usable.contains(QStringLiteral("参考 127.0.0.1"))) << usable.toStdString();
  EXPECT_TRUE(usable.endsWith(OffsetBar(5'000'123))) << usable.toStdString();

  WatchAnswer refused = Usable(0);
  refused.kind = AnswerKind::kRefused;
  refused.fault = ReplyFault::kLeapAlarm;
  refused.leap = 3;
  const QString r = WatchLine(server, refused);
  EXPECT_TRUE(r.endsWith(QStringLiteral("拒绝：服务器未同步（闰秒指示3）"))) << r.toStdString();
  EXPECT_TRUE(r.contains(QStringLiteral("闰秒 未同步"))) << r.toStdString();
  EXPECT_TRUE(r.contains(QStringLiteral("偏差            — 毫秒"))) << r.toStdString();

  WatchAnswer lost;
  EXPECT_TRUE(WatchLine(server, lost).endsWith(QStringLiteral("无应答")));
  lost.error = QStringLiteral("\x1b[31m");
  EXPECT_TRUE(WatchLine(server, lost).endsWith(QStringLiteral("无应答：\\x1b[31m")));
}

TEST(WatchSummary, CountsFiguresAndTheDifferenceToTheFirstServer) {
  NoExchanges exchanges;
  NoTicker ticker;
  ServerWatch watch({.exchanges = exchanges, .ticker = ticker});
  const int a = watch.AddServer({QStringLiteral("a"), 123});
  const int b = watch.AddServer({QStringLiteral("b"), 123});
  const int c = watch.AddServer({QStringLiteral("c"), 123});
  watch.Start();
  for (std::int64_t o : {1000, 1002, 1004}) {
    watch.Answered(a, Usable(o));
    watch.Answered(b, Usable(o + 5'000'000));
    watch.Answered(c, WatchAnswer{});
    watch.Tick();
  }
  const QStringList lines = WatchSummary(watch);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[1], QStringLiteral("  a:123：查询3次，可用3次，拒绝0次，无应答0次；偏差最小+1.000、中位+1.002、"
                                     "最大+1.004毫秒，抖动0.000毫秒，中位延迟+0.081毫秒"));
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("；比a:123快5000.000毫秒"))) << lines[2].toStdString();
  EXPECT_EQ(lines[3], QStringLiteral("  c:123：查询3次，可用0次，拒绝0次，无应答3次"));
}

}  // namespace
}  // namespace timesync
