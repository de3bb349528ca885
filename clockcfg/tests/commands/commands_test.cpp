// The operator commands on a real engine and table, with a fake link and
// timer and scripted dialogs: the order of the checks, what each failure
// leaves untouched, and the request that reaches the network.
#include <gtest/gtest.h>

#include <QMap>

#include <stdexcept>
#include <vector>

#include "configframe.h"
#include "devicetable.h"
#include "exchangeengine.h"
#include "modulereplies.h"
#include "operatorcommands.h"
#include "operatordialogs.h"
#include "scripteddialogs.h"

namespace clockcfg {
namespace {

// Records each broadcast instead of sending it, so tests can compare the exact request with a
// frame they build.
class FakeLink : public ModuleLink {
 public:
  std::vector<ConfigFrame> sent;
  // When set, Open throws, so the command fails before anything is sent.
  bool refuse_open = false;
  void Open() override {
    if (refuse_open) throw EndpointError("The bound address is already in use");
  }
  // Always reports success and never fills the error text, so the engine's send-failure path is
  // not taken here.
  bool Broadcast(std::span<const std::uint8_t> frame, QString*) override {
    ConfigFrame f{};
    // The frame is value-initialised first, so a shorter frame keeps zeros at the end and a longer
    // one is cut to kFrameSize.
    std::copy_n(frame.begin(), std::min(frame.size(), kFrameSize), f.begin());
    sent.push_back(f);
    return true;
  }
};

// Only remembers whether it was started; ticks come from the tests calling Timer1Timer directly.
class FakeTimer : public RetryTimer {
 public:
  bool active = false;
  void Start() override { active = true; }
  void Stop() override { active = false; }
  bool IsActive() const override { return active; }
};

// Keeps only the last status text; the other outputs are dropped.
class FakeView : public EngineView {
 public:
  QString status;
  void RefreshDeviceGrid() override {}
  void ShowDeviceRow(int) override {}
  void ShowDeviceFields(int) override {}
  void SetStatusText(const QString& text) override { status = text; }
  void Trace(const QString&) override {}
  void ReportError(const QString&) override {}
};

// The defaults are entries that pass every check, so each test changes only the entries it is
// about.
class FakeFields : public EntryFields {
 public:
  QMap<Entry, QString> text{{Entry::kModuleName, "SNTP_MODULE11"},
                            {Entry::kIpAddress, "192.168.0.200"},
                            {Entry::kSubnetMask, "255.255.255.0"},
                            {Entry::kGateway, "192.168.0.1"}};
  // Mutable because EntryText is const; the count shows which commands read the entries and how
  // often.
  mutable int reads = 0;
  QString EntryText(Entry entry) const override {
    ++reads;
    return text.value(entry);
  }
};

// ConfigFrame converts to a span of bytes, so a built reply can be passed where the table and
// engine take received bytes.
std::span<const std::uint8_t> Bytes(const ConfigFrame& f) { return f; }

// The exact warning texts; when setting parameters, notes about suspicious entries can be appended
// after the warning.
const QString kSetWarning = QStringLiteral("警告:配置参数设置请谨慎!是否继续？");
const QString kRestoreWarning = QStringLiteral("警告:恢复出厂设置请谨慎!是否继续？");

class CommandsTest : public testing::Test {
 protected:
  // A fatal ASSERT here only returns from this helper; the test itself goes on.
  void AddModule(std::uint8_t key_last_byte) {
    ASSERT_TRUE(table.AddDevice(Bytes(ModuleReply(key_last_byte))));
  }
  // Runs the engine's timer handler n times, whether or not FakeTimer is active.
  void Tick(int n) {
    for (int k = 0; k < n; ++k) engine.Timer1Timer();
  }

