// The device table's bookkeeping and the texts a module is shown by.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "devicetable.h"
#include "testframes.h"

namespace clockcfg {
namespace {

using testing::Bytes;
using testing::Key;
using testing::ModuleReply;
using testing::PatternFrame;
using testing::PutBytes;
using testing::PutText;

// --- Name text ---

struct NameCase {
  const char* label;
  // Copied over the pattern frame from byte 68, so every byte past the vector stays nonzero.
  std::vector<std::uint8_t> bytes;  // from byte 68 on
  QString expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

// n bytes cycling from A to Z, e.g. 28 bytes end in "AB".
std::vector<std::uint8_t> Letters(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>('A' + i % 26);
  return v;
}

// The same cycle as text, the expected side of Letters.
QString LetterText(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QChar('A' + i % 26);
  return s;
}

// Both vectors come by value, so the caller's vectors are left as they were.
std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ModuleName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ModuleName, ShowsTheFirst55BytesUpToTheFirstZeroAsGbk) {
  const NameCase& c = GetParam();
  ConfigFrame f = PatternFrame();  // nonzero everywhere: no accidental end
  // Only the case's bytes are overwritten; what follows them is still pattern.
  std::copy(c.bytes.begin(), c.bytes.end(), f.begin() + 68);
  EXPECT_EQ(ModuleNameText(f), c.expected);
}

// The name window is 55 bytes, 68 to 122. 64 letters without a zero show 55, and 60 letters with a
// zero at their end also show 55, since that zero lies past the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleName,
    ::testing::Values(
        NameCase{"EndsAtFirstZero", {0x41, 0x42, 0x00, 0x43}, QStringLiteral("AB")},
        NameCase{"GbkPair", {0xB2, 0xE2, 0xCA, 0xD4, 0x00}, QStringLiteral("测试")},
        NameCase{"Empty", {0x00}, QString()},
        // Bytes 123..131 are the pattern (nonzero) and never shown.
        NameCase{"NoZeroShowsExactly55", Letters(64), LetterText(55)},
        NameCase{"SixtyBytesShow55", Join(Letters(60), {0}), LetterText(55)},
        // 54 letters then a lead byte at 122 whose partner lies beyond the cut:
        // the lone lead byte is dropped, the rest stands.
        NameCase{"LeadByteCutAt122IsDropped", Join(Letters(54), {0xB2, 0xE2}), LetterText(54)},
        // 53 letters and a whole pair at 121..122 ending exactly at the cut.
        NameCase{"PairEndingAt122IsWhole", Join(Letters(53), {0xB2, 0xE2, 0xCA}),
                 LetterText(53) + QStringLiteral("测")},
        // Pairs from byte 68 on: byte 122 is the second byte of the 28th pair
        // only if it started at 121; here 27 pairs end at 121 and byte 122
        // leads the 28th, which is cut.
        NameCase{"PairsCutInTheMiddle",
                 [] {
                   // 28 two-byte pairs, 56 bytes, one byte more than the window holds.
                   std::vector<std::uint8_t> v;
                   for (int i = 0; i < 28; ++i) v.insert(v.end(), {0xB2, 0xE2});
                   return v;
                 }(),
                 QString(27, QChar(0x6D4B))}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ModuleName, InvalidBytesNeverBreakTheRestOfTheText) {
  // A zero frame, so the zero after B ends the name.
  ConfigFrame f{};
  PutBytes(f, 68, {0x41, 0xFF, 0x42, 0x00});
  const QString text = ModuleNameText(f);
  // Only the two ends are checked: 0xFF is not GBK, and whatever stands for it must not swallow
  // the A or the B.
  EXPECT_TRUE(text.startsWith(QLatin1Char('A')));
  EXPECT_TRUE(text.endsWith(QLatin1Char('B')));
}

// --- Version text ---

struct VersionCase {
  const char* label;
  // Copied after the first 19 bytes have been zeroed, so a shorter identity ends in zeros.
  std::string identity;  // bytes 0..18 (shorter: the rest of the 19 are zero)
  QString expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class ModuleVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ModuleVersion, IsTheIdentityAfterItsPrefixUpToTheFirstZero) {
  const VersionCase& c = GetParam();
  ConfigFrame f = PatternFrame();  // nonzero from byte 19 on: the identity bounds it
  // Byte 19 and on keep the nonzero pattern, so only the 19-byte bound can end an identity without
  // a zero.
  std::fill(f.begin(), f.begin() + 19, std::uint8_t{0});
  std::copy(c.identity.begin(), c.identity.end(), f.begin());
  EXPECT_EQ(ModuleVersionText(f), c.expected);
  DeviceTable table;
  ASSERT_TRUE(table.AddDevice(f));
  // The table's text for device 1, the frame just added, must match the free function.
  EXPECT_EQ(table.ModuleVersionText(1), c.expected);
}

// The prefix must match CH9126_MODULE_ exactly, underscore included. NoZeroStopsAtByte18 fills all
// 19 bytes, 14 prefix plus ABCDE; EndsAtFirstZero gives the length 19 so its inner zero is kept.
// Control bytes are written as \x and two uppercase hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleVersion,
    ::testing::Values(
        VersionCase{"Design", "CH9126_MODULE_V1.03", QStringLiteral("V1.03")},
        VersionCase{"OtherVersion", "CH9126_MODULE_V2.1", QStringLiteral("V2.1")},
        VersionCase{"EndsAtFirstZero", std::string("CH9126_MODULE_V1\0.3", 19), QStringLiteral("V1")},
        VersionCase{"NoVersion", "CH9126_MODULE_", QString()},
        // No zero byte within the identity: the bytes after it never count.
        VersionCase{"NoZeroStopsAtByte18", "CH9126_MODULE_ABCDE", QStringLiteral("ABCDE")},
        VersionCase{"ControlBytesWrittenOut", "CH9126_MODULE_\x1B[2J",
                    QStringLiteral("\\x1B[2J")},
        VersionCase{"LineFeedWrittenOut", "CH9126_MODULE_V1\n3", QStringLiteral("V1\\x0A3")},
        VersionCase{"GbkPair", "CH9126_MODULE_\xB2\xE2V", QStringLiteral("测V")},
        VersionCase{"OtherFamily", "CH9127_MODULE_V1.03", QString()},
        VersionCase{"PrefixWithoutUnderscore", "CH9126_MODULEXV1.03", QString()},
        VersionCase{"ZeroIdentity", "", QString()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ModuleVersion, BytesThatAreNotGbkNeverBreakTheRestOfTheText) {
  ConfigFrame f{};
  // The string literal is split so that '1' is not read as part of the \x80 escape.
  PutText(f, 0, "CH9126_MODULE_V\xFF\x80" "1");
  const QString text = ModuleVersionText(f);
  EXPECT_TRUE(text.startsWith(QLatin1Char('V'))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QLatin1Char('1'))) << text.toStdString();
  // Undecodable bytes must leave no control character in the text.
  EXPECT_FALSE(HasControls(text));
}

// --- Addresses, MAC and poll interval ---

struct QuadCase {
  const char* label;
  std::size_t at;
  std::array<std::uint8_t, 4> bytes;
  const char* expected;
};

void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.label; }

class DottedQuad : public ::testing::TestWithParam<QuadCase> {};

TEST_P(DottedQuad, WritesFourDecimalsInByteOrder) {
  const QuadCase& c = GetParam();
  ConfigFrame f = PatternFrame();
  // Four bytes are placed at the given offset of a pattern frame, so nothing around them can be
  // mistaken for them.
  std::copy(c.bytes.begin(), c.bytes.end(), f.begin() + c.at);
  EXPECT_EQ(DottedQuadText(f, c.at), QString::fromLatin1(c.expected));
}

// Offsets as the labels name them: IP at 171, mask at 175, gateway at 179, NTP server at 217; 0xC0
// 0xA8 0x00 0xC8 reads 192.168.0.200.
INSTANTIATE_TEST_SUITE_P(
    Cases, DottedQuad,
    ::testing::Values(QuadCase{"AllZeroIp", 171, {0, 0, 0, 0}, "0.0.0.0"},
                      QuadCase{"Ip", 171, {0xC0, 0xA8, 0x00, 0xC8}, "192.168.0.200"},
                      QuadCase{"Mask", 175, {0xFF, 0xFF, 0xF0, 0x00}, "255.255.240.0"},
                      QuadCase{"Gateway", 179, {0x0A, 0x00, 0x00, 0x01}, "10.0.0.1"},
                      QuadCase{"NtpServer", 217, {0xAC, 0x10, 0x09, 0x45}, "172.16.9.69"}),
    [](const auto& info) { return std::string(info.param.label); });

// Bytes 141 to 146, where FindDevice looks for the key, differ from bytes 165 to 170; only the
// latter are shown, as uppercase two-digit hex.
TEST(MacAddressText, ShowsModuleMacUpperCaseZeroFilledNotTheKey) {
  ConfigFrame f = PatternFrame();
  PutBytes(f, 141, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01});
  PutBytes(f, 165, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
  EXPECT_EQ(MacAddressText(f), QStringLiteral("0A:1B:2C:3D:4E:5F"));
}

TEST(PollIntervalText, LowByteFirst) {
  // Byte 221 is the low byte and 222 the high: 0x60 + 0xEA × 256 = 96 + 59904 = 60000, and 0x01 +
  // 0x02 × 256 = 513.
  const std::vector<std::pair<std::array<std::uint8_t, 2>, const char*>> rows = {
      {{0x60, 0xEA}, "60000"}, {{0xFF, 0xFF}, "65535"}, {{0x00, 0x00}, "0"}, {{0x01, 0x02}, "513"}};
  for (const auto& [bytes, text] : rows) {
    ConfigFrame f = PatternFrame();
    f[221] = bytes[0];
    f[222] = bytes[1];
    EXPECT_EQ(PollIntervalText(f), QString::fromLatin1(text)) << text;
  }
}

TEST(TraceLines, HexOfTheShownNameBytesTheNameAndTheLastByte) {
  DeviceTable table;
  std::vector<std::uint8_t> reply = Bytes(ModuleReply(0x84, Key(1), ""));
  // Bytes 68 to 122 become 0xA0 to 0xD6, then byte 68 is set to 'A' and 69 to zero so the name
  // ends early.
  for (int i = 0; i < 55; ++i) reply[68 + i] = static_cast<std::uint8_t>(0xA0 + i);
  reply[68] = 0x41;
  reply[69] = 0x00;
  ASSERT_TRUE(table.AddDevice(reply));
  const QStringList lines = table.TraceLines(1);
  ASSERT_EQ(lines.size(), 3);
  // The hex of all 55 window bytes, zero or not, is 110 characters: it starts 41 00 then A2 A3 and
  // ends with byte 122, 0xD6.
  EXPECT_EQ(lines[0].size(), 110);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("4100A2A3")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("D6")));
  // The name stops at the zero, and the last line gives byte 122 after a $.
  EXPECT_EQ(lines[1], QStringLiteral("A"));
  EXPECT_EQ(lines[2], QStringLiteral("$D6"));
}

