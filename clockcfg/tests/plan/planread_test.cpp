// Reading a plan: a table of good files (what each row plans) and bad files
// (each refused whole, with its message naming line and column).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "csvtable.h"
#include "devicetable.h"
#include "gbk.h"
#include "moduleplan.h"

void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace clockcfg {
namespace {

using desktop::EncodeGbk;
using desktop::Utf8WithBom;

// Through the platform's converter: Qt on Windows has no GBK codec.
QByteArray Gbk(const QString& text) { return EncodeGbk(text).value(); }

QByteArray Plan(const QString& text) { return text.toUtf8(); }

QByteArray Utf16(const QString& text, bool big_endian) {
  QByteArray bytes;
  for (const QChar c : text) {
    const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
    bytes += big_endian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
  }
  return bytes;
}

const QString kUtf16 = QStringLiteral(
    "无法读取计划表：文件是UTF-16编码，请在表格软件中另存为“CSV UTF-8”或“CSV（逗号分隔）”。");

const MacAddress kMac1 = {0x02, 0x43, 0x48, 0x00, 0x00, 0x01};
const MacAddress kMac2 = {0x02, 0x43, 0x48, 0x00, 0x00, 0x02};
const MacAddress kMac3 = {0x02, 0x43, 0x48, 0x00, 0x00, 0x03};
const MacAddress kMac4 = {0x02, 0x43, 0x48, 0x00, 0x00, 0x04};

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

const QString kAllColumns =
    QStringLiteral("模块名,IP地址,子网掩码,默认网关,MAC地址,NTP服务器,轮训间隔（10毫秒）,网卡,模块版本\r\n");

INSTANTIATE_TEST_SUITE_P(
    Files, GoodPlan,
    testing::Values(
        GoodCase{"AllColumnsUtf8WithMarkAdapterAndVersionIgnored",
                 Utf8WithBom(kAllColumns +
                             QStringLiteral("一号楼,10.0.0.11,255.255.0.0,10.0.0.1,02:43:48:00:00:01,"
                                            "10.0.0.5,0,eth0（10.0.0.2）,V9.99 不是地址\r\n")),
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
        // A quoted name keeps its comma, quote and leading blank (its
        // trailing blank is cut as the window cuts it); the apostrophe
        // written before a formula-like name or another apostrophe is
        // dropped, any other kept; quoted line breaks in a note (CR alone,
        // CRLF) each move the next row's line on, as an editor counts.
        GoodCase{"QuotedFieldsAndTheFormulaGuard",
                 Plan(QStringLiteral("MAC地址,模块名,备注\r\n"
                                     "02:43:48:00:00:01,\" A,\"\"B\"\" \",\"三楼\r走廊\r\n东\"\r\n"
                                     "02:43:48:00:00:02,\"'=1+2\"\r"
                                     "02:43:48:00:00:03,''=x\n"
                                     "02:43:48:00:00:04,'abc\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.name = QByteArray(" A,\"B\""); }),
                  With(Row(5, kMac2), [](PlanRow& r) { r.name = QByteArray("=1+2"); }),
                  With(Row(6, kMac3), [](PlanRow& r) { r.name = QByteArray("'=x"); }),
                  With(Row(7, kMac4), [](PlanRow& r) { r.name = QByteArray("'abc"); })}},
        // 轮询间隔 is another name of 轮训间隔; columns whose title begins
        // with 备注 hold anything and are not read, and a row with nothing
        // but notes is a blank row.
        GoodCase{"PollIntervalSpelledAnotherWayAndNotes",
                 Plan(QStringLiteral("备注,MAC地址,轮询间隔,备注（位置）\n"
                                     "原来的钟,02:43:48:00:00:01,100,\"三楼\x1B,\"\"东\"\"\"\n"
                                     "只有备注,,,\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.poll_interval = 100; })}},
        // Titles a technician may type for the poll interval, the unit with
        // ASCII parentheses among them.
        GoodCase{"PollIntervalWithTheUnitTypedInAscii",
                 Plan(QStringLiteral("MAC地址,轮询间隔(10毫秒)\n02:43:48:00:00:01,6000\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.poll_interval = 6000; })}},
        // A byte-order mark pasted in with another file's header or cells
        // is dropped like the one at the start.
        GoodCase{"ByteOrderMarksInsideTheFile",
                 Utf8WithBom(QStringLiteral("MAC地址,\uFEFF模块名\r\n"
                                            "\uFEFF02:43:48:00:00:01,\uFEFF一号楼\r\n")),
                 {With(Row(2, kMac1), [](PlanRow& r) { r.name = Gbk(QStringLiteral("一号楼")); })}},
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
        // Every fault in file order, a MAC repeated among the bad cells.
        BadCase{"MacRepeatedBeforeABadCell",
                Plan(QStringLiteral("MAC地址,IP地址\n02:43:48:00:00:01,\n02:43:48:00:00:02,\n"
                                    "02:43:48:00:00:01,\n02:43:48:00:00:02,\n02:43:48:00:00:03,x\n")),
                QStringLiteral("计划表有3处错误：\n"
                               "计划表第4行“MAC地址”列：02:43:48:00:00:01与第2行重复。\n"
                               "计划表第5行“MAC地址”列：02:43:48:00:00:02与第3行重复。\n"
                               "计划表第6行“IP地址”列：“x”不是有效的地址（应如192.168.0.200）。")},
        BadCase{"BadCellBeforeAMacRepeatedInABadRow",
                Plan(QStringLiteral("MAC地址,IP地址\n02:43:48:00:00:01,\n02:43:48:00:00:02,x\n"
                                    "02:43:48:00:00:01,y\n02:43:48:00:00:01,\n")),
                QStringLiteral("计划表有4处错误：\n"
                               "计划表第3行“IP地址”列：“x”不是有效的地址（应如192.168.0.200）。\n"
                               "计划表第4行“IP地址”列：“y”不是有效的地址（应如192.168.0.200）。\n"
                               "计划表第4行“MAC地址”列：02:43:48:00:00:01与第2行重复。\n"
                               "计划表第5行“MAC地址”列：02:43:48:00:00:01与第2行重复。")},
        // Every bad cell of a row, the MAC's first.
        BadCase{"EveryBadCellOfARow",
                Plan(QStringLiteral("IP地址,MAC地址,,轮训间隔\n10.0.0.300,02:43,z,-5\n")),
                QStringLiteral("计划表有4处错误：\n"
                               "计划表第2行“MAC地址”列：“02:43”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。\n"
                               "计划表第2行“IP地址”列：“10.0.0.300”不是有效的地址（应如192.168.0.200）。\n"
                               "计划表第2行第3列：“z”所在的列没有列名。\n"
                               "计划表第2行“轮训间隔（10毫秒）”列：“-5”不是0到65535之间的整数。")},
        // Every fault of the header, and no row read under it.
        BadCase{"EveryFaultOfTheHeader",
                Plan(QStringLiteral("MAC地址,位置,IP地址,IP地址\n02:43,x,y,z\n")),
                QStringLiteral("计划表有2处错误：\n"
                               "计划表第1行：未知的列“位置”（可用的列：模块名、IP地址、子网掩码、默认网关、"
                               "MAC地址、NTP服务器、轮训间隔（10毫秒）、网卡、模块版本；以“备注”开头的列不读）。\n"
                               "计划表第1行：列“IP地址”出现了两次。")},
        // Rows read before a quote that is never closed are checked too.
        BadCase{"BadCellThenAQuoteNeverClosed",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:0G,A\n02:43:48:00:00:02,\"B\n")),
                QStringLiteral("计划表有2处错误：\n"
                               "计划表第2行“MAC地址”列：“02:43:48:00:00:0G”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。\n"
                               "计划表第3行：引号未闭合。")},
        BadCase{"NameLongerThan64GbkBytes",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,") + QString(33, QChar(0x949F)) + u'\n'),
                QStringLiteral("计划表第2行“模块名”列：“") + QString(33, QChar(0x949F)) +
                    QStringLiteral("”过长：有66字节，最多64字节（约32个汉字）。")},
        BadCase{"NameGbkCannotHold",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,clock😀\n")),
                QStringLiteral("计划表第2行“模块名”列：“clock😀”含有GBK编码无法表示的字符“😀”（U+1F600）。")},
        BadCase{"PollIntervalAbove65535",
                Plan(QStringLiteral("MAC地址,轮训间隔\n02:43:48:00:00:01,65536\n")),
                QStringLiteral("计划表第2行“轮训间隔（10毫秒）”列：“65536”不是0到65535之间的整数。")},
        BadCase{"PollIntervalNegative",
                Plan(QStringLiteral("MAC地址,轮训间隔\n02:43:48:00:00:01,-1\n")),
                QStringLiteral("计划表第2行“轮训间隔（10毫秒）”列：“-1”不是0到65535之间的整数。")},
        BadCase{"UnknownColumn",
                Plan(QStringLiteral("MAC地址,位置\n02:43:48:00:00:01,x\n")),
                QStringLiteral("计划表第1行：未知的列“位置”（可用的列：模块名、IP地址、子网掩码、默认网关、"
                               "MAC地址、NTP服务器、轮训间隔（10毫秒）、网卡、模块版本；以“备注”开头的列不读）。")},
        BadCase{"ColumnTwice", Plan(QStringLiteral("IP地址,MAC地址,IP地址\n")),
                QStringLiteral("计划表第1行：列“IP地址”出现了两次。")},
        BadCase{"PollIntervalInBothSpellings", Plan(QStringLiteral("轮训间隔,MAC地址,轮询间隔\n")),
                QStringLiteral("计划表第1行：列“轮训间隔”与“轮询间隔”是同一列，出现了两次。")},
        BadCase{"NoMacColumn", Plan(QStringLiteral("模块名,IP地址\nA,10.0.0.1\n")),
                QStringLiteral("计划表缺少“MAC地址”列。")},
        BadCase{"EmptyMac", Plan(QStringLiteral("模块名,MAC地址\nA,\n")),
                QStringLiteral("计划表第2行“MAC地址”列：不能为空。")},
        BadCase{"BadMac", Plan(QStringLiteral("MAC地址\n02:43:48:00:00\n")),
                QStringLiteral("计划表第2行“MAC地址”列：“02:43:48:00:00”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。")},
        BadCase{"CellUnderAnEmptyTitle",
                Plan(QStringLiteral("MAC地址,,模块名\n02:43:48:00:00:01,x,A\n")),
                QStringLiteral("计划表第2行第2列：“x”所在的列没有列名。")},
        // An unquoted comma in a name shifts every later cell: the row is
        // named for its extra cells, not for the MAC that moved.
        BadCase{"CommaInAnUnquotedName",
                Plan(QStringLiteral("模块名,MAC地址,IP地址\n一号楼,02,02:43:48:00:00:01,10.0.0.1\n")),
                QStringLiteral("计划表第2行比表头多出1个单元格（第4列“10.0.0.1”）。多半是某个单元格里有逗号而没有加引号，"
                               "逗号把它分成了两格：含逗号的单元格要用英文双引号括起来，如\"一号楼,02\"。")},
        BadCase{"ManyCellsBeyondTheHeaderEmptyOnesCounted",
                Plan(QStringLiteral("MAC地址\n02:43:48:00:00:01,a,,b,c,d,,\n")),
                QStringLiteral("计划表第2行比表头多出7个单元格（第2列“a”、第4列“b”、第5列“c”等）。多半是某个单元格里有逗号而没有加引号，"
                               "逗号把它分成了两格：含逗号的单元格要用英文双引号括起来，如\"一号楼,02\"。")},
        // Control characters are refused in a name (a cell of nothing else
        // is no empty cell) and written out wherever a cell is quoted; a
        // quoted cell is cut at 40 characters.
        BadCase{"NameWithEscapeSequence",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,A\x1B[2K\rB\n")),
                QStringLiteral("计划表有2处错误：\n"
                               "计划表第2行“模块名”列：“A\\x1B[2K”含有控制字符\\x1B，模块名不能含有控制字符。\n"
                               "计划表第3行“MAC地址”列：“B”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。")},
        BadCase{"NameOfALineBreakOnly",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,\"\r\n\"\n")),
                QStringLiteral("计划表第2行“模块名”列：“\\x0D\\x0A”含有控制字符\\x0D，模块名不能含有控制字符。")},
        BadCase{"NameWithTab",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,\t\n")),
                QStringLiteral("计划表第2行“模块名”列：“\\x09”含有控制字符\\x09，模块名不能含有控制字符。")},
        BadCase{"MillionCharacterCellQuotedShort",
                Plan(QStringLiteral("MAC地址,IP地址\n02:43:48:00:00:01,") + QString(1000000, u'9') + u'\n'),
                QStringLiteral("计划表第2行“IP地址”列：“") + QString(40, u'9') +
                    QStringLiteral("…”不是有效的地址（应如192.168.0.200）。")},
        BadCase{"LoneCrInsideQuotesIsALine",
                Plan(QStringLiteral("MAC地址,备注\r02:43:48:00:00:01,\"a\rb\"\r02:43:48:00:00:02,c\r02:43:48:00:00\r")),
                QStringLiteral("计划表第5行“MAC地址”列：“02:43:48:00:00”不是有效的MAC地址（应如00:E0:4C:36:35:5A）。")},
        BadCase{"QuoteNeverClosed",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,\"A\n02:43:48:00:00:02,B\n")),
                QStringLiteral("计划表第2行：引号未闭合。")},
        BadCase{"TextAfterAClosingQuote",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,\"A\"B\n")),
                QStringLiteral("计划表第2行：引号后面应是逗号或行尾。")},
        BadCase{"Empty", QByteArray("\xEF\xBB\xBF\r\n"), QStringLiteral("计划表是空的。")},
        BadCase{"HeaderOnly", Plan(QStringLiteral("MAC地址,模块名\r\n")),
                QStringLiteral("计划表中没有模块（表头之后没有行）。")},
        BadCase{"Utf16", QByteArray("\xFF\xFEM\0A\0", 6), kUtf16},
        BadCase{"Utf16LittleEndianWithoutMark", Utf16(QStringLiteral("MAC地址\r\n02:43:48:00:00:01\r\n"), false),
                kUtf16},
        BadCase{"Utf16BigEndianWithoutMark", Utf16(QStringLiteral("MAC地址,模块名\r\n02:43:48:00:00:01,一号楼\r\n"), true),
                kUtf16},
        BadCase{"NulByte", QByteArray("MAC\xe5\x9c\xb0\xe5\x9d\x80\r\n02:43:48:00:00:01\r\nab\0c\r\n", 35),
                QStringLiteral("无法读取计划表：第3行含有空字节，不是CSV文本文件。")},
        // UTF-8 up to line 4 (GBK already fails on line 2's UTF-8 name):
        // named where the encoding that reads further fails.
        BadCase{"NeitherUtf8NorGbk",
                Plan(QStringLiteral("MAC地址,模块名\n02:43:48:00:00:01,一号楼\n02:43:48:00:00:02,B\n")) +
                    QByteArray("02:43:48:00:00:03,\xFF\xFF\n"),
                QStringLiteral("无法读取计划表：第4行既不是UTF-8编码也不是GBK编码。")}),
    [](const auto& info) { return std::string(info.param.label); });

