// Reading a plan: a table of good files (what each row plans) and bad files
// (each refused whole, with its message naming line and column).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "csvtable.h"
#include "devicetable.h"
#include "gbk.h"
#include "moduleplan.h"

namespace clockcfg {
namespace {

// Through the platform's converter: Qt on Windows has no GBK codec.
QByteArray Gbk(const QString& text) { return EncodeGbk(text).value(); }

QByteArray Plan(const QString& text) { return text.toUtf8(); }

const MacAddress kMac1 = {0x02, 0x43, 0x48, 0x00, 0x00, 0x01};
const MacAddress kMac2 = {0x02, 0x43, 0x48, 0x00, 0x00, 0x02};

struct GoodCase {
  const char* label;
  QByteArray file;
  std::vector<PlanRow> expected;
};
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.label; }

PlanRow Row(int line, MacAddress mac) {
  PlanRow r;
  r.line = line;
  r.mac = mac;
  return r;
}

template <typename F>
PlanRow With(PlanRow r, F change) {
  change(r);
  return r;
}

bool SameRow(const PlanRow& a, const PlanRow& b) {
  return a.line == b.line && a.mac == b.mac && a.name == b.name && a.ip == b.ip &&
         a.mask == b.mask && a.gateway == b.gateway && a.ntp_server == b.ntp_server &&
         a.poll_interval == b.poll_interval;
}

class GoodPlan : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodPlan, GivesItsRows) {
  const PlanRead read = ReadPlan(GetParam().file);
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  const auto& expected = GetParam().expected;
  ASSERT_EQ(read.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(SameRow(read.rows[i], expected[i])) << "row " << i;
}

const QString kAllColumns = QStringLiteral("模块名,IP地址,子网掩码,默认网关,MAC地址,NTP服务器,轮训间隔,网卡\r\n");

INSTANTIATE_TEST_SUITE_P(
    Files, GoodPlan,
    testing::Values(
        GoodCase{"AllColumnsUtf8WithMarkAdapterIgnored",
                 Utf8WithBom(kAllColumns +
                             QStringLiteral("一号楼,10.0.0.11,255.255.0.0,10.0.0.1,02:43:48:00:00:01,"
                                            "10.0.0.5,0,eth0（10.0.0.2）\r\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) {
                   r.name = Gbk(QStringLiteral("一号楼"));
                   r.ip = Ipv4Address{10, 0, 0, 11};
                   r.mask = Ipv4Address{255, 255, 0, 0};
                   r.gateway = Ipv4Address{10, 0, 0, 1};
                   r.ntp_server = Ipv4Address{10, 0, 0, 5};
                   r.poll_interval = 0;
                 })}},
        // Column order free; an empty cell keeps the module's value; LF
        // alone ends a line; blank lines are skipped; MACs in lower case,
        // with dashes or bare.
        GoodCase{"ColumnsReorderedEmptyCellsKeepUtf8WithoutMark",
                 Plan(QStringLiteral("轮训间隔,MAC地址,IP地址\n"
                                     "65535,02-43-48-00-00-01,\n"
                                     "\n"
                                     ",024348000002 , 192.168.1.7 \n"
                                     ",,\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.poll_interval = 65535; }),
                  With(Row(4, kMac2), [](PlanRow& r) { r.ip = Ipv4Address{192, 168, 1, 7}; })}},
        GoodCase{"GbkFileAsASpreadsheetSavesIt",
                 Gbk(QStringLiteral("MAC地址,模块名\r\n02:43:48:00:00:01,走廊子钟\r\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.name = Gbk(QStringLiteral("走廊子钟")); })}},
        // A quoted name keeps its comma, quote and leading blank; the
        // apostrophe written before a formula-like name is dropped; a
        // quoted line break (cut off the name's end as the window cuts
        // trailing blanks) moves the next row's line on.
        GoodCase{"QuotedFieldsAndTheFormulaGuard",
                 Plan(QStringLiteral("MAC地址,模块名\r\n"
                                     "02:43:48:00:00:01,\" A,\"\"B\"\"\r\n\"\r\n"
                                     "02:43:48:00:00:02,\"'=1+2\"\r\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.name = QByteArray(" A,\"B\""); }),
                  With(Row(4, kMac2), [](PlanRow& r) { r.name = QByteArray("=1+2"); })}},
        // Trailing commas a spreadsheet leaves: unnamed columns, all empty.
        GoodCase{"TrailingEmptyColumns",
                 Plan(QStringLiteral("MAC地址,,\r\n02:43:48:00:00:01,,\r\n")),
                 {Row(2, kMac1)}}),
    [](const auto& info) { return std::string(info.param.label); });

struct BadCase {
  const char* label;
  QByteArray file;
  QString message;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

class BadPlan : public testing::TestWithParam<BadCase> {};

TEST_P(BadPlan, IsRefusedWholeWithItsMessage) {
  const PlanRead read = ReadPlan(GetParam().file);
  EXPECT_EQ(read.error, GetParam().message);
  EXPECT_TRUE(read.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPlan,
    testing::Values(
        BadCase{"BadAddress",
                Plan(QStringLiteral("MAC地址,IP地址\n02:43:48:00:00:01,10.0.0.1\n02:43:48:00:00:02,192.168.0.300\n")),
                QStringLiteral("计划表第3行“IP地址”列：“192.168.0.300”不是有效的地址（应如192.168.0.200）。")},
        BadCase{"BadNtpServer",
                Plan(QStringLiteral("MAC地址,NTP服务器\n02:43:48:00:00:01,ntp.local\n")),
                QStringLiteral("计划表第2行“NTP服务器”列：“ntp.local”不是有效的地址（应如192.168.0.200）。")},
        BadCase{"MacGivenTwiceInAnotherSpelling",
                Plan(QStringLiteral("MAC地址\n02:43:48:00:00:01\n02-43-48-00-00-02\n024348000001\n")),
                QStringLiteral("计划表第4行“MAC地址”列：02:43:48:00:00:01与第2行重复。")},
        BadCase{"NameLongerThan64GbkBytes",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,") + QString(33, QChar(0x949F)) + u'\n'),
                QStringLiteral("计划表第2行“模块名”列：“") + QString(33, QChar(0x949F)) +
                    QStringLiteral("”过长：有66字节，最多64字节（约32个汉字）。")},
        BadCase{"NameGbkCannotHold",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,clock😀\n")),
                QStringLiteral("计划表第2行“模块名”列：“clock😀”含有GBK编码无法表示的字符“😀”（U+1F600）。")},
        BadCase{"PollIntervalAbove65535",
                Plan(QStringLiteral("MAC地址,轮训间隔\n02:43:48:00:00:01,65536\n")),
                QStringLiteral("计划表第2行“轮训间隔”列：“65536”不是0到65535之间的整数。")},
        BadCase{"PollIntervalNegative",
                Plan(QStringLiteral("MAC地址,轮训间隔\n02:43:48:00:00:01,-1\n")),
                QStringLiteral("计划表第2行“轮训间隔”列：“-1”不是0到65535之间的整数。")},
        BadCase{"UnknownColumn",
                Plan(QStringLiteral("MAC地址,备注\n02:43:48:00:00:01,x\n")),
                QStringLiteral("计划表第1行：未知的列“备注”（可用的列：模块名、IP地址、子网掩码、默认网关、"
                               "MAC地址、NTP服务器、轮训间隔、网卡）。")},
        BadCase{"ColumnTwice", Plan(QStringLiteral("IP地址,MAC地址,IP地址\n")),
                QStringLiteral("计划表第1行：列“IP地址”出现了两次。")},
        BadCase{"NoMacColumn", Plan(QStringLiteral("模块名,IP地址\nA,10.0.0.1\n")),
                QStringLiteral("计划表缺少“MAC地址”列。")},
        BadCase{"EmptyMac", Plan(QStringLiteral("模块名,MAC地址\nA,\n")),
                QStringLiteral("计划表第2行“MAC地址”列：不能为空。")},
        BadCase{"BadMac", Plan(QStringLiteral("MAC地址\n02:43:48:00:00\n")),
                QStringLiteral("计划表第2行“MAC地址”列：“02:43:48:00:00”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。")},
        BadCase{"CellBeyondTheHeader", Plan(QStringLiteral("MAC地址\n02:43:48:00:00:01,x\n")),
                QStringLiteral("计划表第2行第2列：“x”所在的列没有列名。")},
        BadCase{"QuoteNeverClosed",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,\"A\n02:43:48:00:00:02,B\n")),
                QStringLiteral("计划表第2行：引号未闭合。")},
        BadCase{"TextAfterAClosingQuote",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,\"A\"B\n")),
                QStringLiteral("计划表第2行：引号后面应是逗号或行尾。")},
        BadCase{"Empty", QByteArray("\xEF\xBB\xBF\r\n"), QStringLiteral("计划表是空的。")},
        BadCase{"HeaderOnly", Plan(QStringLiteral("MAC地址,模块名\r\n")),
                QStringLiteral("计划表中没有模块（表头之后没有行）。")},
        BadCase{"Utf16", QByteArray("\xFF\xFEM\0A\0", 6),
                QStringLiteral("无法读取计划表：文件是UTF-16编码，请在表格软件中另存为“CSV UTF-8”或“CSV（逗号分隔）”。")}),
    [](const auto& info) { return std::string(info.param.label); });