// --- The table ---

TEST(DeviceTable, ClearDevicesKeepsSlotZeroAndTheSelection) {
  DeviceTable table;
  table.Outgoing() = PatternFrame();
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(1), "one"))));
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(2), "two"))));
  table.SetSelectedDevice(2);
  // The records are cleared but neither the frame from Outgoing nor the selected row number is.
  table.ClearDevices();
  EXPECT_EQ(table.DeviceCount(), 0);
  EXPECT_EQ(table.SelectedDevice(), 2);
  EXPECT_EQ(table.Outgoing(), PatternFrame());
  EXPECT_EQ(table.Slot(2), ConfigFrame{});
  EXPECT_FALSE(table.FindDevice(Key(1)));
  // The cleared, still selected record renders as an empty module.
  EXPECT_EQ(table.ModuleNameText(2), QString());
  EXPECT_EQ(table.DottedQuadText(2, 171), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(table.PollIntervalText(2), QStringLiteral("0"));
}

TEST(DeviceTable, FindsOnlyListedKeysAtBytes141To146) {
  DeviceTable table;
  ConfigFrame reply = ModuleReply(0x84, Key(7), "x");
  // A shown MAC that differs from the key at 141 to 146, so FindDevice cannot match on it.
  PutBytes(reply, 165, {1, 2, 3, 4, 5, 6});  // the shown MAC is not the key
  ASSERT_TRUE(table.AddDevice(Bytes(reply)));
  EXPECT_TRUE(table.FindDevice(Key(7)));
  EXPECT_FALSE(table.FindDevice({1, 2, 3, 4, 5, 6}));
  // A slot above DeviceCount holds a full reply yet is ignored by FindDevice.
  table.Slot(2) = ModuleReply(0x84, Key(8), "unlisted");
  EXPECT_FALSE(table.FindDevice(Key(8))) << "slots above the count are not listed";
}

