// Golden frames for the three requests, the readers and datagram copying.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "configframe.h"
#include "testframes.h"

namespace clockcfg {
namespace {

using testing::PatternFrame;
using testing::PutBytes;
using testing::PutText;

// Identity, the code, the target and the host constant; zero elsewhere.
ConfigFrame GoldenBroadcastRequest(std::uint8_t code, std::initializer_list<std::uint8_t> target) {
  // Starting from an all-zero frame means any byte the builder leaves unwritten shows up as a
  // difference: the identity goes at 0, the code at 140, the six target bytes at 141..146 and the
  // host constant at 147..152.
  ConfigFrame f{};
  PutText(f, 0, "CH9126_MODULE_V1.03");
  f[140] = code;
  PutBytes(f, 141, target);
  PutBytes(f, 147, {0x00, 0xE0, 0x4C, 0x36, 0x35, 0x5A});
  return f;
}

TEST(SearchFrame, IsTheGoldenFrameWhateverSlotZeroHeldBefore) {
  // The slot starts as a pattern with no zero byte, so the builder must write every byte of the
  // frame, zeros included.
  ConfigFrame out = PatternFrame();
  BuildSearchFrame(out);
  EXPECT_EQ(out, GoldenBroadcastRequest(4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  // A second slot with another seed yields the same frame, so the result depends on nothing the
  // slot held before.
  ConfigFrame again = PatternFrame(0x42);
  BuildSearchFrame(again);
  EXPECT_EQ(again, out) << "two searches in a row send identical datagrams";
}

TEST(RestoreFrame, CarriesOnlyTheModulesKeyFromItsStoredReply) {
  ConfigFrame stored = PatternFrame();
  // Only the key at 141..146 may pass from the stored reply; every other stored byte is non-zero
  // and would show if copied.
  PutBytes(stored, 141, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  ConfigFrame out = PatternFrame(0x77);
  BuildRestoreFrame(out, stored);
  EXPECT_EQ(out, GoldenBroadcastRequest(3, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
}

TEST(RestoreFrame, FromAnAllZeroRecordCarriesAZeroKey) {
  ConfigFrame out = PatternFrame();
  BuildRestoreFrame(out, ConfigFrame{});
  EXPECT_EQ(out, GoldenBroadcastRequest(3, {0, 0, 0, 0, 0, 0}));
}

// --- Set parameters ---

struct SetCase {
  const char* label;
  std::vector<std::uint8_t> name;
  std::vector<std::uint8_t> expected_name_field;  // bytes 68..131
};

// Lets gtest name a failing case by its label rather than dumping the vectors.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.label; }

// Counts up from `first`, wrapping at 256 through the cast; Repeat(3, 0x30) gives 30 31 32.
std::vector<std::uint8_t> Repeat(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
  return v;
}

// Pads with zeros to the 64 bytes of the name field at 68..131; Field({0x41}) is 0x41 followed by
// 63 zeros.
std::vector<std::uint8_t> Field(std::vector<std::uint8_t> head) {
  head.resize(64, 0);
  return head;
}

class SetParametersFrame : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetParametersFrame, KeepsTheModulesBytesWhereverItWritesNothing) {
  const SetCase& c = GetParam();
  ConfigFrame stored = PatternFrame();
  stored[200] = 7;
  stored[140] = 0x84;
  PutBytes(stored, 147, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  PutBytes(stored, 217, {192, 168, 0, 69});  // the module's NTP server
  PutBytes(stored, 221, {0x60, 0xEA});       // and poll interval 60000

  ConfigFrame out = PatternFrame(0x99);
  BuildSetParametersFrame(out, stored, c.name, {10, 0, 0, 1}, {255, 255, 254, 0},
                          {192, 168, 0, 200});

  // Expected starts from the stored reply rather than from the 0x99-seeded slot, so every byte the
  // builder does not set must come from the module's own record.
  ConfigFrame expected = stored;
  for (std::size_t i = 0; i < 64; ++i) expected[68 + i] = c.expected_name_field[i];
  // Bytes 140, 196, 213, 214 and 227 take the values below whatever the stored reply held there.
  expected[140] = 1;
  PutBytes(expected, 171, {0x0A, 0x00, 0x00, 0x01});
  PutBytes(expected, 175, {0xFF, 0xFF, 0xFE, 0x00});
  PutBytes(expected, 179, {0xC0, 0xA8, 0x00, 0xC8});
  expected[196] = 1;
  expected[213] = 1;
  expected[214] = 5;
  expected[227] = 0;
  EXPECT_EQ(out, expected);

  // The points the operator would notice, spelled out.
  EXPECT_EQ(out[200], 7);
  EXPECT_EQ(out[147], 0xAA);
  EXPECT_EQ(out[152], 0xFF);
  // Bytes 221..222 read low byte first: 0x60 + 0xEA × 256 = 60000.
  EXPECT_EQ(PollInterval(out), 60000) << "the module's time source is kept";
  EXPECT_EQ(AddressAt(out, 217), (Ipv4Address{192, 168, 0, 69}));
}

const std::vector<std::uint8_t> kGbkName = {0xB2, 0xE2, 0xCA, 0xD4, 0xC4, 0xB8, 0xD6, 0xD3};

// Empty gives 64 zeros; 64 bytes fill the field with no terminator; 70 bytes are cut to their
// first 64.
INSTANTIATE_TEST_SUITE_P(
    Names, SetParametersFrame,
    ::testing::Values(
        SetCase{"Abc", {0x41, 0x42, 0x43}, Field({0x41, 0x42, 0x43})},
        SetCase{"Empty", {}, Field({})},
        SetCase{"SixtyFourBytesNoZero", Repeat(64, 0x30), Repeat(64, 0x30)},
        SetCase{"SixtyBytesWhole", Repeat(60, 0x21), Field(Repeat(60, 0x21))},
        SetCase{"GbkBytesUnconverted", kGbkName, Field(kGbkName)},
        SetCase{"LongerThanTheFieldIsCut", Repeat(70, 0x40), Repeat(64, 0x40)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SetParametersFrameAliasing, SourceAndOutputMayBeTheSameFrame) {
  ConfigFrame f = PatternFrame();
  ConfigFrame expected = f;
  // The expected frame is built from a separate copy of f, so building in place must give the same
  // bytes.
  BuildSetParametersFrame(expected, ConfigFrame(f), std::vector<std::uint8_t>{0x41},
                          {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12});
  BuildSetParametersFrame(f, f, std::vector<std::uint8_t>{0x41}, {1, 2, 3, 4}, {5, 6, 7, 8},
                          {9, 10, 11, 12});
  EXPECT_EQ(f, expected);
}

// A plan that gives a module a new time source writes exactly bytes 217..222,
// the interval low byte first; the rest of the request stays as built.
TEST(SetParametersTimeSource, WritesOnlyBytes217To222) {
  ConfigFrame f = PatternFrame();
  const ConfigFrame before = f;
  SetNtpServer(f, {10, 20, 30, 40});
  SetPollInterval(f, 0x1234);
  ConfigFrame expected = before;
  // 0x1234 is stored as 34 12, low byte first.
  PutBytes(expected, 217, {10, 20, 30, 40, 0x34, 0x12});
  EXPECT_EQ(f, expected);
  SetPollInterval(f, 60000);
  // 60000 is 0xEA60, so 0x60 lands at 221 and 0xEA at 222.
  EXPECT_EQ(f[221], 0x60);
  EXPECT_EQ(f[222], 0xEA);
}

// --- Readers and copying ---

TEST(FrameReaders, ReadEachFieldAtItsOffset) {
  const ConfigFrame f = PatternFrame();
  EXPECT_EQ(CommandByte(f), f[140]);
  EXPECT_EQ(TargetMac(f), (MacAddress{f[141], f[142], f[143], f[144], f[145], f[146]}));
  EXPECT_EQ(ModuleMac(f), (MacAddress{f[165], f[166], f[167], f[168], f[169], f[170]}));
  EXPECT_EQ(AddressAt(f, 175), (Ipv4Address{f[175], f[176], f[177], f[178]}));
  ConfigFrame poll{};
  PutBytes(poll, 221, {0x60, 0xEA});
  EXPECT_EQ(PollInterval(poll), 60000);
  PutBytes(poll, 221, {0x01, 0x00});
  EXPECT_EQ(PollInterval(poll), 1) << "low byte first";
  // An address needs four bytes, so 364 is the last start that fits in the 368-byte frame
  // (364..367); 365 would run past it.
  EXPECT_THROW(AddressAt(f, 365), std::out_of_range);
  EXPECT_EQ(AddressAt(f, 364), (Ipv4Address{f[364], f[365], f[366], f[367]}));
}

TEST(CopyDatagram, ShortKeepsTheRestLongIsCutAt368) {
  ConfigFrame slot = PatternFrame();
  const ConfigFrame before = slot;
  // A 200-byte datagram overwrites bytes 0..199 and leaves 200..367 as they were.
  const std::vector<std::uint8_t> shorter(200, 0xE1);
  CopyDatagram(slot, shorter);
  for (std::size_t i = 0; i < kFrameSize; ++i)
    ASSERT_EQ(slot[i], i < 200 ? 0xE1 : before[i]) << "byte " << i;

  std::vector<std::uint8_t> longer(500);
  // Each byte is i × 3 modulo 256 (byte 100 holds 44), so a shifted or misplaced copy shows.
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<std::uint8_t>(i * 3);
  CopyDatagram(slot, longer);
  for (std::size_t i = 0; i < kFrameSize; ++i) ASSERT_EQ(slot[i], longer[i]) << "byte " << i;

  // An empty datagram is a zero-length copy and leaves the slot as the long datagram left it.
  CopyDatagram(slot, {});
  EXPECT_EQ(slot[0], longer[0]) << "an empty datagram changes nothing";
}

}  // namespace
}  // namespace clockcfg
