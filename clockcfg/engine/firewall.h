// What Windows Firewall does to the answers on the configurator's port.
//
// A module LAN without a gateway is an "unidentified network", which
// Windows puts in the Public profile. The first bind of port 60000 shows the
// firewall's prompt; a standard user cannot allow it, and Cancel creates
// inbound *block* rules for the program, which win over every allow rule.
// So when a search finds nothing, the explanation looks: is the firewall on
// for the active profile, which profile is it (公用/专用/域), does an
// inbound rule allow UDP 60000 or this program, does a block rule name this
// program, does the profile block every inbound connection whatever the
// rules, does Group Policy override the local rules.
//
// FirewallInspector is the seam: SystemFirewall reads the firewall's COM
// interfaces on Windows (INetFwPolicy2; the network's category through
// INetworkListManager) into a FirewallSnapshot, and has nothing to say
// elsewhere or where those classes are missing (Wine): the explanation then
// gives its general advice. JudgeFirewall, the part that decides, is plain
// logic over the snapshot and is tested on every platform.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace clockcfg {

// Firewall profiles as the firewall numbers them (NET_FW_PROFILE2_*), as bits.
enum FirewallProfileBit : int {
  kDomainProfile = 0x1,
  kPrivateProfile = 0x2,
  kPublicProfile = 0x4,
  kAllProfiles = 0x7,
};

inline constexpr int kProtocolUdp = 17;   // NET_FW_IP_PROTOCOL_UDP
inline constexpr int kProtocolAny = 256;  // NET_FW_IP_PROTOCOL_ANY

// One rule of the firewall, as read.
struct FirewallRule {
  QString name;
  bool inbound = true;
  bool enabled = true;
  bool allow = true;       // false: block
  int protocol = kProtocolAny;
  QString local_ports;     // "60000", "59000-61000,123", "*" or empty: any
  QString application;     // full path, environment variables expanded; empty: any program
  int profiles = kAllProfiles;
};

struct FirewallSnapshot {
  int active_profiles = 0;   // the profiles of the connected networks
  int enabled_profiles = 0;  // the profiles in which the firewall is on
  // The profiles set to "Block all incoming connections, including those in
  // the list of allowed apps" (BlockAllInboundTraffic): no allow rule counts.
  int block_all_profiles = 0;
  // Group Policy overrides the local firewall settings
  // (LocalPolicyModifyState GP_OVERRIDE): rules added here may not count.
  bool group_policy = false;
  std::vector<FirewallRule> rules;
  QString program;           // this program's full path, native separators
  quint16 port = 60000;      // the configurator's port
};

// What the explanation needs to know.
struct FirewallFacts {
  int active_profiles = 0;
  bool enabled = false;          // on in at least one active profile
  // An allow rule covers the port or program in every active profile where
  // the firewall is on, none of them blocks everything, and no Group Policy
  // overrides the local rules.
  bool allowed = false;
  int block_all_profiles = 0;    // active, guarded profiles that block every inbound connection
  bool group_policy = false;
  QStringList block_rules;       // names of the enabled inbound block rules naming this program (distinct)
  QString program;
  quint16 port = 60000;
};

FirewallFacts JudgeFirewall(const FirewallSnapshot& snapshot);

// True when `ports` (a rule's local ports: numbers, ranges a-b, commas,
// "*" or empty for any) includes `port`. Keywords such as "RPC" include
// no ordinary port.
bool PortListIncludes(const QString& ports, quint16 port);

class FirewallInspector {
 public:
  virtual ~FirewallInspector() = default;
  // Empty when the firewall cannot be asked.
  virtual std::optional<FirewallFacts> Inspect() const = 0;
  // True while an answer is on its way (an inspection that runs beside the
  // window); Inspect() then gives the previous one.
  virtual bool Pending() const { return false; }
};

// Windows Firewall through COM; empty on other systems and where the COM
// classes are missing or refuse (Wine).
class SystemFirewall : public FirewallInspector {
 public:
  explicit SystemFirewall(quint16 port = 60000) : port_(port) {}
  std::optional<FirewallFacts> Inspect() const override;

 private:
  quint16 port_;
};

}  // namespace clockcfg