TEST(DeviceTable, HoldsAt255ModulesAndWritesNothingBeyond) {
  DeviceTable table;
  for (int i = 1; i <= 255; ++i) ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(i), "m"))));
  const ConfigFrame last = table.Slot(255);
  // The 256th reply is refused without touching slot 255 or the outgoing frame.
  EXPECT_FALSE(table.AddDevice(Bytes(ModuleReply(0x84, Key(256), "m"))));
  EXPECT_EQ(table.DeviceCount(), 255);
  EXPECT_EQ(table.Slot(255), last);
  EXPECT_EQ(table.Outgoing(), ConfigFrame{});
}

TEST(DeviceTable, StoringAShortReplyKeepsTheBytesBeyondIt) {
  DeviceTable table;
  ASSERT_TRUE(table.AddDevice(Bytes(PatternFrame())));
  const ConfigFrame before = table.Slot(1);
  // Only as many bytes as the reply holds are copied, so 150 bytes replace 0 to 149 and the rest
  // of the record stays.
  table.StoreReply(1, std::vector<std::uint8_t>(150, 0x33));
  for (std::size_t i = 0; i < kFrameSize; ++i)
    ASSERT_EQ(table.Slot(1)[i], i < 150 ? 0x33 : before[i]) << i;
  // Slot zero is not a device record and is refused with std::out_of_range.
  EXPECT_THROW(table.StoreReply(0, std::vector<std::uint8_t>(1)), std::out_of_range);
}

