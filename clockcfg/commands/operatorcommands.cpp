/*
 * Carries out the operator's three commands against the shared device table and exchange engine:
 * each opens the endpoint, builds its frame in the table's outgoing slot and starts an exchange
 * with its status text. The two commands that change a module first pass ConfirmAndCheckSelection.
 * Setting parameters reads the entries twice, once for the question's warnings and again to build
 * the frame.
 */
#include "operatorcommands.h"

#include <array>
#include <optional>

#include "addressfield.h"
#include "modulename.h"
#include "settingwarnings.h"

namespace clockcfg {

OperatorCommands::OperatorCommands(DeviceTable& table, ExchangeEngine& engine,
                                   OperatorDialogs& dialogs,
                                   const EntryFields& fields,
                                   const AdapterSource* adapters)
    : table_(table), engine_(engine), dialogs_(dialogs), fields_(fields), adapters_(adapters) {}

void OperatorCommands::Button1Click() {
  table_.ClearDevices();
  engine_.OpenEndpoint();
  BuildSearchFrame(table_.Outgoing());
  engine_.StartExchange(OperationMode::Searching, QStringLiteral("正在检索......"));
}

bool OperatorCommands::ConfirmAndCheckSelection(const QString& warning) {
  if (dialogs_.Confirm(warning) != Answer::kYes) return false;
  // Device slots start at 1, so 0 from SelectedDevice means no module is selected.
  if (table_.SelectedDevice() == 0) {
    dialogs_.ShowMessage(QStringLiteral("未选中设备！"));
    return false;
  }
  return true;
}

QString OperatorCommands::SetParametersQuestion() const {
  const QString question = QStringLiteral("警告:配置参数设置请谨慎!是否继续？");
  const auto ip = ParseAddressField(fields_.EntryText(Entry::kIpAddress));
  const auto mask = ParseAddressField(fields_.EntryText(Entry::kSubnetMask));
  const auto gateway = ParseAddressField(fields_.EntryText(Entry::kGateway));
  // An entry that does not parse gets its own message after the question.
  if (!ip || !mask || !gateway) return question;
  std::vector<ListedModule> others;
  // Each listed module except the selected one goes into the comparison list with the IP its slot
  // holds.
  for (int slot = 1; slot <= table_.DeviceCount(); ++slot) {
    if (slot != table_.SelectedDevice())
      others.push_back({slot, AddressAt(table_.Slot(slot), offset::kModuleIp)});
  }
  const QStringList local = adapters_ != nullptr ? adapters_->LocalAddresses() : QStringList();
  return QuestionWithWarnings(question, SettingWarnings({*ip, *mask, *gateway}, others, local));
}

void OperatorCommands::Button2Click() {
  if (!ConfirmAndCheckSelection(SetParametersQuestion())) return;

  struct AddressEntry {
    Entry entry;
    const char16_t* failure;
  };
  static constexpr std::array<AddressEntry, 3> kAddressEntries{{
      {Entry::kIpAddress, u"IP地址输入错误！"},
      {Entry::kSubnetMask, u"子网掩码输入错误！"},
      {Entry::kGateway, u"默认网关输入错误！"},
  }};
  std::array<Ipv4Address, 3> addresses{};
  // The entries are checked in array order, so when both the IP and the mask are wrong only the IP
  // message appears.
  for (std::size_t k = 0; k < kAddressEntries.size(); ++k) {
    const std::optional<Ipv4Address> parsed =
        ParseAddressField(fields_.EntryText(kAddressEntries[k].entry));
    if (!parsed) {
      dialogs_.ShowMessage(QString::fromUtf16(kAddressEntries[k].failure));
      return;
    }
    addresses[k] = *parsed;
  }

  const EncodedModuleName name = EncodeModuleName(fields_.EntryText(Entry::kModuleName));
  if (name.problem != EncodedModuleName::Problem::kNone) {
    dialogs_.ShowMessage(QStringLiteral("模块名") + ModuleNameProblemText(name) + u'！');
    return;
  }

  // The endpoint opens only after every entry has passed, so a refused entry sends nothing and
  // leaves the outgoing slot unchanged.
  engine_.OpenEndpoint();
  // These are the GBK bytes of the encoded name, viewed in place; `name` lives until the function
  // returns.
  const std::span<const std::uint8_t> name_bytes(
      reinterpret_cast<const std::uint8_t*>(name.bytes.constData()),
      static_cast<std::size_t>(name.bytes.size()));
  // addresses[0], [1] and [2] are the IP, mask and gateway, in kAddressEntries order.
  BuildSetParametersFrame(table_.Outgoing(), table_.Slot(table_.SelectedDevice()),
                          name_bytes, addresses[0],
                          addresses[1], addresses[2]);
  engine_.StartExchange(OperationMode::Configuring,
                        QStringLiteral("正在进行配置下发........"));
}

void OperatorCommands::Button3Click() {
  if (!ConfirmAndCheckSelection(QStringLiteral("警告:恢复出厂设置请谨慎!是否继续？")))
    return;
  engine_.OpenEndpoint();
  // A restore reads no entries: only the selected module's slot goes into the frame.
  BuildRestoreFrame(table_.Outgoing(), table_.Slot(table_.SelectedDevice()));
  engine_.StartExchange(OperationMode::Restoring, QStringLiteral("正在进行初始化........"));
}

}  // namespace clockcfg
