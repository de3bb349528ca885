// Matching a plan against the listed modules and applying it through the
// real exchange engine with a recording link and a timer ticked by hand:
// one module at a time, each confirmed before the next, a silent module
// timed out while the run goes on, a stop that sends nothing further.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "configframe.h"
#include "devicetable.h"
#include "enginefakes.h"
#include "exchangeengine.h"
#include "factorymodule.h"
#include "moduleplan.h"
#include "planrun.h"
#include "plansummary.h"

namespace clockcfg {
namespace {

// Records the run's callbacks: the entry indices it reports as changed, in order, and how many
// times it reports the end. The tests check that the end is reported once, and that nothing is
// reported when the run cannot start.
class RecordingRunView : public PlanRunView {
 public:
  void PlanEntryChanged(std::size_t index) override { changes.push_back(index); }
  void PlanRunFinished() override { ++finished; }
  std::vector<std::size_t> changes;
  int finished = 0;
};

// Views the array's bytes as unsigned bytes without copying, so the array must outlive the span. A
// temporary passed in the call lives until the end of that full expression, which is enough for
// the builder call that receives it.
std::span<const std::uint8_t> Bytes(const QByteArray& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.constData()),
          static_cast<std::size_t>(text.size())};
}

// The tests pair Mac(n) with FactoryModule(n): a row for Mac(2) targets the module added from
// FactoryModule(2). Mac(9) matches no listed module, which gives the not-found rows.
MacAddress Mac(std::uint8_t n) { return {0x02, 0x43, 0x48, 0x00, 0x00, n}; }

// The module's read-back of a request: the request itself, as a reply.
ConfigFrame Confirmation(const ConfigFrame& request) {
  // Every byte but 140 is kept, so the reply reports exactly the settings the request carried. A
  // test that wants a differing report edits this copy afterwards.
  ConfigFrame reply = request;
  reply[140] = 0x81;
  return reply;
}

class PlanRunTest : public testing::Test {
 protected:
  // Adds modules 1 to 4; the tests then read module n back as table.Slot(n).
  void SetUp() override {
    for (std::uint8_t n = 1; n <= 4; ++n) ASSERT_TRUE(table.AddDevice(FactoryModule(n)));
    // Without this handler the engine would end an exchange without telling the run, so the run
    // would never move past its first module.
    engine.SetOperationEndedHandler([this](OperationMode mode, int slot, bool confirmed) {
      run.OperationEnded(mode, slot, confirmed);
    });
  }
  PlanRow Planned(std::uint8_t n, std::uint8_t last_ip_byte) {
    PlanRow r;
    r.line = n + 1;
    r.mac = Mac(n);
    r.name = QByteArray("CLOCK-") + QByteArray::number(n);
    r.ip = Ipv4Address{192, 168, 0, last_ip_byte};
    return r;
  }
  void Confirm(const ConfigFrame& request) { engine.UdpServer1Read(Confirmation(request)); }
  // Ticks of the 200 ms timer: only while it runs.
  void Ticks(int n) {
    // Stops at the first tick that finds the timer stopped, so asking for more ticks after an
    // exchange ends sends nothing extra.
    for (int i = 0; i < n && timer.active; ++i) engine.Timer1Timer();
  }
  PlanResult ResultOf(std::size_t i) const { return run.Entries()[i].result; }

  // Members are built in declaration order. The engine takes the table, link, timer and view
  // declared above it, and the run takes the table and the engine, so moving any of these below
  // its user would hand it an unbuilt object.
  DeviceTable table;
  RecordingLink link;
  ManualTimer timer;
  QuietView view;
  ExchangeEngine engine{table, link, timer, view};
  PlanRun run{table, engine};
  RecordingRunView run_view;
};