// Modules that cannot be told apart by their MAC: a second board under a
// listed key (noted by the engine), or two keys showing one MAC.
TEST(DeviceTable, AnotherBoardUnderAListedKeyMarksThatModuleOnly) {
  DeviceTable table;
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(1), "one"))));
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(2), "two"))));
  EXPECT_FALSE(table.MacAmbiguous(1));
  EXPECT_EQ(table.AmbiguousMacText(1), QString());
  EXPECT_EQ(table.FindSlot(Key(2)), 2);
  // FindSlot returns 0 for a key not listed.
  EXPECT_EQ(table.FindSlot(Key(3)), 0);

  ConfigFrame clone = ModuleReply(0x84, Key(1), "clone");
  PutBytes(clone, 171, {10, 0, 0, 7});
  // The first other reply under a listed key is kept; a later one is refused and the row keeps the
  // first reply.
  EXPECT_TRUE(table.NoteOtherReply(1, clone));
  EXPECT_FALSE(table.NoteOtherReply(1, ModuleReply(0x84, Key(1), "third"))) << "only the first is kept";
  EXPECT_EQ(*table.OtherReplyOf(1), clone);
  EXPECT_EQ(table.Slot(1), ModuleReply(0x84, Key(1), "one")) << "the row stays";
  EXPECT_TRUE(table.MacAmbiguous(1));
  EXPECT_FALSE(table.MacAmbiguous(2));
  // The text names the other board by the name and the IP at 171 of its reply.
  EXPECT_EQ(table.AmbiguousMacText(1),
            QStringLiteral("MAC地址重复：多个模块使用02:43:48:00:00:01，应答内容不同（另一个模块：clone，10.0.0.7），"
                           "列表中只显示先应答的模块，无法区分。"));
  table.ClearDevices();
  // ClearDevices drops the kept other reply with the slots.
  EXPECT_EQ(table.OtherReplyOf(1), nullptr);
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(1), "one"))));
  EXPECT_FALSE(table.MacAmbiguous(1)) << "cleared with the slots";
  EXPECT_FALSE(table.MacAmbiguous(5)) << "an unlisted slot";
}

TEST(DeviceTable, TwoKeysShowingOneMacMarkBothUntilOneShowsAnother) {
  DeviceTable table;
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(1), "one"))));
  ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(0x84, Key(2), "two"))));
  ConfigFrame twin = ModuleReply(0x84, Key(3), "twin");
  // Key 3 shows module 1's MAC at 165, so modules 1 and 3 are both marked while 2 is not.
  PutBytes(twin, 165, {0x02, 0x43, 0x48, 0x00, 0x00, 0x01});  // shows module 1's MAC
  ASSERT_TRUE(table.AddDevice(Bytes(twin)));
  EXPECT_TRUE(table.MacAmbiguous(1));
  EXPECT_FALSE(table.MacAmbiguous(2));
  EXPECT_TRUE(table.MacAmbiguous(3));
  // Each text names the other module by its name and the IP at 171 that ModuleReply gave it.
  EXPECT_EQ(table.AmbiguousMacText(1),
            QStringLiteral("MAC地址重复：列表中另有模块（twin，192.168.3.0）也显示02:43:48:00:00:01，无法区分。"));
  EXPECT_EQ(table.AmbiguousMacText(3),
            QStringLiteral("MAC地址重复：列表中另有模块（one，192.168.1.0）也显示02:43:48:00:00:01，无法区分。"));

  table.StoreReply(3, Bytes(ModuleReply(0x81, Key(3), "twin")));  // now shows its own MAC
  // Once module 3's record shows another MAC, neither is marked, so the mark follows the current
  // records.
  EXPECT_FALSE(table.MacAmbiguous(1));
  EXPECT_FALSE(table.MacAmbiguous(3));
}

TEST(DeviceTable, SelectionOnlyWithinTheSlots) {
  DeviceTable table;
  // A slot can be selected while no device is listed.
  table.SetSelectedDevice(4);  // an empty row of a fresh window
  EXPECT_EQ(table.SelectedDevice(), 4);
  // Numbers outside the slots, such as 256 and -1, leave the selection at 4.
  table.SetSelectedDevice(256);
  table.SetSelectedDevice(-1);
  EXPECT_EQ(table.SelectedDevice(), 4);
}

}  // namespace
}  // namespace clockcfg