// The list written by "导出列表…" reads back as a plan that changes nothing:
// the same module settings, a formula-like name kept whole.
// A name typed with an unquoted comma (一号楼,大厅) in whatever column
// order: the row has more cells than the header, and it is refused for
// that alone, whether the cell pushed past the header is empty or not.
// Never a cut name, never a column blamed for a value that moved into it.
struct CommaCase {
  const char* label;
  QString header;
  QString row;
  int extra;
  const char16_t* extra_cells;
};
void PrintTo(const CommaCase& c, std::ostream* os) { *os << c.label; }

class CommaInAName : public testing::TestWithParam<CommaCase> {};

TEST_P(CommaInAName, RefusesThePlanWithTheCommaHintAlone) {
  const CommaCase& c = GetParam();
  const PlanRead read = ReadPlan(Plan(c.header + u'\n' + c.row + u'\n'));
  EXPECT_TRUE(read.rows.empty());
  EXPECT_EQ(read.error,
            QStringLiteral("计划表第2行比表头多出%1个单元格（%2）。多半是某个单元格里有逗号而没有加引号，"
                           "逗号把它分成了两格：含逗号的单元格要用英文双引号括起来，如\"一号楼,02\"。")
                .arg(c.extra)
                .arg(QString::fromUtf16(c.extra_cells)));
}