TEST_F(PlanRunTest, OneModuleAtATimeEachConfirmedBeforeTheNextATimeOutDoesNotStopTheRun) {
  PlanRow third = Planned(3, 13);
  third.ntp_server = Ipv4Address{10, 1, 2, 3};
  // The interval goes out low byte first: 0x1234 is checked below as 0x34 at byte 221 and 0x12 at
  // byte 222.
  third.poll_interval = 0x1234;
  run.Start(MatchPlan({Planned(1, 11), Planned(2, 12), third}, table, {}), &run_view);

  // Module 1's request, and nothing else, until it confirms.
  ASSERT_EQ(link.sent.size(), 1u);
  // The expectation is built with the single command's own builder from FactoryModule(1), so the
  // run must send the identical frame.
  ConfigFrame expected;
  BuildSetParametersFrame(expected, FactoryModule(1), Bytes("CLOCK-1"), {192, 168, 0, 11},
                          {255, 255, 255, 0}, {192, 168, 0, 1});
  EXPECT_EQ(link.sent[0], expected) << "exactly the single command's request";
  // Each tick resends the same request while no reply arrives: 1 + 3 = 4 frames, all equal.
  Ticks(3);
  EXPECT_EQ(link.sent.size(), 4u);
  EXPECT_TRUE(std::all_of(link.sent.begin(), link.sent.end(),
                          [&](const ConfigFrame& f) { return f == expected; }));
  // The confirmation starts module 2 at once, with no tick needed, which is why the count below is
  // already 5.
  Confirm(expected);
  EXPECT_EQ(ResultOf(0), PlanResult::kConfirmed);
  EXPECT_EQ(ModuleNameText(table.Slot(1)), QStringLiteral("CLOCK-1")) << "the list holds the read-back";

  // Module 2 starts at once and never answers: eleven ticks, then 超时.
  ASSERT_EQ(link.sent.size(), 5u);
  EXPECT_EQ(TargetMac(link.sent.back()), Mac(2));
  EXPECT_EQ(run.Current(), 1u);
  // Across the eleven ticks the count goes from 5 to 17, and that includes module 3's first
  // request, sent as soon as module 2 times out.
  Ticks(11);
  EXPECT_EQ(ResultOf(1), PlanResult::kTimedOut);
  ASSERT_EQ(link.sent.size(), 17u);

  // Module 3 goes on with its new time source in bytes 217..222.
  const ConfigFrame& request3 = link.sent.back();
  EXPECT_EQ(TargetMac(request3), Mac(3));
  EXPECT_EQ(AddressAt(request3, 217), (Ipv4Address{10, 1, 2, 3}));
  EXPECT_EQ(request3[221], 0x34);
  EXPECT_EQ(request3[222], 0x12);
  EXPECT_EQ(request3[300], 0x53) << "the module's own bytes go back unchanged";
  Confirm(request3);
  EXPECT_EQ(ResultOf(2), PlanResult::kConfirmed);
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(run_view.finished, 1);
  // Module 2 timed out, so the run is not all confirmed even though it ended normally.
  EXPECT_FALSE(run.AllConfirmed());
  EXPECT_EQ(table.Slot(4), FactoryModule(4)) << "an unplanned module is untouched";
  Ticks(11);
  EXPECT_EQ(link.sent.size(), 17u) << "nothing after the run";
}

// After Stop the module under way still completes; only the entries not yet started become
// kStopped.
TEST_F(PlanRunTest, AStopLetsTheModuleUnderWayFinishAndSendsNothingFurther) {
  run.Start(MatchPlan({Planned(1, 11), Planned(2, 12), Planned(3, 13)}, table, {}), &run_view);
  ASSERT_EQ(link.sent.size(), 1u);
  run.Stop();
  EXPECT_TRUE(run.Running()) << "module 1 is still under way";
  Confirm(link.sent[0]);
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(ResultOf(0), PlanResult::kConfirmed);
  EXPECT_EQ(ResultOf(1), PlanResult::kStopped);
  EXPECT_EQ(ResultOf(2), PlanResult::kStopped);
  Ticks(20);
  EXPECT_EQ(link.sent.size(), 1u);
  // The engine returns to idle, and twenty further ticks send nothing.
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(run_view.finished, 1);
}

// With the link refusing, Start throws before anything is sent or marked, so the view gets no
// entry change and no end report.
TEST_F(PlanRunTest, APortTakenSendsNothingAndNothingIsMarked) {
  link.refuse = true;
  EXPECT_THROW(run.Start(MatchPlan({Planned(1, 11)}, table, {}), &run_view), EndpointError);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(run_view.changes.empty());
}

