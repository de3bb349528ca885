// A plan filled as a series: a table of choices and what each module is
// planned to become (names, addresses, order, selection, warnings), a table
// of choices refused with their messages, and the series' plan file read
// back as the same plan.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "devicetable.h"
#include "factorymodule.h"
#include "moduleplan.h"
#include "planseries.h"

// Declared here so that gtest can find this overload when it prints QString values in failed
// checks, rather than printing raw bytes.
void PrintTo(const QString& text, std::ostream* os);  // planread_test.cpp

namespace clockcfg {
namespace {

// The listed modules, by the last part of their MACs, in the order they
// answered.
std::unique_ptr<DeviceTable> Listed(const std::vector<int>& modules) {
  // AddDevice must accept a MAC that is already listed, or the duplicate-MAC test below would fail
  // here. A refusal is reported without stopping the test, and the table is still returned.
  auto table = std::make_unique<DeviceTable>();
  for (int n : modules) EXPECT_TRUE(table->AddDevice(FactoryModule(n)));
  return table;
}

// What an entry plans, in one line: "00:03 3号楼层钟 192.168.10.11".
QString Planned(const PlanEntry& e) {
  // right(5) keeps the last two bytes of the MAC, so "02:43:48:00:00:03" gives "00:03". The three
  // parts are joined by single spaces, so a name that contains a space can't be told apart from
  // the address.
  return QStringList{e.planned.mac.right(5), e.planned.name, e.planned.ip}.join(u' ');
}

SeriesChoices Choices(std::function<void(SeriesChoices&)> change) {
  // Starts from the default choices, so each case states only the fields it changes.
  SeriesChoices c;
  change(c);
  return c;
}

std::vector<int> Range(int from, int to) {
  // Both ends are included: Range(1, 255) gives 255 values, and from > to gives an empty list.
  std::vector<int> out;
  for (int n = from; n <= to; ++n) out.push_back(n);
  return out;
}

// Modules 1..count named "<n>号楼层钟" at 10.0.0.<n>.
QStringList Numbered(int count) {
  QStringList out;
  for (int n = 1; n <= count; ++n)
    out << QStringLiteral("00:%1 %2号楼层钟 10.0.0.%2").arg(n, 2, 16, QLatin1Char('0')).arg(n).toUpper();
  return out;
}

struct SeriesCase {
  const char* label;
  std::vector<int> modules;
  SeriesChoices choices;
  QStringList planned;             // Planned() of each entry; empty: not compared
  std::vector<QStringList> warnings = {};  // per entry; empty: none anywhere
  QStringList local_addresses = {QStringLiteral("127.0.0.1"), QStringLiteral("192.168.0.69")};
};
// Gives the case's label alone, so a failing parameter is shown by name and not as a dump of its
// fields.
void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.label; }

class SeriesTest : public testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesTest, PlansEachModule) {
  const SeriesCase& c = GetParam();
  const auto table = Listed(c.modules);
  const SeriesPlan plan = FillSeries(*table, c.choices, c.local_addresses);
  // Fatal on purpose: a refused series has no entries, and the loop below would then pass without
  // checking anything.
  ASSERT_EQ(plan.error, QString());
  QStringList planned;
  for (const PlanEntry& e : plan.entries) planned << Planned(e);
  if (!c.planned.isEmpty()) {
    EXPECT_EQ(planned, c.planned);
  }
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const PlanEntry& e = plan.entries[i];
    EXPECT_EQ(e.row.line, static_cast<int>(i) + 2) << "its line in the series' plan file";
    // Entries past the end of c.warnings must have no warnings. This is how a case lists warnings
    // only up to its last warned entry.
    EXPECT_EQ(e.warnings, i < c.warnings.size() ? c.warnings[i] : QStringList()) << i;
  }
}

// The {n} is replaced by each module's number. With the default first number and width, the first
// case shows this giving 1, 2, 3 with no padding.
const QString kPattern = QStringLiteral("{n}号楼层钟");

