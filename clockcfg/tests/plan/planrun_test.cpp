// Matching a plan against the listed modules and applying it through the
// real exchange engine with a recording link and a timer ticked by hand:
// one module at a time, each confirmed before the next, a silent module
// timed out while the run goes on, a stop that sends nothing further.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "configframe.h"
#include "devicetable.h"
#include "enginefakes.h"
#include "exchangeengine.h"
#include "moduleplan.h"
#include "planrun.h"

namespace clockcfg {
namespace {

class RecordingRunView : public PlanRunView {
 public:
  void PlanEntryChanged(std::size_t index) override { changes.push_back(index); }
  void PlanRunFinished() override { ++finished; }
  std::vector<std::size_t> changes;
  int finished = 0;
};

// A factory-fresh module: all alike but the MAC 02:43:48:00:00:<n>, with
// bytes of its own in the opaque ranges.
ConfigFrame FactoryModule(std::uint8_t n) {
  ConfigFrame f{};
  const char id[] = "CH9126_MODULE_V1.03";
  std::copy(id, id + 19, f.begin());
  const char name[] = "SNTP_MODULE11";
  std::copy(name, name + 13, f.begin() + 68);
  f[140] = 0x84;
  const std::uint8_t mac[] = {0x02, 0x43, 0x48, 0x00, 0x00, n};
  std::copy(std::begin(mac), std::end(mac), f.begin() + 141);
  std::copy(std::begin(mac), std::end(mac), f.begin() + 165);
  const std::uint8_t settings[] = {192, 168, 0, 200, 255, 255, 255, 0, 192, 168, 0, 1};
  std::copy(std::begin(settings), std::end(settings), f.begin() + 171);
  const std::uint8_t time[] = {192, 168, 0, 69, 0x60, 0xEA};
  std::copy(std::begin(time), std::end(time), f.begin() + 217);
  f[300] = static_cast<std::uint8_t>(0x50 + n);
  return f;
}

std::span<const std::uint8_t> Bytes(const QByteArray& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.constData()),
          static_cast<std::size_t>(text.size())};
}

MacAddress Mac(std::uint8_t n) { return {0x02, 0x43, 0x48, 0x00, 0x00, n}; }

// The module's read-back of a request: the request itself, as a reply.
ConfigFrame Confirmation(const ConfigFrame& request) {
  ConfigFrame reply = request;
  reply[140] = 0x81;
  return reply;
}

class PlanRunTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::uint8_t n = 1; n <= 4; ++n) ASSERT_TRUE(table.AddDevice(FactoryModule(n)));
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
    for (int i = 0; i < n && timer.active; ++i) engine.Timer1Timer();
  }
  PlanResult ResultOf(std::size_t i) const { return run.Entries()[i].result; }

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
  third.poll_interval = 0x1234;
  run.Start(MatchPlan({Planned(1, 11), Planned(2, 12), third}, table, {}), &run_view);

  // Module 1's request, and nothing else, until it confirms.
  ASSERT_EQ(link.sent.size(), 1u);
  ConfigFrame expected;
  BuildSetParametersFrame(expected, FactoryModule(1), Bytes("CLOCK-1"), {192, 168, 0, 11},
                          {255, 255, 255, 0}, {192, 168, 0, 1});
  EXPECT_EQ(link.sent[0], expected) << "exactly the single command's request";
  Ticks(3);
  EXPECT_EQ(link.sent.size(), 4u);
  EXPECT_TRUE(std::all_of(link.sent.begin(), link.sent.end(),
                          [&](const ConfigFrame& f) { return f == expected; }));
  Confirm(expected);
  EXPECT_EQ(ResultOf(0), PlanResult::kConfirmed);
  EXPECT_EQ(ModuleNameText(table.Slot(1)), QStringLiteral("CLOCK-1")) << "the list holds the read-back";

  // Module 2 starts at once and never answers: eleven ticks, then 超时.
  ASSERT_EQ(link.sent.size(), 5u);
  EXPECT_EQ(TargetMac(link.sent.back()), Mac(2));
  EXPECT_EQ(run.Current(), 1u);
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
  EXPECT_FALSE(run.AllConfirmed());
  EXPECT_EQ(table.Slot(4), FactoryModule(4)) << "an unplanned module is untouched";
  Ticks(11);
  EXPECT_EQ(link.sent.size(), 17u) << "nothing after the run";
}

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
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(run_view.finished, 1);
}

TEST_F(PlanRunTest, APortTakenSendsNothingAndNothingIsMarked) {
  link.refuse = true;
  EXPECT_THROW(run.Start(MatchPlan({Planned(1, 11)}, table, {}), &run_view), EndpointError);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(run_view.changes.empty());
}

TEST_F(PlanRunTest, NothingToChangeFinishesAtOnceWithoutSending) {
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
  EXPECT_EQ(entries[0].warnings,
            QStringList{QStringLiteral("IP地址192.168.0.10与列表第2行的模块相同，地址冲突。")});
  EXPECT_TRUE(entries[1].warnings.contains(QStringLiteral("IP地址192.168.0.10与列表第1行的模块相同，地址冲突。")));
  EXPECT_TRUE(entries[1].warnings.contains(
      QStringLiteral("子网掩码255.0.255.0不连续（应如255.255.255.0，1位在前连续）。")));
  EXPECT_EQ(entries[2].warnings,
            (QStringList{QStringLiteral("IP地址192.168.0.69是本机的地址，地址冲突。"),
                         QStringLiteral("IP地址192.168.0.69与计划表第5行相同，地址冲突。")}));
  EXPECT_EQ(entries[3].result, PlanResult::kNotFound);
  EXPECT_EQ(entries[0].current.ip, QStringLiteral("192.168.0.200"));
  EXPECT_EQ(entries[0].planned.ip, QStringLiteral("192.168.0.10"));
  EXPECT_EQ(entries[0].planned.name, QStringLiteral("SNTP_MODULE11")) << "an empty cell keeps";
}

// Two listed modules showing one MAC (each with a key of its own): the plan
// cannot tell them apart, plans the first and says so, also where the first
// already holds the plan.
TEST(PlanMatching, AMacShownByTwoListedModulesIsWarnedAbout) {
  DeviceTable table;
  ASSERT_TRUE(table.AddDevice(FactoryModule(1)));
  ASSERT_TRUE(table.AddDevice(FactoryModule(2)));
  ConfigFrame twin = FactoryModule(3);
  std::copy_n(Mac(2).begin(), 6, twin.begin() + 165);
  ASSERT_TRUE(table.AddDevice(twin));
  PlanRow moved;
  moved.line = 2;
  moved.mac = Mac(2);
  moved.ip = Ipv4Address{192, 168, 0, 12};
  PlanRow kept = moved;
  kept.ip.reset();
  for (const PlanRow& row : {moved, kept}) {
    const auto entries = MatchPlan({row}, table, {});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].slot, 2);
    EXPECT_EQ(entries[0].warnings,
              QStringList{QStringLiteral("列表第2、3行的模块都显示MAC地址02:43:48:00:00:02，只配置列表第2行的模块。")});
  }
}

}  // namespace
}  // namespace clockcfg