TEST_F(PlanRunTest, NothingToChangeFinishesAtOnceWithoutSending) {
  // This row repeats module 1's current name and interval, so it is 无变化. The row for Mac(9) finds
  // no module. With nothing to send, the run ends inside Start and reports the end once.
  PlanRow same;
  same.line = 2;
  same.mac = Mac(1);
  same.name = QByteArray("SNTP_MODULE11");
  same.poll_interval = 60000;
  PlanRow absent;
  absent.line = 3;
  absent.mac = Mac(9);
  run.Start(MatchPlan({same, absent}, table, {}), &run_view);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(ResultOf(0), PlanResult::kUnchanged);
  EXPECT_EQ(ResultOf(1), PlanResult::kNotFound);
  EXPECT_EQ(run_view.finished, 1);
}

// The warnings of the single set-parameters, judged on the addresses every
// module will have after the run, plus a row whose module is not listed.
TEST(PlanMatching, WarnsAsTheSingleCommandDoesAboutTheStateAfterTheRun) {
  DeviceTable table;
  for (std::uint8_t n = 1; n <= 3; ++n) ASSERT_TRUE(table.AddDevice(FactoryModule(n)));
  const auto row = [](int line, std::uint8_t n, Ipv4Address ip) {
    PlanRow r;
    r.line = line;
    r.mac = Mac(n);
    r.ip = ip;
    return r;
  };
  PlanRow gap = row(3, 2, {192, 168, 0, 10});
  gap.mask = Ipv4Address{255, 0, 255, 0};
  PlanRow local = row(4, 3, {192, 168, 0, 69});
  const auto entries = MatchPlan({row(2, 1, {192, 168, 0, 10}), gap, local,
                                  row(5, 9, {192, 168, 0, 69})},
                                 table, {QStringLiteral("192.168.0.69")});
  ASSERT_EQ(entries.size(), 4u);
  // The other module by its MAC and name: no row numbers to work out.
  EXPECT_EQ(entries[0].warnings,
            QStringList{QStringLiteral("IP地址192.168.0.10与模块02:43:48:00:00:02相同，地址冲突。")});
  EXPECT_TRUE(entries[1].warnings.contains(
      QStringLiteral("IP地址192.168.0.10与模块02:43:48:00:00:01相同，地址冲突。")));
  EXPECT_TRUE(entries[1].warnings.contains(
      QStringLiteral("子网掩码255.0.255.0不连续（应如255.255.255.0，1位在前连续）。")));
  EXPECT_EQ(entries[2].warnings,
            (QStringList{QStringLiteral("IP地址192.168.0.69是本机的地址，地址冲突。"),
                         QStringLiteral("IP地址192.168.0.69与计划表第5行的模块02:43:48:00:00:09（未找到）相同，地址冲突。")}));
  EXPECT_EQ(entries[3].result, PlanResult::kNotFound);
  EXPECT_EQ(entries[0].current.ip, QStringLiteral("192.168.0.200"));
  EXPECT_EQ(entries[0].planned.ip, QStringLiteral("192.168.0.10"));
  EXPECT_EQ(entries[0].planned.name, QStringLiteral("SNTP_MODULE11")) << "an empty cell keeps";
}

// A module without a name is named by its MAC alone.
TEST(PlanMatching, AnUnnamedModuleIsNamedByItsMac) {
  DeviceTable table;
  ConfigFrame unnamed = FactoryModule(1);
  std::fill_n(unnamed.begin() + 68, 64, 0);
  ASSERT_TRUE(table.AddDevice(unnamed));
  ASSERT_TRUE(table.AddDevice(FactoryModule(2)));
  PlanRow row;
  row.line = 2;
  row.mac = Mac(2);
  row.name = QByteArray("CLOCK-2");
  const auto entries = MatchPlan({row}, table, {});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].warnings,
            QStringList{QStringLiteral("IP地址192.168.0.200与模块02:43:48:00:00:01相同，地址冲突。")});
}