  // The engine and the commands are built from the members above them, and members are initialised
  // in declaration order, so these two must stay last.
  DeviceTable table;
  FakeLink link;
  FakeTimer timer;
  FakeView view;
  ScriptedDialogs dialogs;
  FakeFields fields;
  ExchangeEngine engine{table, link, timer, view};
  OperatorCommands commands{table, engine, dialogs, fields};
};

// The search clears the table but not the selection, asks no question, starts the timer and sends
// exactly one search frame.
TEST_F(CommandsTest, SearchClearsTheTableKeepsTheSelectionAndBroadcasts) {
  AddModule(1);
  AddModule(2);
  table.SetSelectedDevice(2);

  commands.Button1Click();

  // Slot 1 is zeroed along with the count, so a stale selection later reads an all-zero record.
  EXPECT_EQ(table.DeviceCount(), 0);
  EXPECT_EQ(table.Slot(1), ConfigFrame{});
  EXPECT_EQ(table.SelectedDevice(), 2);
  EXPECT_TRUE(dialogs.confirmations.isEmpty());
  EXPECT_EQ(engine.Mode(), OperationMode::Searching);
  EXPECT_EQ(view.status, QStringLiteral("正在检索......"));
  EXPECT_TRUE(timer.active);
  ConfigFrame search{};
  BuildSearchFrame(search);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0], search);
}

struct DeclineCase {
  const char* name;
  bool restore;  // Button3 instead of Button2
  Answer answer;
};
void PrintTo(const DeclineCase& c, std::ostream* os) { *os << c.name; }

// Runs the same checks for both commands and both ways of declining.
class DeclinedCommandTest : public CommandsTest,
                            public testing::WithParamInterface<DeclineCase> {};

// Closing the warning by the frame's close button is a No as well: nothing is
// sent, and the entries are read only for the warnings that set parameters
// adds to its question (IP address, mask, gateway, once each).
TEST_P(DeclinedCommandTest, ChangesNothing) {
  const DeclineCase& c = GetParam();
  AddModule(1);
  table.SetSelectedDevice(1);
  // In the search tests slot 0 holds the same frame as the engine's outgoing request, so an
  // unchanged slot 0 shows that no request was built.
  const ConfigFrame slot0_before = table.Slot(0);
  dialogs.answers = {c.answer};

  // The conditional only picks which click to run; both return nothing.
  c.restore ? commands.Button3Click() : commands.Button2Click();

  EXPECT_EQ(dialogs.confirmations, QStringList{c.restore ? kRestoreWarning : kSetWarning});
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(fields.reads, c.restore ? 0 : 3);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_EQ(table.Slot(0), slot0_before);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeclinedCommandTest,
    testing::Values(DeclineCase{"SetAnsweredNo", false, Answer::kNo},
                    DeclineCase{"SetClosed", false, Answer::kClosed},
                    DeclineCase{"RestoreAnsweredNo", true, Answer::kNo},
                    DeclineCase{"RestoreClosed", true, Answer::kClosed}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries that look wrong are named in the question; Yes still sends them.
TEST_F(CommandsTest, SetParametersWarnsAboutAConflictingAddressAndGoesAheadOnYes) {
  AddModule(1);
  AddModule(2);
  table.SetSelectedDevice(1);
  fields.text[Entry::kIpAddress] = "10.0.0.2";  // module 2's
  fields.text[Entry::kGateway] = "10.0.0.254";
  dialogs.answers = {Answer::kYes};

  commands.Button2Click();

  // The conflicting module is named by its 1-based row in the table: module 2 was added second, so
  // it is row 2.
  EXPECT_EQ(dialogs.confirmations,
            QStringList{kSetWarning + QStringLiteral("\n\n请注意：\n· IP地址10.0.0.2与列表第2行的模块相同，地址冲突。")});
  EXPECT_EQ(engine.Mode(), OperationMode::Configuring);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(AddressAt(link.sent[0], offset::kModuleIp), (Ipv4Address{10, 0, 0, 2}));
}

// The selection is checked only after the operator answers Yes, so the question is still asked
// once before the no-selection message.
TEST_F(CommandsTest, WithoutSelectionTheQuestionComesFirstThenTheMessage) {
  AddModule(1);
  for (bool restore : {false, true}) {
    // Resets the script and the recorded dialogs between the two commands; otherwise the second
    // pass would see the first pass's entries as well.
    dialogs = {};
    dialogs.answers = {Answer::kYes};
    restore ? commands.Button3Click() : commands.Button2Click();
    EXPECT_EQ(dialogs.confirmations.size(), 1);
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("未选中设备！")});
  }
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
}

