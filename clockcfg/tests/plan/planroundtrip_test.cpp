// The exported list applied back changes nothing, byte for byte, whatever
// name a module holds: a table of the names that once went wrong (each with
// what the file shows of it), then thousands of generated names.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "csvtable.h"
#include "devicetable.h"
#include "gbk.h"
#include "moduleplan.h"
#include "testframes.h"

namespace clockcfg {
namespace {

using desktop::CsvField;
using desktop::CsvReader;
using desktop::EncodeGbk;

QByteArray StoredNameOf(const ConfigFrame& f) {
  const auto first = f.begin() + offset::kModuleName;
  return QByteArray(reinterpret_cast<const char*>(&*first),
                    std::find(first, first + kModuleNameSize, std::uint8_t{0}) - first);
}

std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// Lists one module per name, exports the list, reads it back as a plan and
// checks that every row is 无变化 and that the request a row would send
// carries the module's name bytes unchanged.
void ExpectRoundTrip(const std::vector<QByteArray>& names) {
  DeviceTable table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const ConfigFrame f = testing::ModuleReply(0x84, testing::Key(static_cast<int>(i) + 1),
                                               std::string_view(names[i].constData(), names[i].size()));
    ASSERT_TRUE(table.AddDevice(f));
  }
  const PlanRead read = ReadPlan(ModuleListCsv(table));
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  ASSERT_EQ(read.rows.size(), names.size());
  const std::vector<PlanEntry> entries = MatchPlan(read.rows, table, {});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ConfigFrame& stored = table.Slot(entries[i].slot);
    EXPECT_EQ(entries[i].result, PlanResult::kUnchanged) << "name " << Hex(names[i]);
    ConfigFrame request{};
    BuildPlannedRequest(request, stored, read.rows[i]);
    EXPECT_EQ(StoredNameOf(request), names[i]) << "name " << Hex(names[i]);
  }
}

struct NameCase {
  const char* label;
  QByteArray name;  // as the module holds it
  QString cell;     // the name cell of the exported file
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

QByteArray Gbk(const QString& text) { return EncodeGbk(text).value(); }

class ExportedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportedName, IsWrittenSoThatApplyingItChangesNothing) {
  DeviceTable table;
  const QByteArray& name = GetParam().name;
  ASSERT_TRUE(table.AddDevice(testing::ModuleReply(0x84, testing::Key(1),
                                                   std::string_view(name.constData(), name.size()))));
  const QByteArray csv = ModuleListCsv(table);
  CsvReader reader(QString::fromUtf8(csv.mid(3)));
  CsvField field;
  while (reader.Next(field) && !field.last) {}  // the header
  ASSERT_TRUE(reader.Next(field));
  EXPECT_EQ(field.text, GetParam().cell) << field.text.toStdString();
  ExpectRoundTrip({name});
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExportedName,
    ::testing::Values(
        NameCase{"Chinese", Gbk(QStringLiteral("一号楼母钟")), QStringLiteral("一号楼母钟")},
        NameCase{"CommaAndQuote", QByteArray("A,\"B\""), QStringLiteral("A,\"B\"")},
        NameCase{"FormulaLike", QByteArray("=1+2"), QStringLiteral("'=1+2")},
        NameCase{"ApostropheBeforeAFormula", QByteArray("'=abc"), QStringLiteral("''=abc")},
        NameCase{"ApostropheBeforeAnApostrophe", QByteArray("''x"), QStringLiteral("'''x")},
        NameCase{"ApostropheBeforeText", QByteArray("'abc"), QStringLiteral("'abc")},
        NameCase{"ApostropheAlone", QByteArray("'"), QStringLiteral("'")},
        NameCase{"FormulaLikeSixtyBytes", QByteArray("'=") + QByteArray(58, 'x'),
                 QStringLiteral("''=") + QString(53, u'x')},
        NameCase{"TrailingBlanks", QByteArray("abc  "), QStringLiteral("abc  ")},
        NameCase{"LeadingBlank", QByteArray(" abc"), QStringLiteral(" abc")},
        NameCase{"BlanksOnly", QByteArray("   "), QStringLiteral("   ")},
        NameCase{"LoneLeadByteAtTheEnd", QByteArray("abc\xB0"), QStringLiteral("abc")},
        // The list shows 55 bytes: the 55th is the first half of 钟.
        NameCase{"SixtyBytesCutInsideACharacter",
                 QByteArray(54, 'L') + Gbk(QStringLiteral("钟")) + QByteArray("LLLL"), QString(54, u'L')},
        NameCase{"EscapeSequence", QByteArray("A\x1B[2K\rB"), QString()},
        NameCase{"LineBreak", QByteArray("A\r\nB"), QString()},
        // Qt's GBK shows bytes that are not GBK as U+FFFD, which no cell can
        // carry back; Windows' code page 936 shows them as "?", which keeps
        // the name when handed back like any name as shown.
#ifdef Q_OS_WIN
        NameCase{"NotGbk", QByteArray("A\x81\x7F" "B"), QStringLiteral("A?B")},
#else
        NameCase{"NotGbk", QByteArray("A\x81\x7F" "B"), QString()},
#endif
        NameCase{"Empty", QByteArray(), QString()}),
    [](const auto& info) { return std::string(info.param.label); });

// Names of every kind a module can hold (any byte but zero, up to 64),
// mixed in one list after another: random bytes, GBK text, and ASCII with
// the starts and ends that a spreadsheet or the window treat specially.
TEST(ExportedList, AppliedBackChangesNoGeneratedName) {
  std::mt19937 random(20240521);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const QByteArray specials("=+-@' \t\r\n\x1B\x7F\x80\xFF,\"");
  const auto name = [&]() {
    QByteArray out;
    const int length = pick(65);
    switch (pick(4)) {
      case 0:  // any bytes
        while (out.size() < length) out += static_cast<char>(1 + pick(255));
        break;
      case 1:  // GBK pairs, a lead byte alone now and then
        while (out.size() < length) {
          out += static_cast<char>(0x81 + pick(0x7E));
          if (pick(10) != 0) out += static_cast<char>(0x40 + pick(0xBF));
        }
        break;
      default:  // ASCII, special bytes at its ends
        while (out.size() < length) out += static_cast<char>(0x20 + pick(0x5F));
        for (int i = 0; i < out.size(); i += 1 + pick(8))
          if (i == 0 || i + 1 >= out.size() || pick(3) == 0) out[i] = specials[pick(specials.size())];
        break;
    }
    return out.left(static_cast<qsizetype>(kModuleNameSize));
  };
  for (int list = 0; list < 16; ++list) {
    std::vector<QByteArray> names;
    for (int i = 0; i < DeviceTable::kMaxDevices; ++i) names.push_back(name());
    SCOPED_TRACE(list);
    ExpectRoundTrip(names);
  }
}

}  // namespace
}  // namespace clockcfg