// The list written by "导出列表…" reads back as a plan that changes nothing:
// the same module settings, a formula-like name kept whole.
TEST(ExportedList, ReadsBackAsThePlanOfWhatIsThere) {
  DeviceTable table;
  const auto add = [&](std::uint8_t n, const QByteArray& name) {
    ConfigFrame f{};
    f[140] = 0x84;
    for (int i = 0; i < 6; ++i) f[141 + i] = f[165 + i] = kMac1[i];
    f[170] = f[146] = n;
    std::copy(name.begin(), name.end(), f.begin() + 68);
    const std::uint8_t rest[] = {10, 0, 0, n, 255, 255, 255, 0, 10, 0, 0, 1};
    std::copy(std::begin(rest), std::end(rest), f.begin() + 171);
    const std::uint8_t time[] = {10, 0, 0, 5, 0x39, 0x30};
    std::copy(std::begin(time), std::end(time), f.begin() + 217);
    ASSERT_TRUE(table.AddDevice(f));
    table.SetAdapterOf(table.DeviceCount(), QStringLiteral("eth0（10.0.0.2）"));
  };
  add(1, Gbk(QStringLiteral("一号楼,东")));
  add(2, QByteArray("=HYPERLINK(1)"));
  add(3, QByteArray(60, 'L'));  // the list shows 55 of its 60 bytes
  const QByteArray csv = ModuleListCsv(table);
  EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
  const QString text = QString::fromUtf8(csv.mid(3));
  EXPECT_TRUE(text.startsWith(kAllColumns));
  EXPECT_TRUE(text.contains(QStringLiteral(
      "\"一号楼,东\",10.0.0.1,255.255.255.0,10.0.0.1,02:43:48:00:00:01,10.0.0.5,12345,eth0（10.0.0.2）\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("'=HYPERLINK(1),10.0.0.2,")));

  const PlanRead read = ReadPlan(csv);
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  const auto entries = MatchPlan(read.rows, table, {});
  ASSERT_EQ(entries.size(), 3u);
  for (const PlanEntry& e : entries) EXPECT_EQ(e.result, PlanResult::kUnchanged) << e.row.line;
  EXPECT_EQ(read.rows[1].name, QByteArray("=HYPERLINK(1)"));
}

}  // namespace
}  // namespace clockcfg