// The columns of a list exported before the version column came.
const QString kExported = QStringLiteral("模块名,IP地址,子网掩码,默认网关,MAC地址,NTP服务器,轮训间隔（10毫秒）,网卡");

INSTANTIATE_TEST_SUITE_P(
    Orders, CommaInAName,
    testing::Values(
        // The adapter cell left empty: the last cell that moved is empty.
        CommaCase{"ExportedOrderAdapterEmpty", kExported,
                  QStringLiteral("一号楼,大厅,192.168.0.10,255.255.255.0,192.168.0.1,02:43:48:00:00:02,192.168.0.69,60000,"),
                  1, u"都是空的"},
        // Today's list: the version last.
        CommaCase{"ExportedOrderVersionGiven", kExported + QStringLiteral(",模块版本"),
                  QStringLiteral("一号楼,大厅,192.168.0.10,255.255.255.0,192.168.0.1,02:43:48:00:00:02,192.168.0.69,60000,eth0,V1.03"),
                  1, u"第10列“V1.03”"},
        CommaCase{"ExportedOrderAdapterGiven", kExported,
                  QStringLiteral("一号楼,大厅,192.168.0.10,255.255.255.0,192.168.0.1,02:43:48:00:00:02,192.168.0.69,60000,eth0"),
                  1, u"第9列“eth0”"},
        // 大厅 would land in the ignored adapter column.
        CommaCase{"NameBeforeTheAdapter", QStringLiteral("MAC地址,IP地址,模块名,网卡"),
                  QStringLiteral("02:43:48:00:00:02,192.168.0.10,一号楼,大厅,"), 1, u"都是空的"},
        // 大厅 would land in the notes.
        CommaCase{"NameBeforeANote", QStringLiteral("MAC地址,模块名,备注"),
                  QStringLiteral("02:43:48:00:00:02,一号楼,大厅,"), 1, u"都是空的"},
        // 大厅 would land under a title a spreadsheet left empty.
        CommaCase{"NameBeforeUntitledColumns", QStringLiteral("MAC地址,模块名,,"),
                  QStringLiteral("02:43:48:00:00:02,一号楼,大厅,,"), 1, u"都是空的"},
        CommaCase{"NameLast", QStringLiteral("MAC地址,模块名"),
                  QStringLiteral("02:43:48:00:00:02,一号楼,大厅"), 1, u"第3列“大厅”"},
        CommaCase{"TwoCommasNameFirst", QStringLiteral("模块名,MAC地址"),
                  QStringLiteral("一号楼,大厅,东,02:43:48:00:00:02,,"), 4, u"第3列“东”、第4列“02:43:48:00:00:02”等"}),
    [](const auto& info) { return std::string(info.param.label); });

