// Warnings about network settings the operator is about to give a module.
//
// A module accepts any values and still answers broadcasts afterwards, so
// nothing here refuses a setting: each finding is a line added to the
// set-parameters question, for the operator to decide knowingly. Checked:
// - the IP address is that of another listed module, or one of this PC's;
// - the subnet mask's one bits do not run unbroken from the left;
// - the gateway lies outside the subnet of IP address and mask (0.0.0.0,
//   meaning no gateway, is never warned about);
// - the IP address is the network or broadcast address of its subnet (masks
//   of /31 and /32 have neither).
//
// Pure functions: no widgets, no sockets.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "configframe.h"

namespace clockcfg {

struct ProposedSettings {
  Ipv4Address ip{};
  Ipv4Address mask{};
  Ipv4Address gateway{};
};

struct ListedModule {
  int row = 0;
  Ipv4Address ip{};
  // How a warning names the module; empty: "列表第<row>行的模块".
  QString label{};
};

// One Chinese line per finding, in the order above; empty when all is well.
// `others` are the listed modules other than the one being set;
// `local_addresses` this PC's IPv4 addresses, dotted.
QStringList SettingWarnings(const ProposedSettings& settings,
                            const std::vector<ListedModule>& others,
                            const QStringList& local_addresses);

// The set-parameters question with the warnings added after it.
QString QuestionWithWarnings(const QString& question, const QStringList& warnings);

}  // namespace clockcfg