// A MAC the plan cannot pin to one module: the row is refused whatever it
// holds, never sent, and the run configures the others.
struct AmbiguousCase {
  // One case records a differing second reply under module 2's key; the other adds a fifth module
  // carrying module 2's MAC at bytes 165 to 170.
  const char* label;
  bool second_board_under_key;  // else: another key shows the MAC
};

void PrintTo(const AmbiguousCase& c, std::ostream* os) { *os << c.label; }

class PlanAmbiguousMac : public PlanRunTest, public testing::WithParamInterface<AmbiguousCase> {};

TEST_P(PlanAmbiguousMac, TheRowIsRefusedAndNeverSent) {
  if (GetParam().second_board_under_key) {
    ConfigFrame clone = FactoryModule(2);
    // Changing byte 174, the last byte of the module's IP address, makes the second reply differ
    // in a compared setting.
    clone[171 + 3] = 201;
    ASSERT_TRUE(table.NoteOtherReply(2, clone));
  } else {
    ConfigFrame twin = FactoryModule(5);
    std::copy_n(Mac(2).begin(), 6, twin.begin() + 165);
    ASSERT_TRUE(table.AddDevice(twin));
  }
  PlanRow kept;  // plans nothing new: still refused, not 无变化
  kept.line = 3;
  kept.mac = Mac(2);
  run.Start(MatchPlan({Planned(1, 11), kept, Planned(3, 13)}, table, {}), &run_view);
  EXPECT_EQ(ResultOf(1), PlanResult::kDuplicateMac);
  EXPECT_EQ(PlanOutcomeText(run.Entries()[1]),
            QStringLiteral("MAC地址重复：多个模块使用02:43:48:00:00:02，无法区分"));
  // Module 2 is skipped, so the two confirmations answer module 1 and then module 3, each taken
  // from the latest request.
  Confirm(link.sent.back());
  Confirm(link.sent.back());
  EXPECT_FALSE(run.Running());
  // No request ever targets the ambiguous MAC.
  for (const ConfigFrame& f : link.sent) EXPECT_NE(TargetMac(f), Mac(2));
  EXPECT_EQ(ResultOf(0), PlanResult::kConfirmed);
  EXPECT_EQ(ResultOf(2), PlanResult::kConfirmed);
  EXPECT_FALSE(run.AllConfirmed());
  // The summary counts the refused row under MAC地址重复 and lists no 不一致 item.
  EXPECT_EQ(PlanRunSummary(CountPlan(run.Entries())),
            QStringLiteral("配置结束：成功2个，超时0个，未找到0个，MAC地址重复1个，无变化0个，已停止0个。"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanAmbiguousMac,
                         testing::Values(AmbiguousCase{"SecondBoardUnderTheKey", true},
                                         AmbiguousCase{"AnotherKeyShowsTheMac", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A second search reply under a listed key marks the module as two boards
// only when it differs in what the configurator shows or sends back (the
// name's 64 bytes, the MAC and addresses at 165..182, the time source at
// 217..222); a module may fill every other byte as it likes from one reply
// to the next. One row per byte: the first and last of each range, and
// bytes just beside them.
struct SecondReplyCase {
  // XOR with 0xA5 always changes the chosen byte, so each case tests only whether that byte is
  // compared.
  const char* label;
  std::size_t byte;
  bool marks;
};

void PrintTo(const SecondReplyCase& c, std::ostream* os) { *os << c.label; }

class PlanSecondReply : public PlanRunTest, public testing::WithParamInterface<SecondReplyCase> {};

TEST_P(PlanSecondReply, MarksTheModuleOnlyForAShownSetting) {
  const SecondReplyCase& c = GetParam();
  // Starting from an empty table and a real search sends the replies through the engine as search
  // replies. The third reply repeats the first module's identity, so it lands under that module's
  // key instead of adding a row.
  table.ClearDevices();
  BuildSearchFrame(table.Outgoing());
  engine.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
  const ConfigFrame first = FactoryModule(2);
  ConfigFrame second = first;
  second[c.byte] ^= 0xA5;
  engine.UdpServer1Read(first);
  engine.UdpServer1Read(FactoryModule(3));
  engine.UdpServer1Read(second);
  // Eleven ticks end the search; the assertion that follows checks this.
  Ticks(11);
  ASSERT_FALSE(timer.active) << "the search has ended";
  ASSERT_EQ(table.DeviceCount(), 2);
  EXPECT_EQ(table.Slot(1), first) << "the first reply stays in the row";
  EXPECT_EQ(table.MacAmbiguous(1), c.marks);
  EXPECT_FALSE(table.MacAmbiguous(2));
  // A marked module also appears once in the search report's shared keys.
  EXPECT_EQ(engine.LastReport().shared_keys.size(), c.marks ? 1u : 0u);

  // Clearing the search's own frames leaves only the run's requests to count.
  link.sent.clear();
  run.Start(MatchPlan({Planned(2, 12)}, table, {}), &run_view);
  if (c.marks) {
    EXPECT_EQ(ResultOf(0), PlanResult::kDuplicateMac);
    EXPECT_TRUE(link.sent.empty()) << "refused, never sent";
    EXPECT_FALSE(run.Running());
  } else {
    ASSERT_EQ(link.sent.size(), 1u) << "the row is sent";
    EXPECT_EQ(TargetMac(link.sent[0]), Mac(2));
    Confirm(link.sent[0]);
    EXPECT_EQ(ResultOf(0), PlanResult::kConfirmed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PlanSecondReply,
    testing::Values(SecondReplyCase{"AfterIdentity19", 19, false},
                    SecondReplyCase{"BeforeName67", 67, false},
                    SecondReplyCase{"NameFirst68", 68, true},
                    SecondReplyCase{"NameLastShown122", 122, true},
                    SecondReplyCase{"NameHidden123", 123, true},
                    SecondReplyCase{"NameLast131", 131, true},
                    SecondReplyCase{"AfterName132", 132, false},
                    SecondReplyCase{"BeforeCommand139", 139, false},
                    SecondReplyCase{"HostMac147", 147, false},
                    SecondReplyCase{"Opaque164", 164, false},
                    SecondReplyCase{"ModuleMacFirst165", 165, true},
                    SecondReplyCase{"ModuleIp171", 171, true},
                    SecondReplyCase{"SubnetMask178", 178, true},
                    SecondReplyCase{"GatewayLast182", 182, true},
                    SecondReplyCase{"AfterGateway183", 183, false},
                    SecondReplyCase{"SetFlag196", 196, false},
                    SecondReplyCase{"SetFlag214", 214, false},
                    SecondReplyCase{"BeforeNtp216", 216, false},
                    SecondReplyCase{"NtpServerFirst217", 217, true},
                    SecondReplyCase{"PollIntervalLow221", 221, true},
                    SecondReplyCase{"PollIntervalHigh222", 222, true},
                    SecondReplyCase{"AfterPoll223", 223, false},
                    SecondReplyCase{"SetFlag227", 227, false},
                    SecondReplyCase{"Opaque300", 300, false},
                    SecondReplyCase{"LastByte367", 367, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A confirmation counts only when it reports what was sent: name, IP
// address, mask, gateway, and the time source where the plan set it.
struct ConfirmationCase {
  const char* label;
  // Each case edits a copy of the plan row before matching and a copy of the reply before it is
  // fed to the engine. NoChange leaves either untouched.
  void (*plan)(PlanRow&);           // on top of name CLOCK-1 and 192.168.0.11
  void (*module)(ConfigFrame&);     // what the module reports otherwise than sent
  PlanResult result;
  const char16_t* outcome;
};

void PrintTo(const ConfirmationCase& c, std::ostream* os) { *os << c.label; }

class PlanConfirmation : public PlanRunTest, public testing::WithParamInterface<ConfirmationCase> {};

TEST_P(PlanConfirmation, ComparesTheReadBackWithTheRequest) {
  const ConfirmationCase& c = GetParam();
  PlanRow row = Planned(1, 11);
  c.plan(row);
  run.Start(MatchPlan({row, Planned(2, 12)}, table, {}), &run_view);
  ASSERT_EQ(link.sent.size(), 1u);
  ConfigFrame reply = Confirmation(link.sent[0]);
  c.module(reply);
  engine.UdpServer1Read(reply);
  EXPECT_EQ(ResultOf(0), c.result);
  EXPECT_EQ(PlanOutcomeText(run.Entries()[0]), QString::fromUtf16(c.outcome));
  // The table takes the reported frame even when it mismatches, so the list shows the module's
  // state rather than the plan.
  EXPECT_EQ(table.Slot(1), reply) << "the list shows what the module reported";
  EXPECT_EQ(run.Current(), 1u) << "the run goes on";
  // Confirming module 2 ends the run, so AllConfirmed and the summary cover both rows.
  Confirm(link.sent.back());
  EXPECT_EQ(run.AllConfirmed(), c.result == PlanResult::kConfirmed);
  EXPECT_EQ(PlanRunSummary(CountPlan(run.Entries())),
            c.result == PlanResult::kMismatch
                ? QStringLiteral("配置结束：成功1个，不一致1个，超时0个，未找到0个，无变化0个，已停止0个。")
                : QStringLiteral("配置结束：成功2个，超时0个，未找到0个，无变化0个，已停止0个。"));
}

// Two overloads share one name; each case's function-pointer field picks the one whose parameter
// type matches.
void NoChange(PlanRow&) {}
void NoChange(ConfigFrame&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanConfirmation,
    testing::Values(
        ConfirmationCase{"AsSent", NoChange, NoChange, PlanResult::kConfirmed, u"成功"},
        ConfirmationCase{"OwnBytesAndCodeAsideOnly", NoChange,
                         [](ConfigFrame& f) { f[300] ^= 0xFF; f[196] = 0; },
                         PlanResult::kConfirmed, u"成功"},
        ConfirmationCase{"AnotherAddress", NoChange,
                         [](ConfigFrame& f) { f[171] = 10; f[172] = 99; f[173] = 99; f[174] = 99; },
                         PlanResult::kMismatch, u"不一致（IP地址：计划192.168.0.11，模块报告10.99.99.99）"},
        ConfirmationCase{"OldValues", NoChange,
                         [](ConfigFrame& f) {
                           // Restores the factory name (bytes 68 to 131) and addresses (bytes 171
                           // to 182), as a module that ignored the request would report them.
                           const ConfigFrame old = FactoryModule(1);
                           std::copy(old.begin() + 68, old.begin() + 132, f.begin() + 68);
                           std::copy(old.begin() + 171, old.begin() + 183, f.begin() + 171);
                         },
                         PlanResult::kMismatch,
                         u"不一致（模块名：计划“CLOCK-1”，模块报告“SNTP_MODULE11”；"
                         u"IP地址：计划192.168.0.11，模块报告192.168.0.200）"},
        ConfirmationCase{"MaskAndGateway", NoChange,
                         [](ConfigFrame& f) { f[177] = 0; f[182] = 254; },
                         PlanResult::kMismatch,
                         u"不一致（子网掩码：计划255.255.255.0，模块报告255.255.0.0；"
                         u"默认网关：计划192.168.0.1，模块报告192.168.0.254）"},
        ConfirmationCase{"NameBeyondTheShownPart",
                         [](PlanRow& r) { r.name = QByteArray(60, 'N'); },
                         [](ConfigFrame& f) { f[68 + 58] = 'X'; },
                         PlanResult::kMismatch,
                         u"不一致（模块名：计划“NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN”，"
                         u"模块报告“NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNXN”）"},
        ConfirmationCase{"TimeSourceNotPlannedIsNotCompared", NoChange,
                         [](ConfigFrame& f) { f[217] = 10; f[221] = 1; f[222] = 0; },
                         PlanResult::kConfirmed, u"成功"},
        ConfirmationCase{"TimeSourcePlanned",
                         [](PlanRow& r) {
                           r.ntp_server = Ipv4Address{10, 1, 2, 3};
                           r.poll_interval = 500;
                         },
                         [](ConfigFrame& f) { f[217] = 192; f[221] = 0x60; f[222] = 0xEA; },
                         PlanResult::kMismatch,
                         u"不一致（NTP服务器：计划10.1.2.3，模块报告192.1.2.3；轮训间隔（10毫秒）：计划500，模块报告60000）"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace clockcfg