// Each fault is told, up to 20, then how many more.
TEST(PlanFaultCount, TwentyToldThenTheRestCounted) {
  QString text = QStringLiteral("MAC地址,IP地址\n");
  for (int i = 1; i <= 25; ++i) text += QStringLiteral("02:43:48:00:00:%1,x%2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i);
  const PlanRead read = ReadPlan(Plan(text));
  EXPECT_TRUE(read.rows.empty());
  const QStringList lines = read.error.split(u'\n');
  ASSERT_EQ(lines.size(), 22);
  EXPECT_EQ(lines.first(), QStringLiteral("计划表有25处错误："));
  EXPECT_EQ(lines[1], QStringLiteral("计划表第2行“IP地址”列：“x1”不是有效的地址（应如192.168.0.200）。"));
  EXPECT_EQ(lines[20], QStringLiteral("计划表第21行“IP地址”列：“x20”不是有效的地址（应如192.168.0.200）。"));
  EXPECT_EQ(lines.last(), QStringLiteral("……还有5处错误未列出。"));
}

// Repeats found at the end take their places among the faults kept.
TEST(PlanFaultCount, RepeatsInTheirPlacesWithinTheTwenty) {
  QString text = QStringLiteral("MAC地址,IP地址\n02:43:48:00:00:01,\n");
  for (int i = 2; i <= 30; ++i)
    text += i % 2 == 0 ? QStringLiteral("02:43:48:00:00:01,\n") : QStringLiteral("02:43:48:00:01:%1,y\n").arg(i, 2, 10, QLatin1Char('0'));
  const PlanRead read = ReadPlan(Plan(text));
  const QStringList lines = read.error.split(u'\n');
  ASSERT_EQ(lines.size(), 22);
  EXPECT_EQ(lines.first(), QStringLiteral("计划表有29处错误："));
  EXPECT_EQ(lines[1], QStringLiteral("计划表第3行“MAC地址”列：02:43:48:00:00:01与第2行重复。"));
  EXPECT_EQ(lines[2], QStringLiteral("计划表第4行“IP地址”列：“y”不是有效的地址（应如192.168.0.200）。"));
  EXPECT_EQ(lines[20], QStringLiteral("计划表第22行“IP地址”列：“y”不是有效的地址（应如192.168.0.200）。"));
  EXPECT_EQ(lines.last(), QStringLiteral("……还有9处错误未列出。"));
}

TEST(ExportedList, ReadsBackAsThePlanOfWhatIsThere) {
  DeviceTable table;
  const auto add = [&](std::uint8_t n, const QByteArray& name) {
    ConfigFrame f{};
    const std::string_view identity = n == 2 ? "CH9126_MODULE_=cmd" : "CH9126_MODULE_V1.03";
    std::copy(identity.begin(), identity.end(), f.begin());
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
      "\"一号楼,东\",10.0.0.1,255.255.255.0,10.0.0.1,02:43:48:00:00:01,10.0.0.5,12345,eth0（10.0.0.2）,"
      "V1.03\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("'=HYPERLINK(1),10.0.0.2,")));
  // A version a spreadsheet would run is guarded as a name is.
  EXPECT_TRUE(text.contains(QStringLiteral(",eth0（10.0.0.2）,'=cmd\r\n")));

  const PlanRead read = ReadPlan(csv);
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  const auto entries = MatchPlan(read.rows, table, {});
  ASSERT_EQ(entries.size(), 3u);
  for (const PlanEntry& e : entries) EXPECT_EQ(e.result, PlanResult::kUnchanged) << e.row.line;
  EXPECT_EQ(read.rows[1].name, QByteArray("=HYPERLINK(1)"));
}

}  // namespace
}  // namespace clockcfg
