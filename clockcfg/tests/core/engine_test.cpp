// The exchange engine driven through its seams: a fake link that records
// every datagram, a fake timer and a fake view that records what the window
// would be told. Ticks and datagrams are delivered by calling the handlers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchangeengine.h"
#include "udpendpoint.h"
#include "testframes.h"

namespace clockcfg {
namespace {

using testing::Bytes;
using testing::Key;
using testing::ModuleReply;
using testing::PutBytes;

// A ModuleLink that sends nothing. It records each frame with the adapter index and source address
// it went through, and fails a send when fail_sends is set or its adapter is listed in
// failing_adapters.
class FakeLink : public ModuleLink {
 public:
  void Open() override {
    ++opens;
    // Lets a test make opening fail with EndpointError, as a taken port does with the real
    // endpoint.
    if (!open_error.empty()) throw EndpointError(open_error);
  }
  bool Broadcast(std::span<const std::uint8_t> frame, QString* error) override {
    // A send through the route is recorded as one through a default Adapter, so it shows in via as
    // index 0 and in from as an empty address.
    return BroadcastVia(frame, Adapter{}, error);
  }
  bool BroadcastVia(std::span<const std::uint8_t> frame, const Adapter& adapter,
                    QString* error) override {
    sent.emplace_back(frame.begin(), frame.end());
    via.push_back(adapter.index);
    from.push_back(adapter.address);
    const bool fails = fail_sends || failing_adapters.count(adapter.index) > 0;
    if (fails) *error = QStringLiteral("网络不可达");
    return !fails;
  }
  std::vector<std::vector<std::uint8_t>> sent;
  std::vector<int> via;  // adapter of each send, 0 = through the route
  std::vector<QString> from;  // source address asked for; empty = the system's choice
  std::set<int> failing_adapters;
  int opens = 0;
  bool fail_sends = false;
  std::string open_error;
};

// Keeps only whether the timer runs and how often it was started. It never ticks by itself; tests
// call Timer1Timer for each tick.
class FakeTimer : public RetryTimer {
 public:
  void Start() override {
    ++starts;
    active = true;
  }
  void Stop() override { active = false; }
  bool IsActive() const override { return active; }
  bool active = false;
  int starts = 0;
};

// Everything the window is told, in order, one line per call.
class FakeView : public EngineView {
 public:
  void RefreshDeviceGrid() override { log << QStringLiteral("grid"); }
  void ShowDeviceRow(int row) override { log << QStringLiteral("row %1").arg(row); }
  void ShowDeviceFields(int slot) override { log << QStringLiteral("fields %1").arg(slot); }
  void SetStatusText(const QString& text) override {
    status = text;
    log << QStringLiteral("status ") + text;
  }
  void Trace(const QString& line) override {
    traces << line;
    log << QStringLiteral("trace ") + line;
  }
  void ReportError(const QString& message) override {
    errors << message;
    log << QStringLiteral("error ") + message;
  }
  // The engine asks this before building per-module trace lines, so clearing it shows what it
  // skips.
  bool TraceEnabled() const override { return trace_enabled; }
  QStringList log;
  QStringList traces;
  QStringList errors;
  QString status;
  bool trace_enabled = true;
};

// Adapters 2 (eth0) and 3 (eth1) are usable; index 1 is the loopback.
class FakeAdapters : public AdapterSource {
 public:
  // Only eth0 and eth1 are offered for sending. Describe still knows every adapter, including lo,
  // and gives the text shown in trace lines and in AdapterOf.
  std::vector<Adapter> UsableAdapters() const override { return usable; }
  QString Describe(int index) const override {
    for (const Adapter& a : all)
      if (a.index == index) return AdapterText(a);
    return {};
  }
  QStringList LocalAddresses() const override { return {}; }
  std::vector<Adapter> all{{1, "lo", "127.0.0.1"}, {2, "eth0", "10.1.0.1"}, {3, "eth1", "10.2.0.1"}};
  // Copies of the eth0 and eth1 entries; tests clear this list to simulate a machine with no
  // usable adapter.
  std::vector<Adapter> usable{all[1], all[2]};
};

class Engine : public ::testing::Test {
 protected:
  void StartSearch() {
    table.ClearDevices();
    BuildSearchFrame(table.Outgoing());
    // ClearDevices comes first, so a search starts from an empty table and each reply takes the
    // next free slot.
    engine.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
  }
  // Lists modules 1..n by a search that then runs to its end.
  void FindModules(int n) {
    StartSearch();
    // Replies are delivered in key order, so slot i holds Key(i). The 11 ticks then end the
    // search, which selects slot 1.
    for (int i = 1; i <= n; ++i) Deliver(ModuleReply(0x84, Key(i), "m"));
    Ticks(11);
    ASSERT_EQ(table.DeviceCount(), n);
  }
  void StartSetParameters(int slot) {
    table.SetSelectedDevice(slot);
    // Sets the name to the single byte 'N'; the three quads stand in as the request's addresses.
    BuildSetParametersFrame(table.Outgoing(), table.Slot(slot), std::vector<std::uint8_t>{'N'},
                            {10, 0, 0, 9}, {255, 0, 0, 0}, {10, 0, 0, 1});
    engine.StartExchange(OperationMode::Configuring, QStringLiteral("正在进行配置下发........"));
  }
  void StartRestore(int slot) {
    table.SetSelectedDevice(slot);
    BuildRestoreFrame(table.Outgoing(), table.Slot(slot));
    engine.StartExchange(OperationMode::Restoring, QStringLiteral("正在进行初始化........"));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) engine.Timer1Timer();
  }
  // Calls the engine's datagram entry directly with the adapter argument left out. length lets a
  // test deliver a reply cut short or longer than a frame.
  void Deliver(const ConfigFrame& f, std::size_t length = kFrameSize) {
    engine.UdpServer1Read(Bytes(f, length));
  }
  // Errors and status are kept, so a check after this sees only the log, traces and sends that
  // come later, together with the errors of the whole test.
  void ClearRecords() {
    view.log.clear();
    view.traces.clear();
    link.sent.clear();
  }

