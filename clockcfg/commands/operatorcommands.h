// The operator's three commands: search, set parameters, restore factory
// settings (the click handlers of Button1, Button2 and Button3).
//
// A command asks for confirmation where it changes a module, checks the
// selection and the entries in a fixed order (IP address, subnet mask, default
// gateway, module name), reports the first failure in a message box and stops
// there with nothing changed, or builds its request in slot 0 of the device
// table and hands it to the exchange engine. Its outcome reaches the operator
// later through the engine (status line, module list).
//
// Before the set-parameters question, the entries are read once to warn about
// settings that look wrong (settingwarnings.h); the warnings are added to the
// question, which keeps its own words. Whatever the answer, the entries are
// read again after the confirmation has closed, each at the step that uses
// it. A command given while another operation is pending replaces it. No
// widgets here.
#pragma once

#include <QString>

#include "adapters.h"
#include "devicetable.h"
#include "exchangeengine.h"
#include "operatordialogs.h"

namespace clockcfg {

enum class Entry { kModuleName, kIpAddress, kSubnetMask, kGateway };

// What the commands read from the window's entry fields (Edit1 to Edit4).
class EntryFields {
 public:
  virtual ~EntryFields() = default;
  virtual QString EntryText(Entry entry) const = 0;
};

class OperatorCommands {
 public:
  // `adapters` gives this PC's addresses for the warnings (none without it).
  OperatorCommands(DeviceTable& table, ExchangeEngine& engine,
                   OperatorDialogs& dialogs, const EntryFields& fields,
                   const AdapterSource* adapters = nullptr);

  // Each may throw EndpointError when the UDP endpoint cannot be opened; the
  // caller runs them through RunEvent. A search has cleared the table by then.
  void Button1Click();  // search
  void Button2Click();  // set parameters
  void Button3Click();  // restore factory settings

 private:
  // Confirmation and selection, shared by the two commands that change a
  // module. False when the command must end.
  bool ConfirmAndCheckSelection(const QString& warning);
  // The set-parameters question with what looks wrong in the entries.
  QString SetParametersQuestion() const;

  DeviceTable& table_;
  ExchangeEngine& engine_;
  OperatorDialogs& dialogs_;
  const EntryFields& fields_;
  const AdapterSource* adapters_;
};

}  // namespace clockcfg