// The label becomes the test name, so each label must be a valid gtest name (letters, digits and
// underscores only).
INSTANTIATE_TEST_SUITE_P(
    Choices, SeriesTest,
    testing::Values(
        // Factory-fresh modules named alone keep their one address: told.
        SeriesCase{"NumberedNamesAddressesKept", {1, 2, 3},
                   Choices([](SeriesChoices& c) { c.name_pattern = kPattern; }),
                   {QStringLiteral("00:01 1号楼层钟 192.168.0.200"),
                    QStringLiteral("00:02 2号楼层钟 192.168.0.200"),
                    QStringLiteral("00:03 3号楼层钟 192.168.0.200")},
                   {{QStringLiteral("IP地址192.168.0.200与模块02:43:48:00:00:02相同，地址冲突。")},
                    {QStringLiteral("IP地址192.168.0.200与模块02:43:48:00:00:01相同，地址冲突。")},
                    {QStringLiteral("IP地址192.168.0.200与模块02:43:48:00:00:01相同，地址冲突。")}}},
        SeriesCase{"WidthAndStart", {1, 2, 3},
                   Choices([](SeriesChoices& c) {
                     // A start of 8 with a width of 3 gives 008, 009 and 010. The address counts
                     // up from first_ip in step with the number.
                     c.name_pattern = QStringLiteral("钟{n}");
                     c.first_number = QStringLiteral("8");
                     c.number_width = QStringLiteral("3");
                     c.first_ip = QStringLiteral("192.168.0.8");
                   }),
                   {QStringLiteral("00:01 钟008 192.168.0.8"), QStringLiteral("00:02 钟009 192.168.0.9"),
                    QStringLiteral("00:03 钟010 192.168.0.10")}},
        SeriesCase{"NumberWiderThanWidthAndEveryPlaceholder", {1, 2},
                   Choices([](SeriesChoices& c) {
                     c.name_pattern = QStringLiteral("A{n}-{n}");
                     // The width is a minimum, not a limit: 99 becomes 100 with no cut. Every {n}
                     // in the pattern is replaced, not just the first.
                     c.first_number = QStringLiteral("99");
                     c.number_width = QStringLiteral("2");
                     c.first_ip = QStringLiteral("192.168.0.99");
                   }),
                   {QStringLiteral("00:01 A99-99 192.168.0.99"), QStringLiteral("00:02 A100-100 192.168.0.100")}},
        SeriesCase{"PatternWithoutNumberNamesAllAlike", {1, 2},
                   Choices([](SeriesChoices& c) {
                     // A pattern with no {n} names every module the same, and the expected rows
                     // show no warning for the repeated name.
                     c.name_pattern = QStringLiteral("大厅钟");
                     c.first_ip = QStringLiteral("192.168.0.11");
                   }),
                   {QStringLiteral("00:01 大厅钟 192.168.0.11"), QStringLiteral("00:02 大厅钟 192.168.0.12")}},
        SeriesCase{"BlankPatternKeepsNames", {1, 2},
                   Choices([](SeriesChoices& c) {
                     // A pattern of only spaces counts as no pattern, so each module keeps its own
                     // name.
                     c.name_pattern = QStringLiteral("  ");
                     c.first_ip = QStringLiteral("192.168.0.11");
                   }),
                   {QStringLiteral("00:01 SNTP_MODULE11 192.168.0.11"),
                    QStringLiteral("00:02 SNTP_MODULE11 192.168.0.12")}},
        SeriesCase{"AddressesAcrossAnOctet", {1, 2, 3, 4},
                   Choices([](SeriesChoices& c) {
                     c.first_ip = QStringLiteral("10.0.0.254");
                     c.mask = QStringLiteral("255.255.0.0");
                     c.gateway = QStringLiteral("10.0.0.1");
                   }),
                   {QStringLiteral("00:01 SNTP_MODULE11 10.0.0.254"), QStringLiteral("00:02 SNTP_MODULE11 10.0.0.255"),
                    QStringLiteral("00:03 SNTP_MODULE11 10.0.1.0"), QStringLiteral("00:04 SNTP_MODULE11 10.0.1.1")},
                   {}, {QStringLiteral("10.0.0.2")}},
        SeriesCase{"PastTheSegmentsEnd", {1, 2, 3, 4},
                   Choices([](SeriesChoices& c) { c.first_ip = QStringLiteral("192.168.0.253"); }),
                   {QStringLiteral("00:01 SNTP_MODULE11 192.168.0.253"),
                    QStringLiteral("00:02 SNTP_MODULE11 192.168.0.254"),
                    QStringLiteral("00:03 SNTP_MODULE11 192.168.0.255"),
                    QStringLiteral("00:04 SNTP_MODULE11 192.168.1.0")},
                   {{},
                    {},
                    {QStringLiteral("IP地址192.168.0.255是其网段的广播地址，其他设备通常无法访问该模块。")},
                    {QStringLiteral("默认网关192.168.0.1不在IP地址192.168.1.0、子网掩码255.255.255.0的网段内。"),
                     QStringLiteral("IP地址192.168.1.0是其网段的网络地址，其他设备通常无法访问该模块。"),
                     QStringLiteral("IP地址192.168.1.0已超出起始地址192.168.0.253所在的网段（子网掩码255.255.255.0）。"),
                     QStringLiteral("IP地址192.168.1.0不在本机任何地址的网段内（子网掩码255.255.255.0），"
                                    "本机无法直接访问该模块。")}}},
        SeriesCase{"OutsideEveryAddressOfThisPc", {1},
                   Choices([](SeriesChoices& c) { c.first_ip = QStringLiteral("192.168.7.20"); }),
                   {QStringLiteral("00:01 SNTP_MODULE11 192.168.7.20")},
                   {{QStringLiteral("默认网关192.168.0.1不在IP地址192.168.7.20、子网掩码255.255.255.0的网段内。"),
                     QStringLiteral("IP地址192.168.7.20不在本机任何地址的网段内（子网掩码255.255.255.0），"
                                    "本机无法直接访问该模块。")}}},
        SeriesCase{"ByTheMacOnTheLabel", {3, 1, 2},
                   Choices([](SeriesChoices& c) {
                     // kMac sorts by MAC before numbering, so modules that answered as 3, 1, 2 are
                     // numbered by their MACs 1, 2, 3.
                     c.name_pattern = kPattern;
                     c.first_ip = QStringLiteral("192.168.0.11");
                     c.order = SeriesOrder::kMac;
                   }),
                   {QStringLiteral("00:01 1号楼层钟 192.168.0.11"), QStringLiteral("00:02 2号楼层钟 192.168.0.12"),
                    QStringLiteral("00:03 3号楼层钟 192.168.0.13")}},
        SeriesCase{"InTheListsOrder", {3, 1, 2},
                   Choices([](SeriesChoices& c) {
                     // With no order given, numbering follows the order the modules answered in,
                     // so the module ending 00:03 gets number 1.
                     c.name_pattern = kPattern;
                     c.first_ip = QStringLiteral("192.168.0.11");
                   }),
                   {QStringLiteral("00:03 1号楼层钟 192.168.0.11"), QStringLiteral("00:01 2号楼层钟 192.168.0.12"),
                    QStringLiteral("00:02 3号楼层钟 192.168.0.13")}},
        // Rows 4 and 2 picked (twice, out of order): numbered in the list's
        // order; the modules left out keep 192.168.0.200, which the second
        // one is given.
        SeriesCase{"SelectedModulesBesideOthers", {1, 2, 3, 4},
                   Choices([](SeriesChoices& c) {
                     c.name_pattern = kPattern;
                     c.first_ip = QStringLiteral("192.168.0.199");
                     // Row 9 is past the four listed rows and is dropped without an error, as the
                     // two expected entries show. Modules left out still take part in the
                     // address-conflict check.
                     c.chosen = {4, 2, 4, 9};
                   }),
                   {QStringLiteral("00:02 1号楼层钟 192.168.0.199"), QStringLiteral("00:04 2号楼层钟 192.168.0.200")},
                   {{},
                    {QStringLiteral("IP地址192.168.0.200与模块02:43:48:00:00:01相同，地址冲突。")}}},
        SeriesCase{"OptionalFieldsEmptyKeepEverything", {1},
                   Choices([](SeriesChoices& c) {
                     // With no first number and no other field set, nothing is planned. The single
                     // module keeps its name and address, and having no other module means there
                     // is no conflict to warn about.
                     c.first_number = QString();
                   }),
                   {QStringLiteral("00:01 SNTP_MODULE11 192.168.0.200")}},
        SeriesCase{"TheMostModules", Range(1, 255),
                   Choices([](SeriesChoices& c) {
                     c.name_pattern = kPattern;
                     c.first_ip = QStringLiteral("10.0.0.1");
                     c.mask = QStringLiteral("255.255.0.0");
                     c.gateway = QStringLiteral("10.0.255.254");
                   }),
                   Numbered(255), {}, {QStringLiteral("10.0.255.1")}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Series, EveryChosenSettingGoesIntoEachRow) {
  const auto table = Listed({1, 2});
  // The mask, gateway, NTP server and poll interval are the same for the whole series, so each is
  // copied unchanged into every entry.
  const SeriesPlan plan = FillSeries(*table, Choices([](SeriesChoices& c) {
                                       c.mask = QStringLiteral("255.255.0.0");
                                       c.gateway = QStringLiteral("192.168.0.254");
                                       c.ntp_server = QStringLiteral("10.0.0.5");
                                       c.poll_interval = QStringLiteral("100");
                                     }),
                                     {});
  ASSERT_EQ(plan.error, QString());
  for (const PlanEntry& e : plan.entries) {
    EXPECT_EQ(e.planned.mask, QStringLiteral("255.255.0.0"));
    EXPECT_EQ(e.planned.gateway, QStringLiteral("192.168.0.254"));
    EXPECT_EQ(e.planned.ntp_server, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(e.planned.poll_interval, QStringLiteral("100"));
    // Any field that is set makes the entry kPending, which means it is to be sent.
    EXPECT_EQ(e.result, PlanResult::kPending);
  }
}

TEST(Series, EmptyFieldsPlanNothingAndChangeNothing) {
  const auto table = Listed({1, 2});
  // Default choices set no field, so no row value is planned and every module is kUnchanged.
  const SeriesPlan plan = FillSeries(*table, SeriesChoices{}, {});
  ASSERT_EQ(plan.entries.size(), 2u);
  for (const PlanEntry& e : plan.entries) {
    EXPECT_FALSE(e.row.name || e.row.ip || e.row.mask || e.row.gateway || e.row.ntp_server ||
                 e.row.poll_interval);
    EXPECT_EQ(e.result, PlanResult::kUnchanged);
  }
}

// Two modules show one MAC: one row for the MAC, never sent to, as a plan
// file's row would be.
TEST(Series, AModuleThatCannotBeToldApartIsPlannedOnceAndNotSent) {
  const auto table = Listed({1, 2, 1});
  // The shared MAC still takes the first number, which is why the module ending 00:02 is named 2
  // and not 1.
  const SeriesPlan plan = FillSeries(*table, Choices([](SeriesChoices& c) { c.name_pattern = kPattern; }), {});
  ASSERT_EQ(plan.entries.size(), 2u);
  // Only two entries for three modules: the duplicated MAC gets a single kDuplicateMac row.
  EXPECT_EQ(plan.entries[0].result, PlanResult::kDuplicateMac);
  EXPECT_EQ(Planned(plan.entries[1]), QStringLiteral("00:02 2号楼层钟 192.168.0.200"));
}

struct RefusedCase {
  const char* label;
  std::vector<int> modules;
  SeriesChoices choices;
  QString error;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class RefusedSeriesTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSeriesTest, IsToldAndPlansNothing) {
  const RefusedCase& c = GetParam();
  const auto table = Listed(c.modules);
  // There are no local addresses, so any refusal comes from the choices or the list alone.
  const SeriesPlan plan = FillSeries(*table, c.choices, {});
  EXPECT_EQ(plan.error, c.error);
  // A refusal plans nothing at all. No valid modules are kept when one field is bad.
  EXPECT_TRUE(plan.entries.empty());
}

// 31 two-byte characters: 62 bytes before the number.
const QString kLong = QString(31, QChar(0x949F));  // 钟

// The messages are compared exactly: each quotes the value it refused, and control characters
// appear as \x escapes.
INSTANTIATE_TEST_SUITE_P(
    Choices, RefusedSeriesTest,
    testing::Values(
        RefusedCase{"NoModules", {}, SeriesChoices{}, QStringLiteral("没有可编号的模块：请先搜索设备。")},
        RefusedCase{"NoneOfTheSelectedRowsHoldsAModule", {1},
                    Choices([](SeriesChoices& c) { c.chosen = {2, 3}; }),
                    QStringLiteral("没有可编号的模块：所选的行中没有模块。")},
        RefusedCase{"PatternWithAControlCharacter", {1},
                    Choices([](SeriesChoices& c) { c.name_pattern = QStringLiteral("{n}\t号"); }),
                    QStringLiteral("名称格式“{n}\\x09号”含有控制字符\\x09，模块名不能含有控制字符。")},
        RefusedCase{"PatternGBKCannotHold", {1, 2},
                    Choices([](SeriesChoices& c) { c.name_pattern = QStringLiteral("钟{n}😀"); }),
                    QStringLiteral("名称格式“钟{n}😀”含有GBK编码无法表示的字符“😀”（U+1F600）。")},
        RefusedCase{"NamesLongerThan64Bytes", {1, 2, 3},
                    Choices([](SeriesChoices& c) { c.name_pattern = kLong + QStringLiteral("{n}钟"); }),
                    QStringLiteral("模块名“%1”过长：有65字节，最多64字节（约32个汉字）（共3个模块名过长）。")
                        .arg(kLong + QStringLiteral("1钟"))},
        RefusedCase{"OnlyTheNumberPast99TooLong", {1, 2},
                    Choices([](SeriesChoices& c) {
                      // Each of the 30 characters takes 2 bytes, so the names start at 60 bytes.
                      // 9999 brings the first to 64, which is allowed, and 10000 brings the second
                      // to 65. Because only one name is too long, the message has no count of long
                      // names, unlike the case above where all three are.
                      c.name_pattern = QString(30, QChar(0x949F)) + QStringLiteral("{n}");
                      c.first_number = QStringLiteral("9999");
                    }),
                    QStringLiteral("模块名“%1”过长：有65字节，最多64字节（约32个汉字）。")
                        .arg(QString(30, QChar(0x949F)) + QStringLiteral("10000"))},
        RefusedCase{"FirstNumberNotANumber", {1},
                    Choices([](SeriesChoices& c) { c.first_number = QStringLiteral("-1"); }),
                    QStringLiteral("起始编号“-1”不是0到999999之间的整数。")},
        RefusedCase{"FirstNumberTooBig", {1},
                    Choices([](SeriesChoices& c) { c.first_number = QStringLiteral("1000000"); }),
                    QStringLiteral("起始编号“1000000”不是0到999999之间的整数。")},
        RefusedCase{"WidthTooBig", {1},
                    Choices([](SeriesChoices& c) { c.number_width = QStringLiteral("10"); }),
                    QStringLiteral("编号位数“10”不是0到9之间的整数。")},
        RefusedCase{"FirstIpThreeParts", {1},
                    Choices([](SeriesChoices& c) { c.first_ip = QStringLiteral("192.168.0"); }),
                    QStringLiteral("起始IP地址“192.168.0”不是有效的地址（应如192.168.0.200）。")},
        RefusedCase{"PastTheLastAddress", {1, 2, 3},
                    Choices([](SeriesChoices& c) { c.first_ip = QStringLiteral("255.255.255.254"); }),
                    QStringLiteral("从起始IP地址255.255.255.254起为3个模块编址，会超过255.255.255.255。")},
        RefusedCase{"EveryBadFieldAtOnce", {1},
                    Choices([](SeriesChoices& c) {
                      // Every bad field is reported, one per line in the order mask, gateway, NTP
                      // server, poll interval, rather than stopping at the first. 65536 is one
                      // more than the largest allowed poll interval.
                      c.mask = QStringLiteral("255.255.255.256");
                      c.gateway = QStringLiteral("192.168..1");
                      c.ntp_server = QStringLiteral("ntp");
                      c.poll_interval = QStringLiteral("65536");
                    }),
                    QStringLiteral("子网掩码“255.255.255.256”不是有效的地址（应如192.168.0.200）。\n"
                                   "默认网关“192.168..1”不是有效的地址（应如192.168.0.200）。\n"
                                   "NTP服务器“ntp”不是有效的地址（应如192.168.0.200）。\n"
                                   "轮训间隔“65536”不是0到65535之间的整数。")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Series, NamesUpTo64BytesAreKeptWhole) {
  const auto table = Listed({1, 2});
  const SeriesPlan plan = FillSeries(*table, Choices([&](SeriesChoices& c) {
                                       // 62 bytes plus "9" makes 63, and plus "10" makes 64. This
                                       // is the limit itself, so both names are kept.
                                       c.name_pattern = kLong + QStringLiteral("{n}");
                                       c.first_number = QStringLiteral("9");
                                     }),
                                     {});
  ASSERT_EQ(plan.error, QString());
  // size() gives 63 and 64 here, not 31 plus the digits, so the row holds the name as encoded
  // bytes, with 2 bytes for each 钟.
  EXPECT_EQ(plan.entries[0].row.name->size(), 63);
  EXPECT_EQ(plan.entries[1].row.name->size(), 64);
}

// The file a series is saved as reads back as the same plan: the same
// modules in the same order, the same values, a name past the list's 55
// bytes whole.
TEST(Series, ItsPlanFileReadsBackAsTheSamePlan) {
  const auto table = Listed({3, 1, 2, 4});
  // Records the adapter the module answered on, so the plan file can be checked for it below.
  table->SetAdapterOf(1, QStringLiteral("eth0（192.168.0.69）"));
  const SeriesChoices choices = Choices([](SeriesChoices& c) {
    c.name_pattern = QString(28, QChar(0x949F)) + QStringLiteral("{n}号");
    c.number_width = QStringLiteral("2");
    c.first_ip = QStringLiteral("192.168.0.11");
    c.ntp_server = QStringLiteral("192.168.0.70");
    c.order = SeriesOrder::kMac;
    // Only the first three listed modules are chosen, then sorted by MAC. Module 4 gets no entry,
    // and the file must not change that.
    c.chosen = {1, 2, 3};
  });
  const SeriesPlan series = FillSeries(*table, choices, {});
  ASSERT_EQ(series.error, QString());
  const QByteArray file = SeriesPlanCsv(*table, series.entries);
  // An empty table's list file is just its header, so the plan file uses the same header and
  // columns as the list file.
  EXPECT_TRUE(file.startsWith(ModuleListCsv(DeviceTable()))) << "the list file's header";
  const PlanRead read = ReadPlan(file);
  ASSERT_EQ(read.error, QString());
  // The rows are matched again against the same table, so each entry should land on the same slot
  // and line as before.
  const std::vector<PlanEntry> again = MatchPlan(read.rows, *table, {});
  ASSERT_EQ(again.size(), series.entries.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].row.line, series.entries[i].row.line);
    EXPECT_EQ(again[i].slot, series.entries[i].slot);
    EXPECT_EQ(again[i].row.name, series.entries[i].row.name);
    EXPECT_EQ(Planned(again[i]), Planned(series.entries[i]));
    EXPECT_EQ(again[i].planned.ntp_server, QStringLiteral("192.168.0.70"));
    EXPECT_EQ(again[i].result, PlanResult::kPending);
  }
  // 28 characters of 2 bytes each make 56, plus a two-digit number and 号 at 2 bytes, for 60 bytes
  // in all.
  EXPECT_EQ(series.entries[0].row.name->size(), 56 + 2 + 2) << "past the 55 bytes the list shows";
  EXPECT_TRUE(QString::fromUtf8(file).contains(QStringLiteral("eth0（192.168.0.69）")))
      << "the adapter each module answered on";
}

}  // namespace
}  // namespace clockcfg