// The default name passes; only the last case overrides it, with 40 Han characters (80 bytes in
// GBK, over the limit), to show that the addresses are checked before the name.
struct FieldCase {
  const char* name;
  const char* ip;
  const char* mask;
  const char* gateway;
  const char16_t* message;
  QString module_name = QStringLiteral("SNTP_MODULE11");
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldCheckTest : public CommandsTest,
                       public testing::WithParamInterface<FieldCase> {};

// One message per click, for the first failing field; a pending search goes
// on with its own request.
TEST_P(FieldCheckTest, ReportsOnlyTheFirstFailingField) {
  const FieldCase& c = GetParam();
  AddModule(1);
  table.SetSelectedDevice(1);
  // A search is started first and its broadcast discarded, so link.sent can only hold what the set
  // command sends, and the search must still be running afterwards.
  commands.Button1Click();
  link.sent.clear();
  fields.text[Entry::kIpAddress] = c.ip;
  fields.text[Entry::kSubnetMask] = c.mask;
  fields.text[Entry::kGateway] = c.gateway;
  fields.text[Entry::kModuleName] = c.module_name;
  dialogs.answers = {Answer::kYes};

  commands.Button2Click();

  EXPECT_EQ(dialogs.messages, QStringList{QString::fromUtf16(c.message)});
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(engine.Mode(), OperationMode::Searching);
  ConfigFrame search{};
  BuildSearchFrame(search);
  // The refused command builds no request of its own: the outgoing frame and slot 0 still hold the
  // search frame.
  EXPECT_EQ(engine.OutgoingData(), search);
  EXPECT_EQ(table.Slot(0), search);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCheckTest,
    testing::Values(
        FieldCase{"IpOnly", "192.168.0", "255.255.255.0", "192.168.0.1", u"IP地址输入错误！"},
        FieldCase{"AllThree", "x", "y", "z", u"IP地址输入错误！"},
        FieldCase{"MaskAndGateway", "10.0.0.1", "255.255.256.0", "1..2.3",
                  u"子网掩码输入错误！"},
        FieldCase{"GatewayOnly", "10.0.0.1", "255.0.0.0", "10.0.0.1.", u"默认网关输入错误！"},
        FieldCase{"NameIsCheckedAfterTheAddresses", "10.0.0.1", "255.0.0.0", "",
                  u"默认网关输入错误！", QString(40, QChar(u'钟'))}),
    [](const auto& info) { return std::string(info.param.name); });

// An accepted name is compared after padding it with zero bytes to kModuleNameSize.
struct NameCase {
  const char* name;
  QString text;
  const char16_t* message;  // nullptr: accepted
  QByteArray sent;          // the name bytes in the request when accepted
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ModuleNameTest : public CommandsTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ModuleNameTest, IsSentAsGbkOrRefused) {
  const NameCase& c = GetParam();
  AddModule(1);
  table.SetSelectedDevice(1);
  fields.text[Entry::kModuleName] = c.text;
  dialogs.answers = {Answer::kYes};

  commands.Button2Click();

  // A refused name ends the command with one message, nothing sent and the engine still idle.
  if (c.message != nullptr) {
    EXPECT_EQ(dialogs.messages, QStringList{QString::fromUtf16(c.message)});
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(engine.Mode(), OperationMode::Idle);
    return;
  }
  EXPECT_TRUE(dialogs.messages.isEmpty());
  ASSERT_EQ(link.sent.size(), 1u);
  const ConfigFrame& request = link.sent[0];
  // Cuts the name field out of the request, kModuleNameSize bytes starting at offset::kModuleName.
  QByteArray name_field(reinterpret_cast<const char*>(request.data()) + offset::kModuleName,
                        kModuleNameSize);
  // leftJustified pads with NUL up to the field size without cutting, so the expected bytes of any
  // accepted name must fit the field.
  EXPECT_EQ(name_field, c.sent.leftJustified(kModuleNameSize, '\0'));
}

// Each of these characters takes 2 bytes in GBK, so 32 of them are 64 bytes; adding "A" makes 65
// and is refused, while three trailing blanks are dropped and the name stays at 64.
const QString k32Han = QString(32, QChar(u'测'));

INSTANTIATE_TEST_SUITE_P(
    Names, ModuleNameTest,
    testing::Values(
        NameCase{"ChineseAsGbk", QStringLiteral("测试"), nullptr, "\xB2\xE2\xCA\xD4"},
        NameCase{"TrailingBlanksAndControlsDroppedLeadingKept", QStringLiteral("  AB \t\r\n "),
                 nullptr, "  AB"},
        NameCase{"Exactly64Bytes", k32Han + "   ", nullptr,
                 QByteArray("\xB2\xE2").repeated(32)},
        NameCase{"Empty", QString(), nullptr, QByteArray()},
        NameCase{"65Bytes", k32Han + "A", u"模块名过长：有65字节，最多64字节（约32个汉字）！", {}},
        NameCase{"CharacterGbkCannotHold", QStringLiteral("钟\U0001F600"),
                 u"模块名含有GBK编码无法表示的字符“😀”（U+1F600）！", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The request is the selected module's own record with the command code and the three address
// entries written into it.
TEST_F(CommandsTest, SetParametersSendsTheModulesRecordWithTheNewEntries) {
  AddModule(1);
  AddModule(2);
  table.SetSelectedDevice(2);
  fields.text[Entry::kIpAddress] = "10.0.0.1";
  fields.text[Entry::kSubnetMask] = "255.254.253.0";
  fields.text[Entry::kGateway] = "10.0.0.254";
  dialogs.answers = {Answer::kYes};

  commands.Button2Click();

  ASSERT_EQ(link.sent.size(), 1u);
  const ConfigFrame& request = link.sent[0];
  EXPECT_EQ(request, engine.OutgoingData());
  EXPECT_EQ(request[offset::kCommand], RequestCode(Command::kSetParameters));
  // The target comes from slot 2, the selected row, not from the first module found.
  EXPECT_EQ(TargetMac(request), TargetMac(table.Slot(2)));
  EXPECT_EQ(AddressAt(request, offset::kModuleIp), (Ipv4Address{10, 0, 0, 1}));
  EXPECT_EQ(AddressAt(request, offset::kSubnetMask), (Ipv4Address{255, 254, 253, 0}));
  EXPECT_EQ(AddressAt(request, offset::kGateway), (Ipv4Address{10, 0, 0, 254}));
  EXPECT_EQ(request[200], 7);  // the module's own bytes travel back
  EXPECT_EQ(engine.Mode(), OperationMode::Configuring);
  EXPECT_EQ(view.status, QStringLiteral("正在进行配置下发........"));
}

// Restore asks nothing of the entry fields and addresses the module in the selected row.
TEST_F(CommandsTest, RestoreAddressesTheSelectedModuleAndReadsNoEntry) {
  AddModule(1);
  AddModule(2);
  table.SetSelectedDevice(1);
  dialogs.answers = {Answer::kYes};

  commands.Button3Click();

  // No entry is read at all, not even for the warning.
  EXPECT_EQ(fields.reads, 0);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0][offset::kCommand], RequestCode(Command::kRestore));
  EXPECT_EQ(TargetMac(link.sent[0]), TargetMac(table.Slot(1)));
  EXPECT_EQ(engine.Mode(), OperationMode::Restoring);
  EXPECT_EQ(view.status, QStringLiteral("正在进行初始化........"));
}

// A restore given during a search ends the search silently: the modules
// found so far stay, and only the restore's own outcome is reported.
TEST_F(CommandsTest, ACommandReplacesAPendingSearch) {
  // Three ticks go by during the search before the reply arrives, to show that the restore does
  // not inherit them.
  commands.Button1Click();
  Tick(3);
  // The reply adds the module while the search is still pending.
  engine.UdpServer1Read(Bytes(ModuleReply(1)));
  ASSERT_EQ(table.DeviceCount(), 1);
  table.SetSelectedDevice(1);
  dialogs.answers = {Answer::kYes};

  commands.Button3Click();
  EXPECT_EQ(engine.Mode(), OperationMode::Restoring);
  // Starting the restore resets the retry count, so the eleven ticks below are the restore's own.
  EXPECT_EQ(engine.RetryTicks(), 0);
  // Eleven ticks are also what the empty search needs to time out, so the restore reports its own
  // failure rather than a search result.
  Tick(11);

  EXPECT_EQ(table.DeviceCount(), 1);
  EXPECT_EQ(view.status, QStringLiteral("恢复出厂设置失败，请检查设备及网络。"));
  EXPECT_EQ(link.sent.back()[offset::kCommand], RequestCode(Command::kRestore));
}

// After a search that found nothing, the earlier selection still stands and
// points at a cleared record: the requests are built from zeros.
TEST_F(CommandsTest, StaleSelectionAfterAnEmptySearchAddressesAZeroRecord) {
  // The module found earlier is selected before the search clears the table.
  AddModule(1);
  table.SetSelectedDevice(1);
  commands.Button1Click();
  // No reply comes in, so the search times out.
  Tick(11);
  ASSERT_EQ(view.status, QStringLiteral("超时，搜索设备失败"));
  ASSERT_EQ(table.SelectedDevice(), 1);

  // One Yes for each of the two commands; the default entries pass every check, so no message is
  // expected.
  dialogs.answers = {Answer::kYes, Answer::kYes};
  commands.Button2Click();
  ASSERT_EQ(engine.Mode(), OperationMode::Configuring);
  const ConfigFrame set = engine.OutgoingData();
  // The restore is given while the set request is still pending, and its target is also built from
  // the zeroed record.
  commands.Button3Click();
  const ConfigFrame restore = engine.OutgoingData();

  EXPECT_TRUE(dialogs.messages.isEmpty());
  for (std::size_t at = 0; at < 19; ++at) EXPECT_EQ(set[at], 0) << "identity byte " << at;
  EXPECT_EQ(TargetMac(set), MacAddress{});
  for (std::size_t at = offset::kHostMac; at < offset::kHostMac + 6; ++at)
    EXPECT_EQ(set[at], 0) << "byte " << at;
  EXPECT_EQ(TargetMac(restore), MacAddress{});
  EXPECT_EQ(restore[offset::kCommand], RequestCode(Command::kRestore));
}

// A port held by another program: the error reaches the error box, nothing
// is sent, and the search has already cleared the table.
TEST_F(CommandsTest, EndpointFailureEndsTheCommandInTheErrorBox) {
  AddModule(1);
  link.refuse_open = true;

  // RunEvent runs the click the way an event handler runs and turns the thrown EndpointError into
  // an error-box entry, which holds the exception text unchanged.
  RunEvent(dialogs, [&] { commands.Button1Click(); });

  EXPECT_EQ(dialogs.errors, QStringList{"The bound address is already in use"});
  EXPECT_EQ(table.DeviceCount(), 0);
  EXPECT_TRUE(link.sent.empty());
  // The failed command leaves the engine idle and the timer stopped.
  EXPECT_EQ(engine.Mode(), OperationMode::Idle);
  EXPECT_FALSE(timer.active);
}

// The error box shows the message with a full stop appended, as it is: one
// that already ends in a stop gets a second one.
TEST(ErrorBoxText, AppendsAFullStopToTheMessageAsItIs) {
  // The stop is appended without looking at how the text ends, including a full-width stop.
  EXPECT_EQ(ErrorBoxText("Port taken"), "Port taken.");
  EXPECT_EQ(ErrorBoxText("Port taken."), "Port taken..");
  EXPECT_EQ(ErrorBoxText(QStringLiteral("端口被占用。")), QStringLiteral("端口被占用。."));
  EXPECT_EQ(ErrorBoxText(QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序占用（Address in use）")),
            QStringLiteral("无法打开本机UDP端口60000：该端口已被其他程序占用（Address in use）."));
}

}  // namespace
}  // namespace clockcfg