  DeviceTable table;
  FakeLink link;
  FakeTimer timer;
  FakeView view;
  ExchangeEngine engine{table, link, timer, view};
};

// --- Time-outs ---

struct TimeoutCase {
  const char* label;
  OperationMode mode;
  const char* status;
  const char* trace;
};

// Lets gtest name each parameter by its label in its output.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.label; }

class EngineTimeout : public Engine, public ::testing::WithParamInterface<TimeoutCase> {};

// The request is sent once at the start and once per tick. After tick 10 that makes 1 + 10 = 11
// sends with the operation still pending; tick 11 sends the twelfth and ends it.
TEST_P(EngineTimeout, TwelveIdenticalSendsThenTheTimeoutTexts) {
  const TimeoutCase& c = GetParam();
  FindModules(2);
  table.SetSelectedDevice(2);
  ClearRecords();
  if (c.mode == OperationMode::Searching) {
    StartSearch();
  } else if (c.mode == OperationMode::Configuring) {
    StartSetParameters(2);
  } else {
    StartRestore(2);
  }
  // Copied before any tick, so every retry can be compared with the request as it first went out.
  const std::vector<std::uint8_t> request(table.Outgoing().begin(), table.Outgoing().end());
  Ticks(10);
  EXPECT_TRUE(timer.active) << "still pending after tick 10";
  EXPECT_EQ(engine.Mode(), c.mode);
  EXPECT_EQ(link.sent.size(), 11u);
  Ticks(1);
  EXPECT_FALSE(timer.active);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  ASSERT_EQ(link.sent.size(), 12u);
  // Retries resend the same bytes; nothing in the request changes between sends.
  for (const auto& d : link.sent) EXPECT_EQ(d, request);
  EXPECT_EQ(view.status, QString::fromUtf8(c.status));
  // A time-out writes exactly one trace line and no error box.
  EXPECT_EQ(view.traces, QStringList{QString::fromUtf8(c.trace)});
  EXPECT_EQ(table.SelectedDevice(), 2) << "a failed operation keeps the selection";
  EXPECT_TRUE(view.errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EngineTimeout,
    ::testing::Values(
        TimeoutCase{"Search", OperationMode::Searching, "超时，搜索设备失败", "超时搜索设备失败"},
        TimeoutCase{"SetParameters", OperationMode::Configuring,
                    "修改设备配置失败，请检查设备及网络。", "超时修改设备设置失败"},
        TimeoutCase{"Restore", OperationMode::Restoring, "恢复出厂设置失败，请检查设备及网络。",
                    "超时恢复设备出厂设置失败"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Search ---

TEST_F(Engine, SearchListsEachModuleOnceInOrderOfFirstAnswer) {
  // Each of the two replies is delivered three times. The first round lists them; the record is
  // then cleared, so the empty log afterwards covers only the repeats.
  StartSearch();
  EXPECT_EQ(view.status, QStringLiteral("正在检索......"));
  const ConfigFrame first = ModuleReply(0x84, Key(0x0A0B), "alpha");
  const ConfigFrame second = ModuleReply(0x84, Key(0x0C0D), "beta");
  for (int round = 0; round < 3; ++round) {
    Deliver(first);
    Deliver(second);
    if (round == 0) ClearRecords();
  }
  EXPECT_TRUE(view.log.isEmpty()) << "duplicates change nothing: " << view.log.join('|').toStdString();
  // Same key with a different name: the slot keeps its first reply and only row 1 is redrawn, for
  // the mark a second reply leaves on it.
  Deliver(ModuleReply(0x84, Key(0x0A0B), "renamed"));
  EXPECT_EQ(table.ModuleNameText(1), QStringLiteral("alpha")) << "the first reply stays";
  EXPECT_EQ(table.Slot(1), first);
  EXPECT_EQ(table.Slot(2), second);
  EXPECT_EQ(view.log.last(), QStringLiteral("row 1")) << "only redrawn for its mark";
  ClearRecords();

  // The search stays open until the eleventh tick and only then reports its count, selects slot 1
  // and shows its fields.
  Ticks(10);
  EXPECT_EQ(engine.Mode(), OperationMode::Searching) << "only the eleventh tick ends a search";
  Ticks(1);
  EXPECT_EQ(view.status, QStringLiteral("检索完成，共检测设备2个。"));
  EXPECT_EQ(table.SelectedDevice(), 1);
  EXPECT_EQ(view.log.last(), QStringLiteral("fields 1"));
  EXPECT_TRUE(view.traces.isEmpty()) << "a successful end writes no trace";
}

// Two boards with one key MAC (a cloned board): the listed reply stays, the
// other is noted once, with its row redrawn for the mark; the listed
// module's own repeats, also through a second adapter, stay silent.
TEST_F(Engine, AnotherModuleUnderAListedKeyIsNotedOnceAndOnlyItsRowRedrawn) {
  StartSearch();
  const ConfigFrame listed = ModuleReply(0x84, Key(1), "one");
  ConfigFrame clone = ModuleReply(0x84, Key(1), "clone");
  // The clone differs from the listed reply at byte 171, so under the same key it counts as
  // another module rather than a repeat.
  PutBytes(clone, 171, {192, 168, 7, 7});
  Deliver(listed);
  Deliver(ModuleReply(0x84, Key(2), "two"));
  ClearRecords();
  Deliver(listed);
  // The listed module's own reply, even arriving through adapter 3, is a repeat and leaves no
  // trace.
  engine.UdpServer1Read(Bytes(listed), 3);
  EXPECT_TRUE(view.log.isEmpty()) << view.log.join('|').toStdString();
  EXPECT_TRUE(engine.LastReport().shared_keys.empty());

  // The first reply with other content under a listed key is kept beside the slot, marks the
  // slot's MAC as ambiguous and adds the key to the report's shared keys.
  Deliver(clone);
  EXPECT_EQ(table.Slot(1), listed) << "the first reply stays in the row";
  EXPECT_EQ(table.DeviceCount(), 2);
  ASSERT_NE(table.OtherReplyOf(1), nullptr);
  EXPECT_EQ(*table.OtherReplyOf(1), clone);
  EXPECT_TRUE(table.MacAmbiguous(1));
  EXPECT_FALSE(table.MacAmbiguous(2));
  EXPECT_EQ(view.log, (QStringList{QStringLiteral("trace MAC地址02:43:48:00:00:01重复：另一个模块以不同内容应答"
                                                  "（clone，192.168.7.7），列表第1行保持先到的应答"),
                                   QStringLiteral("row 1")}));
  EXPECT_EQ(engine.LastReport().shared_keys, std::vector<MacAddress>{Key(1)});

  // Both boards go on answering every broadcast: nothing more.
  ClearRecords();
  // Repeats of either board, and a third content under the same key, add nothing more. The note is
  // written once per key, as the unchanged count of 1 shows.
  for (int round = 0; round < 3; ++round) {
    Deliver(listed);
    Deliver(clone);
    Deliver(ModuleReply(0x84, Key(1), "a third"));
  }
  EXPECT_TRUE(view.log.isEmpty()) << view.log.join('|').toStdString();
  EXPECT_EQ(engine.LastReport().shared_keys.size(), 1u);
  Ticks(11);
  EXPECT_EQ(view.status, QStringLiteral("检索完成，共检测设备2个。"));

  // A new search clears the kept second reply along with the slots, and starts a fresh report.
  StartSearch();
  EXPECT_EQ(table.OtherReplyOf(1), nullptr) << "cleared with the slots";
  EXPECT_TRUE(engine.LastReport().shared_keys.empty());
}

TEST_F(Engine, EachNewModuleRedrawsTheListWithItsTraceLines) {
  StartSearch();
  Deliver(ModuleReply(0x84, Key(1), "one"));
  ClearRecords();
  Deliver(ModuleReply(0x84, Key(2), "two"));
  QStringList expected;
  // Each new module rewrites the trace lines of every listed slot, here slots 1 then 2, before
  // redrawing the grid. A count line ends the sequence, its number being the devices listed so
  // far.
  for (int slot : {1, 2})
    for (const QString& line : table.TraceLines(slot)) expected << QStringLiteral("trace ") + line;
  expected << QStringLiteral("grid") << QStringLiteral("trace 搜索设备成功2");
  EXPECT_EQ(view.log, expected);
  // The first entry is slot 1's first trace line, so this checks that its second line carries the
  // module's name.
  EXPECT_EQ(view.log[1], QStringLiteral("trace one"));
}

TEST_F(Engine, TraceLinesAreNotBuiltWhenNobodyReadsThem) {
  view.trace_enabled = false;
  StartSearch();
  Deliver(ModuleReply(0x84, Key(1), "one"));
  // mid(1) skips the one entry written as the search starts. With tracing off, the per-slot lines
  // are gone, while the grid redraw and the count line remain.
  EXPECT_EQ(view.log.mid(1), (QStringList{QStringLiteral("grid"), QStringLiteral("trace 搜索设备成功1")}));
}

struct ForeignCase {
  const char* label;
  std::uint8_t code;
  std::size_t length;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.label; }

class EngineSearchNonReply : public Engine, public ::testing::WithParamInterface<ForeignCase> {};

// A datagram that is not a search answer lists nothing. It still redraws the grid and repeats the
// count line, and the search goes on.
TEST_P(EngineSearchNonReply, AddsNothingButRedrawsTheList) {
  const ForeignCase& c = GetParam();
  StartSearch();
  Deliver(ModuleReply(0x84, Key(1), "one"));
  ClearRecords();
  Deliver(ModuleReply(c.code, Key(2), "two"), c.length);
  EXPECT_EQ(table.DeviceCount(), 1);
  EXPECT_TRUE(view.log.contains(QStringLiteral("grid")));
  EXPECT_EQ(view.traces.last(), QStringLiteral("搜索设备成功1"));
  EXPECT_EQ(engine.Mode(), OperationMode::Searching);
}

// The cases are: the other operations' reply codes, the code of the search request itself, and two
// cut replies. A 100-byte or a 140-byte datagram ends before byte 140 and so reads zero there
// instead of 0x84.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSearchNonReply,
    ::testing::Values(ForeignCase{"SetParametersReply", 0x81, kFrameSize},
                      ForeignCase{"RestoreReply", 0x83, kFrameSize},
                      ForeignCase{"SearchRequestEcho", 0x04, kFrameSize},
                      ForeignCase{"ShortDatagramReadsZeroAt140", 0x84, 100},
                      ForeignCase{"Exactly140Bytes", 0x84, 140}),
    [](const auto& info) { return std::string(info.param.label); });

// Only a datagram whose first 13 bytes read "CH9126_MODULE" is a module's
// answer; the version after it may be anything.
struct IdentityCase {
  const char* label;
  // Each case writes this head over the start of an otherwise valid reply, as Reply does below.
  std::vector<std::uint8_t> head;  // written over bytes 0.. of a module's reply
  bool answer;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.label; }

class EngineIdentity : public Engine, public ::testing::WithParamInterface<IdentityCase> {
 protected:
  ConfigFrame Reply(std::uint8_t code, int key) const {
    ConfigFrame f = ModuleReply(code, Key(key), "one");
    std::copy(GetParam().head.begin(), GetParam().head.end(), f.begin());
    return f;
  }
};

// The search part checks listing and counting. After a fresh search lists a plain reply, a
// set-parameters reply with the same head must end the operation only for a family head.
// LastReport is counted per operation: other_datagrams is 1, not 2, after the second operation.
TEST_P(EngineIdentity, OnlyTheModuleFamilyIsListedOrConfirms) {
  const IdentityCase& c = GetParam();
  StartSearch();
  const ConfigFrame found = Reply(0x84, 1);
  Deliver(found);
  EXPECT_EQ(table.DeviceCount(), c.answer ? 1 : 0);
  EXPECT_EQ(engine.LastReport().replies, c.answer ? 1 : 0);
  EXPECT_EQ(engine.LastReport().other_datagrams, c.answer ? 0 : 1);
  if (c.answer) {
    EXPECT_EQ(table.Slot(1), found) << "every byte is stored as received";
  }

  FindModules(1);
  ClearRecords();
  StartSetParameters(1);
  Deliver(Reply(0x81, 1));
  EXPECT_EQ(engine.Mode(), c.answer ? OperationMode::Idle : OperationMode::Configuring);
  EXPECT_EQ(engine.LastReport().other_datagrams, c.answer ? 0 : 1);
  if (!c.answer) {
    // A datagram outside the family, unlike another module's reply, writes no trace line during an
    // operation.
    EXPECT_TRUE(view.traces.isEmpty()) << view.traces.join('|').toStdString();
  }
}

using namespace std::string_view_literals;
// string_view literals keep embedded NUL and 0xFF bytes. Passed as a plain C string, "\0CH9126..."
// would be read as empty.
std::vector<std::uint8_t> Text(std::string_view s) { return {s.begin(), s.end()}; }

// Each head is 19 bytes, covering the 13-byte family name and the version after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineIdentity,
    ::testing::Values(
        IdentityCase{"CurrentVersion", Text("CH9126_MODULE_V1.03"), true},
        IdentityCase{"OtherVersion", Text("CH9126_MODULE_V2.10"), true},
        IdentityCase{"VersionBytesAnything", Text("CH9126_MODULE\xFF\x00\x01\x02\x03\x04"sv), true},
        IdentityCase{"AllZero", std::vector<std::uint8_t>(19, 0), false},
        IdentityCase{"LastFamilyByteDiffers", Text("CH9126_MODULF_V1.03"), false},
        IdentityCase{"FirstByteDiffers", Text("DH9126_MODULE_V1.03"), false},
        IdentityCase{"LowerCase", Text("ch9126_module_V1.03"), false},
        IdentityCase{"ShiftedByOne", Text("\0CH9126_MODULE_V1.0"sv), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Engine, ShortAndLongRepliesAreStoredAsFarAsTheyGo) {
  StartSearch();
  ConfigFrame shorter = ModuleReply(0x84, Key(1), "short");
  // A 200-byte reply fills the slot's first 200 bytes and leaves the rest zero.
  Deliver(shorter, 200);
  ASSERT_EQ(table.DeviceCount(), 1);
  for (std::size_t i = 0; i < kFrameSize; ++i)
    ASSERT_EQ(table.Slot(1)[i], i < 200 ? shorter[i] : 0) << i;

  const ConfigFrame longer = ModuleReply(0x84, Key(2), "long");
  // A 60000-byte datagram is stored only up to the frame size, and nothing spills into slot 3.
  Deliver(longer, 60000);  // the first 368 bytes are the reply
  ASSERT_EQ(table.DeviceCount(), 2);
  EXPECT_EQ(table.Slot(2), longer);
  EXPECT_EQ(table.Slot(3), ConfigFrame{});
}

TEST_F(Engine, A256thModuleIsDroppedWithATraceLine) {
  StartSearch();
  // 255 distinct keys fill the table.
  for (int i = 1; i <= 255; ++i) Deliver(ModuleReply(0x84, Key(i), "m"));
  ASSERT_EQ(table.DeviceCount(), 255);
  const ConfigFrame slot255 = table.Slot(255);
  ClearRecords();
  // Key(0x0100 + 0xAB) ends in the bytes 01:AB, which is the MAC the trace line names. The full
  // table keeps slot 255 as it was.
  Deliver(ModuleReply(0x84, Key(0x0100 + 0xAB), "extra"));
  EXPECT_EQ(table.DeviceCount(), 255);
  EXPECT_EQ(table.Slot(255), slot255);
  EXPECT_EQ(view.log, QStringList{QStringLiteral("trace 设备表已满（255个模块），丢弃设备02:43:48:00:01:AB的应答")});
  ClearRecords();
  // Key 17 is already listed, so it is judged as a repeat before the table's limit is considered.
  Deliver(ModuleReply(0x84, Key(17), "m"));
  EXPECT_TRUE(view.log.isEmpty()) << "a listed module is still a duplicate";
  Ticks(11);
  EXPECT_EQ(view.status, QStringLiteral("检索完成，共检测设备255个。"));
}

TEST_F(Engine, DatagramsWhileIdleAreDropped) {
  // A reply before any operation is dropped: FindModules then lists just the one module from its
  // own delivery.
  Deliver(ModuleReply(0x84, Key(1), "one"));
  FindModules(1);
  ClearRecords();
  // Once the search has ended, neither a search reply nor a set-parameters reply changes the table
  // or tells the view anything.
  Deliver(ModuleReply(0x84, Key(2), "late"));
  Deliver(ModuleReply(0x81, Key(1), "late"));
  EXPECT_EQ(table.DeviceCount(), 1);
  EXPECT_TRUE(view.log.isEmpty());
}

// --- Set parameters and restore ---

struct ConfirmCase {
  const char* label;
  bool restore;
  std::uint8_t reply_code;
  const char* received_trace;
  const char* stop_trace;
  const char* done;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.label; }

class EngineConfirm : public Engine, public ::testing::WithParamInterface<ConfirmCase> {
 protected:
  void Start(int slot) { GetParam().restore ? StartRestore(slot) : StartSetParameters(slot); }
  // The received-reply trace is the case's text followed by the addressed slot, for example the
  // text then "2" for slot 2.
  QString Received(int slot) const {
    return QString::fromUtf8(GetParam().received_trace) + QString::number(slot);
  }
};

TEST_P(EngineConfirm, OtherModulesAndCodesChangeNothingTheAddressedOneEndsIt) {
  const ConfirmCase& c = GetParam();
  FindModules(3);
  ClearRecords();
  // One tick after the start makes two sends. The request is copied so the late sends below can be
  // compared with it.
  Start(2);
  const std::vector<std::uint8_t> request(table.Outgoing().begin(), table.Outgoing().end());
  Ticks(1);
  ClearRecords();

  // A right-code reply from module 3 writes the received trace with slot 2, the addressed slot,
  // not the sender's. It changes nothing else.
  Deliver(ModuleReply(c.reply_code, Key(3), "other"));
  EXPECT_EQ(view.log, QStringList{QStringLiteral("trace ") + Received(2)});
  // Wrong codes for the addressed key: 0x84, the other operation's code (0x81 ^ 0x83 ^ 0x81 =
  // 0x83, and the other way round), and the code with its top bit cleared.
  for (std::uint8_t wrong : {std::uint8_t{0x84}, static_cast<std::uint8_t>(0x81 ^ 0x83 ^ c.reply_code),
                             static_cast<std::uint8_t>(c.reply_code & 0x7F)})
    Deliver(ModuleReply(wrong, Key(2), "wrong code"));
  // 146 bytes end before the key is complete, so the key cannot match. In all, the log holds just
  // two lines.
  Deliver(ModuleReply(c.reply_code, Key(2), "short"), 146);  // key cut short
  EXPECT_EQ(view.log.size(), 2) << view.log.join('|').toStdString();
  // With the third tick past, the operation is still pending; the full reply comes next.
  Ticks(2);  // answered after the third tick
  EXPECT_EQ(engine.Mode(), GetParam().restore ? OperationMode::Restoring : OperationMode::Configuring);

  ClearRecords();
  ConfigFrame reply = ModuleReply(c.reply_code, Key(2), "新名字");
  // A changed byte shows that the slot takes the reply byte for byte, not a copy of the request.
  reply[300] = 0x5E;
  Deliver(reply);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_FALSE(timer.active);
  // The order is fixed: received trace, stop trace, row redraw, field editors, then the done text
  // as trace and as status.
  EXPECT_EQ(view.log, (QStringList{QStringLiteral("trace ") + Received(2),
                                   QStringLiteral("trace ") + QString::fromUtf8(c.stop_trace),
                                   QStringLiteral("row 2"), QStringLiteral("fields 2"),
                                   QStringLiteral("trace ") + QString::fromUtf8(c.done),
                                   QStringLiteral("status ") + QString::fromUtf8(c.done)}));
  EXPECT_EQ(table.Slot(2), reply) << "the row and editors show what the module sent back";
  Ticks(3);  // a stray tick after the end
  Deliver(reply);
  EXPECT_EQ(link.sent.size(), 3u) << "the late tick sends; a late reply is dropped";
  for (const auto& d : link.sent) EXPECT_EQ(d, request);
}

TEST_P(EngineConfirm, SelectingAnotherRowMeanwhileStillConfirmsTheAddressedModule) {
  const ConfirmCase& c = GetParam();
  FindModules(3);
  Start(2);
  // The operator selects slot 3 while the operation addressed to slot 2 is pending.
  table.SetSelectedDevice(3);
  ClearRecords();
  const ConfigFrame reply = ModuleReply(c.reply_code, Key(2), "confirmed");
  Deliver(reply);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(view.status, QString::fromUtf8(c.done));
  EXPECT_EQ(table.Slot(2), reply);
  EXPECT_TRUE(view.log.contains(QStringLiteral("row 2")));
  // The confirmed row is redrawn, but no editor is refreshed, neither the addressed slot's nor the
  // newly selected one's.
  EXPECT_FALSE(view.log.contains(QStringLiteral("fields 2")))
      << "the editors belong to the newly selected module";
  EXPECT_FALSE(view.log.contains(QStringLiteral("fields 3")));
  EXPECT_EQ(view.traces.first(), Received(2));
}

TEST_P(EngineConfirm, ASearchStartedMeanwhileEndsItSilently) {
  const ConfirmCase& c = GetParam();
  FindModules(2);
  Start(1);
  Ticks(4);
  ClearRecords();
  const int starts = timer.starts;
  // A new StartExchange replaces the pending operation. It zeroes the retry count, starts the
  // timer once more and sends the new request at once, whose byte 140 is the search code 4.
  StartSearch();
  EXPECT_EQ(engine.RetryTicks(), 0);
  EXPECT_EQ(timer.starts, starts + 1);
  EXPECT_TRUE(timer.active);
  EXPECT_EQ(link.sent.back()[140], 4) << "the new request goes out at once";
  // The old operation's confirmation arrives during the search, where its code is no search
  // answer, so it lists nothing and writes no done text.
  Deliver(ModuleReply(c.reply_code, Key(1), "late confirmation"));
  EXPECT_EQ(engine.Mode(), OperationMode::Searching);
  EXPECT_EQ(table.DeviceCount(), 0);
  EXPECT_FALSE(view.traces.contains(QString::fromUtf8(c.done)));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EngineConfirm,
    ::testing::Values(ConfirmCase{"SetParameters", false, 0x81,
                                  "接受到的是子钟反馈的数值（修改参数反馈信息）",
                                  "先听了循环下发", "修改配置成功！"},
                      ConfirmCase{"Restore", true, 0x83, "接受到的是子钟反馈的数值（恢复出厂设置）",
                                  "先停了循环下发", "初始化成功！"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Engine, NoSelectionNeverConfirms) {
  // Slot 0 holds the request itself; a reply carrying its key is no module.
  BuildRestoreFrame(table.Outgoing(), ModuleReply(0x84, Key(5), "x"));
  engine.StartExchange(OperationMode::Restoring, QStringLiteral("正在进行初始化........"));
  Deliver(ModuleReply(0x83, Key(5), "x"));
  EXPECT_EQ(engine.Mode(), OperationMode::Restoring);
  // Slot 0 still holds the restore request, whose code byte is 3.
  EXPECT_EQ(table.Slot(0)[140], 3);
}

TEST_F(Engine, RequestIsCopiedAtTheStart) {
  FindModules(1);
  StartSetParameters(1);
  const std::vector<std::uint8_t> request = link.sent.back();
  // Overwriting slot 0 after the start must not change what later ticks send or what OutgoingData
  // returns.
  BuildSearchFrame(table.Outgoing());  // slot 0 changes, the operation does not
  Ticks(1);
  EXPECT_EQ(link.sent.back(), request);
  EXPECT_EQ(std::vector<std::uint8_t>(engine.OutgoingData().begin(), engine.OutgoingData().end()),
            request);
}

// --- Operations run one after another ---

// Each end is reported once, after the handler has done all else, with the
// addressed slot and whether it was confirmed; a replaced operation is not.
TEST_F(Engine, EachEndIsReportedOnceAndAReplacedOperationNotAtAll) {
  QStringList ends;
  // The handler reads view.status when called, so each entry shows the final status was already
  // set. Entries are mode number, slot, confirmed as 0 or 1, then status.
  engine.SetOperationEndedHandler([&](OperationMode mode, int slot, bool confirmed) {
    ends << QStringLiteral("%1 %2 %3 %4")
                .arg(static_cast<int>(mode))
                .arg(slot)
                .arg(confirmed)
                .arg(view.status);
  });
  StartSearch();
  Ticks(11);
  FindModules(3);
  StartSetParameters(2);
  Deliver(ModuleReply(0x81, Key(2), "N"));
  StartRestore(3);
  Ticks(11);
  StartSetParameters(1);
  // The set-parameters operation on slot 1 is replaced, so no entry appears for it. The search
  // after it has no replies and times out, giving the last entry.
  StartSearch();  // replaces the set-parameters operation without a word
  Ticks(11);
  EXPECT_EQ(ends, (QStringList{
                      QStringLiteral("1 0 0 超时，搜索设备失败"),
                      QStringLiteral("1 0 1 检索完成，共检测设备3个。"),
                      QStringLiteral("2 2 1 修改配置成功！"),
                      QStringLiteral("3 3 0 恢复出厂设置失败，请检查设备及网络。"),
                      QStringLiteral("1 0 0 超时，搜索设备失败"),
                  }));
}

// A module addressed by slot leaves the operator's selection and editors alone.
TEST_F(Engine, AnOperationForAGivenSlotConfirmsThatSlotAndKeepsTheSelection) {
  FindModules(3);
  table.SetSelectedDevice(1);
  BuildSetParametersFrame(table.Outgoing(), table.Slot(3), std::vector<std::uint8_t>{'N'},
                          {10, 0, 0, 9}, {255, 0, 0, 0}, {10, 0, 0, 1});
  // The third argument addresses slot 3 while slot 1 stays selected, so the reply from Key(3)
  // confirms slot 3.
  engine.StartExchange(OperationMode::Configuring, QStringLiteral("正在进行配置下发........"), 3);
  EXPECT_EQ(engine.AddressedSlot(), 3);
  ClearRecords();
  Deliver(ModuleReply(0x81, Key(3), "N"));
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(table.SelectedDevice(), 1);
  EXPECT_EQ(ModuleNameText(table.Slot(3)), QStringLiteral("N"));
  EXPECT_TRUE(view.log.contains(QStringLiteral("row 3")));
  EXPECT_FALSE(view.log.contains(QStringLiteral("fields 3")));
}

// --- Endpoint and send failures ---

TEST_F(Engine, AnEndpointThatCannotOpenLeavesThePendingOperationRunning) {
  StartSearch();
  // Three ticks in, a failed reopen must not disturb the search: mode, retry count and timer stay
  // as they were.
  Ticks(3);
  link.open_error = "port taken";
  EXPECT_THROW(engine.OpenEndpoint(), EndpointError);
  EXPECT_EQ(engine.Mode(), OperationMode::Searching);
  EXPECT_EQ(engine.RetryTicks(), 3);
  EXPECT_TRUE(timer.active);
}

TEST_F(Engine, FailedSendsAreReportedOncePerOperationAndStillTimeOut) {
  // Every send fails, so the start of the search makes the first and only error box for this
  // operation.
  link.fail_sends = true;
  StartSearch();
  ASSERT_EQ(view.errors.size(), 1);
  EXPECT_EQ(view.errors[0], QStringLiteral("无法向模块发送广播（UDP端口50000）：网络不可达"));
  Ticks(11);
  EXPECT_EQ(view.errors.size(), 1);
  // All 12 sends are still attempted, each leaving a failure trace, and the search ends by
  // time-out as usual.
  EXPECT_EQ(link.sent.size(), 12u);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(view.status, QStringLiteral("超时，搜索设备失败"));
  EXPECT_EQ(view.traces.count(QStringLiteral("广播发送失败：网络不可达")), 12);

  StartSearch();
  EXPECT_EQ(view.errors.size(), 2) << "a new operation reports afresh";
}

// --- Every adapter ---

class EngineOnAdapters : public Engine {
 protected:
  // A second engine with the adapter source. It hides the base fixture's engine, so StartSearch
  // and Ticks are redefined below, since the base versions call the base engine. Both engines
  // share one table, link, timer and view; the base one is never started here.
  FakeAdapters adapters;
  ExchangeEngine engine{table, link, timer, view, &adapters};

  void StartSearch() {
    table.ClearDevices();
    BuildSearchFrame(table.Outgoing());
    engine.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) engine.Timer1Timer();
  }
};

TEST_F(EngineOnAdapters, EachSendGoesOutOnceThroughEveryUsableAdapter) {
  StartSearch();
  // Each send goes out once per usable adapter, eth0 then eth1, with a trace line for each.
  EXPECT_EQ(link.via, (std::vector<int>{2, 3}));
  EXPECT_EQ(link.from, (std::vector<QString>{"10.1.0.1", "10.2.0.1"}))
      << "each send leaves from its adapter's own address";
  EXPECT_TRUE(view.traces.contains(QStringLiteral("经网卡广播：eth0（10.1.0.1）")));
  EXPECT_TRUE(view.traces.contains(QStringLiteral("经网卡广播：eth1（10.2.0.1）")));
  Ticks(11);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle) << "the rhythm and the time-out stay";
  // 12 sends times 2 adapters = 24, and 12 of them went through adapter 3.
  EXPECT_EQ(link.sent.size(), 24u);
  EXPECT_EQ(std::count(link.via.begin(), link.via.end(), 3), 12);
  EXPECT_EQ(engine.LastReport().sends, 24);
  EXPECT_EQ(engine.LastReport().adapters.size(), 2u);
}

TEST_F(EngineOnAdapters, WithNoUsableAdapterSendsGoThroughTheRoute) {
  adapters.usable.clear();
  StartSearch();
  // With no usable adapter, each send goes through the route, which the link records as adapter 0.
  EXPECT_EQ(link.via, std::vector<int>{0});
  EXPECT_TRUE(view.traces.contains(QStringLiteral("无可用网卡，经默认路由广播")));
}

struct SendFailureCase {
  const char* label;
  bool no_adapter;
  std::set<int> failing;
  const char16_t* error;  // nullptr: no box
};
void PrintTo(const SendFailureCase& c, std::ostream* os) { *os << c.label; }

class EngineSendFailure : public EngineOnAdapters,
                          public ::testing::WithParamInterface<SendFailureCase> {};

// An error box appears only when a send reached no adapter. The report counts each failed send;
// for example, the two failing adapters over 12 rounds give 24.
TEST_P(EngineSendFailure, OnlyWhenNothingWentOutTheOperatorIsTold) {
  const SendFailureCase& c = GetParam();
  if (c.no_adapter) adapters.usable.clear();
  link.failing_adapters = c.failing;
  StartSearch();
  Ticks(11);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  if (c.error == nullptr) {
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('|').toStdString();
  } else {
    EXPECT_EQ(view.errors, QStringList{QString::fromUtf16(c.error)});
  }
  EXPECT_EQ(engine.LastReport().failed_sends, 12 * static_cast<int>(c.failing.size()));
  if (!c.failing.empty()) {
    EXPECT_GE(view.traces.filter(QStringLiteral("广播发送失败")).size(), 12);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSendFailure,
    ::testing::Values(
        SendFailureCase{"OneOfTwoFails", false, {2}, nullptr},
        SendFailureCase{"BothFail", false, {2, 3},
                        u"无法向模块发送广播（UDP端口50000）：所有网卡均发送失败（eth0（10.1.0.1）：网络不可达；"
                        u"eth1（10.2.0.1）：网络不可达）"},
        SendFailureCase{"NoAdapterAndNoRoute", true, {0},
                        u"无法向模块发送广播（UDP端口50000）：没有可用的网络连接：请检查网线是否接好、"
                        u"网卡是否启用并设置了IP地址"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(EngineOnAdapters, EachModuleRemembersTheAdapterOfItsLatestReply) {
  StartSearch();
  // Keys 1 and 2 arrive through adapters 2 and 3. Key 1's repeat through 3 keeps eth0, and key 3
  // through adapter 0 has no adapter text. All four datagrams count as replies, the repeat
  // included.
  engine.UdpServer1Read(Bytes(ModuleReply(0x84, Key(1), "a")), 2);
  engine.UdpServer1Read(Bytes(ModuleReply(0x84, Key(2), "b")), 3);
  engine.UdpServer1Read(Bytes(ModuleReply(0x84, Key(1), "a")), 3);  // a duplicate changes nothing
  engine.UdpServer1Read(Bytes(ModuleReply(0x84, Key(3), "c")), 0);
  Ticks(11);
  EXPECT_EQ(table.AdapterOf(1), QStringLiteral("eth0（10.1.0.1）"));
  EXPECT_EQ(table.AdapterOf(2), QStringLiteral("eth1（10.2.0.1）"));
  EXPECT_EQ(table.AdapterOf(3), QString());
  EXPECT_EQ(engine.LastReport().replies, 4);

  table.SetSelectedDevice(2);
  BuildRestoreFrame(table.Outgoing(), table.Slot(2));
  engine.StartExchange(OperationMode::Restoring, QStringLiteral("正在进行初始化........"));
  // During the restore, only the addressed module's 0x83 reply counts as a reply. Key 1's counts
  // among other datagrams, and the confirming reply's adapter replaces slot 2's.
  engine.UdpServer1Read(Bytes(ModuleReply(0x83, Key(1), "a")), 2);  // not the addressed one
  engine.UdpServer1Read(Bytes(ModuleReply(0x83, Key(2), "b")), 2);
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(table.AdapterOf(2), QStringLiteral("eth0（10.1.0.1）")) << "the confirming reply's adapter";
  EXPECT_EQ(engine.LastReport().replies, 1);
  EXPECT_EQ(engine.LastReport().other_datagrams, 1);

  StartSearch();
  EXPECT_EQ(table.AdapterOf(1), QString()) << "cleared with the slots";
}

// --- The adapter's name as the operator reads it ---

struct AdapterNameCase {
  const char* label;
  const char16_t* system_name;
  const char16_t* friendly_name;
  Platform platform;
  const char16_t* shown;
};

class AdapterNames : public ::testing::TestWithParam<AdapterNameCase> {};

// Linux shows the system name. Windows shows the friendly name, falling back to the system name
// when it is empty. Control characters become \xNN in upper-case hex, and a name longer than 64
// characters is cut to 64 and ends in an ellipsis.
TEST_P(AdapterNames, ThePlatformsOwnNameEscapedAndBounded) {
  const AdapterNameCase& c = GetParam();
  EXPECT_EQ(AdapterName(QString::fromUtf16(c.system_name), QString::fromUtf16(c.friendly_name), c.platform),
            QString::fromUtf16(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterNames,
    ::testing::Values(
        AdapterNameCase{"LinuxKeepsEth0", u"eth0", u"eth0", Platform::kLinux, u"eth0"},
        AdapterNameCase{"LinuxIgnoresAFriendlyName", u"enp3s0", u"以太网", Platform::kLinux,
                        u"enp3s0"},
        AdapterNameCase{"WindowsShowsTheControlPanelName", u"ethernet_32769", u"以太网",
                        Platform::kWindows, u"以太网"},
        AdapterNameCase{"WindowsWireless", u"wireless_32768", u"WLAN", Platform::kWindows,
                        u"WLAN"},
        AdapterNameCase{"WindowsWithoutFriendlyNameFallsBack", u"ethernet_32770", u"",
                        Platform::kWindows, u"ethernet_32770"},
        AdapterNameCase{"ControlCharactersEscaped", u"x", u"以太网\n2\x1b[2J", Platform::kWindows,
                        u"以太网\\x0A2\\x1B[2J"},
        AdapterNameCase{"LongNameCut",  u"x",
                        u"0123456789012345678901234567890123456789012345678901234567890123XYZ",
                        Platform::kWindows,
                        u"0123456789012345678901234567890123456789012345678901234567890123…"}),
    [](const auto& info) { return std::string(info.param.label); });

// Which adapters a search broadcasts through: an Ethernet or Wi-Fi segment
// that is up, not the loopback, no VPN tunnel or PPP link.
TEST(SearchAdapters, OnlyUpBroadcastSegments) {
  using F = QNetworkInterface::InterfaceFlag;
  using T = QNetworkInterface::InterfaceType;
  // The flags of an ordinary LAN segment that is up; each case below adds to it or takes from it.
  const QNetworkInterface::InterfaceFlags lan = F::IsUp | F::IsRunning | F::CanBroadcast | F::CanMulticast;
  struct Case {
    const char* name;
    QNetworkInterface::InterfaceFlags flags;
    QNetworkInterface::InterfaceType type;
    bool searched;
  };
  const Case cases[] = {
      {"Ethernet", lan, T::Ethernet, true},
      {"Wi-Fi", lan, T::Wifi, true},
      {"an adapter Qt cannot name", lan, T::Unknown, true},
      {"down", lan & ~QNetworkInterface::InterfaceFlags(F::IsUp), T::Ethernet, false},
      {"no broadcast", F::IsUp | F::IsRunning, T::Ethernet, false},
      {"loopback", lan | F::IsLoopBack, T::Loopback, false},
      {"a VPN tunnel", lan | F::IsPointToPoint, T::Virtual, false},
      {"PPP", lan, T::Ppp, false},
  };
  // The PPP case has full LAN flags and is still refused, so its type alone can rule an adapter
  // out.
  for (const Case& c : cases) EXPECT_EQ(SearchesThrough(c.flags, c.type), c.searched) << c.name;
}

#ifdef _WIN32
TEST(ThisPlatform, IsWindowsThere) { EXPECT_EQ(kThisPlatform, Platform::kWindows); }
#else
// kThisPlatform is fixed when compiling, so each build checks its own branch.
TEST(ThisPlatform, IsLinuxElsewhere) { EXPECT_EQ(kThisPlatform, Platform::kLinux); }
#endif

// --- The request as it leaves ---

TEST(RequestDatagram, ThroughAnAdapterFromItsOwnAddress) {
  const std::vector<std::uint8_t> frame{0x43, 0x48, 0x00, 0xFF};
  // Through an adapter, the datagram names its index and its own address as sender, and goes to
  // the broadcast address at the given port.
  const QNetworkDatagram via = RequestDatagram(frame, {7, "eth1", "10.2.0.1"}, 50000);
  EXPECT_EQ(via.interfaceIndex(), 7u);
  EXPECT_EQ(via.senderAddress(), QHostAddress(QStringLiteral("10.2.0.1"))) << "never 0.0.0.0";
  EXPECT_EQ(via.destinationAddress(), QHostAddress(QHostAddress::Broadcast));
  EXPECT_EQ(via.destinationPort(), 50000);
  EXPECT_EQ(via.data(), QByteArray("\x43\x48\x00\xFF", 4));

  // A default Adapter gives index 0 and a null sender, leaving both to the route.
  const QNetworkDatagram route = RequestDatagram(frame, Adapter{}, 50000);
  EXPECT_EQ(route.interfaceIndex(), 0u);
  EXPECT_TRUE(route.senderAddress().isNull()) << "the route chooses";

  // An adapter with no address keeps its index but leaves the sender null.
  const QNetworkDatagram no_address = RequestDatagram(frame, {7, "eth1", ""}, 50000);
  EXPECT_EQ(no_address.interfaceIndex(), 7u);
  EXPECT_TRUE(no_address.senderAddress().isNull());
}

// --- Port 60000 refused ---

struct PortErrorCase {
  const char* label;
  QAbstractSocket::SocketError error;
  Platform platform;
  quint16 port;
  QString text;
  std::vector<PortHolder> holders = {};
};

class PortErrors : public ::testing::TestWithParam<PortErrorCase> {};

TEST_P(PortErrors, EachCauseGetsItsOwnWords) {
  const PortErrorCase& c = GetParam();
  // The fixed system message shows where each text quotes the system's own words.
  EXPECT_EQ(PortOpenErrorText(c.port, c.error, QStringLiteral("系统的原话"), c.platform, c.holders), c.text);
}

// Moving the dynamic range to start at 49152 with 10000 ports makes it end at 59151, just below
// 60000.
constexpr char16_t kDynamicRangeFix[] =
    u"若经常发生，管理员可在以管理员身份打开的命令提示符中运行下面的命令，"
    u"把Windows的动态端口范围移到60000以下（重启电脑后生效）：\n"
    u"    netsh int ipv4 set dynamicport udp start=49152 num=10000";
const QString kExcludedRange =
    QStringLiteral("无法打开本机UDP端口60000：访问被拒绝，该端口可能位于Windows为Hyper-V、WSL等保留的端口范围内。"
                   "在命令提示符中运行 netsh int ipv4 show excludedportrange protocol=udp 可查看保留的范围（系统的原话）。") +
    QString::fromUtf16(kDynamicRangeFix);
const QString kTakenOnWindows =
    QStringLiteral("。该端口位于Windows的动态端口范围内，可能只是被某个程序临时使用，稍后重试也可能成功。") +
    QString::fromUtf16(kDynamicRangeFix);
// The second holder has no program name, so its text is just its process id.
const std::vector<PortHolder> kHolders = {{QStringLiteral("svchost.exe"), 1234}, {QString(), 4}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PortErrors,
    ::testing::Values(
        PortErrorCase{"HeldByAnotherProgramOnLinux", QAbstractSocket::AddressInUseError, Platform::kLinux,
                      60000, QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序占用，请关闭占用它的程序后重试（系统的原话）")},
        PortErrorCase{"HeldByAnotherProgramOnWindows", QAbstractSocket::AddressInUseError,
                      Platform::kWindows, 60000,
                      QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序占用，请关闭占用它的程序后重试（系统的原话）") +
                          kTakenOnWindows},
        PortErrorCase{"TheHoldersNamed", QAbstractSocket::AddressInUseError, Platform::kLinux, 60000,
                      QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序（svchost.exe（进程号1234）、进程号4）占用，"
                                     "请关闭占用它的程序后重试（系统的原话）"),
                      kHolders},
        PortErrorCase{"AHostileHoldersNameEscaped", QAbstractSocket::AddressInUseError, Platform::kLinux, 60000,
                      QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序（x\\x1B[2J（进程号7））占用，"
                                     "请关闭占用它的程序后重试（系统的原话）"),
                      {{QStringLiteral("x\x1b[2J"), 7}}},
        PortErrorCase{"AccessDeniedOnWindowsIsAReservedRange", QAbstractSocket::SocketAccessError,
                      Platform::kWindows, 60000, kExcludedRange},
        PortErrorCase{"AccessDeniedOnLinuxIsNoReservedRange", QAbstractSocket::SocketAccessError,
                      Platform::kLinux, 60000, QStringLiteral("无法打开本机UDP端口60000：系统的原话")},
        PortErrorCase{"AnyOtherErrorKeepsTheSystemsWords", QAbstractSocket::SocketResourceError,
                      Platform::kWindows, 60000, QStringLiteral("无法打开本机UDP端口60000：系统的原话")}),
    [](const auto& info) { return std::string(info.param.label); });

// The system names who holds a port: here this very test, through a socket
// of its own.
TEST(PortHolders, TheSystemNamesTheProgramHoldingThePort) {
  QUdpSocket holder;
  // Port 0 lets the system choose a free port, so nothing else can hold it.
  ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
  const quint16 port = holder.localPort();
  const std::vector<PortHolder> holders = UdpPortHolders(port);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, static_cast<quint32>(QCoreApplication::applicationPid()));
  // The name is compared as a prefix either way, since the system may report a shortened program
  // name.
  EXPECT_TRUE(QStringLiteral("clockcfg_engine_test").startsWith(holders[0].program) ||
              holders[0].program.startsWith(QStringLiteral("clockcfg_engine_test")))
      << holders[0].program.toStdString();
  holder.close();
  // Once the socket is closed, no holder is left.
  EXPECT_TRUE(UdpPortHolders(port).empty());
}

}  // namespace
}  // namespace clockcfg
