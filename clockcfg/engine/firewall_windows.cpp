// SystemFirewall on Windows: reads Windows Firewall's profiles and rules
// through INetFwPolicy2 and the categories of the connected networks through
// INetworkListManager. Any failure (a class that is not registered, as under
// Wine, or a call it refuses) leaves the explanation to its general advice.
#include "firewall.h"

#include <QCoreApplication>
#include <QDir>

#include <windows.h>
#include <netfw.h>
#include <netlistmgr.h>
#include <oleauto.h>
#include <wrl/client.h>

namespace clockcfg {
namespace {

using Microsoft::WRL::ComPtr;

// A program's firewall has a few hundred rules; a bound keeps a broken or
// hostile COM server from holding the window.
constexpr long kMaxRules = 20000;
constexpr int kMaxNetworks = 64;

// COM on this thread for the lifetime of the object; a thread already in
// another apartment model (Qt's GUI thread is an STA) is used as it is.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

QString TakeBstr(BSTR text) {
  if (text == nullptr) return {};
  QString value = QString::fromWCharArray(text, static_cast<qsizetype>(SysStringLen(text)));
  SysFreeString(text);
  return value;
}

QString Expanded(const QString& path) {
  if (!path.contains(u'%')) return path;
  wchar_t buffer[MAX_PATH * 2];
  const DWORD n = ExpandEnvironmentStringsW(reinterpret_cast<const wchar_t*>(path.utf16()), buffer,
                                            static_cast<DWORD>(std::size(buffer)));
  if (n == 0 || n > std::size(buffer)) return path;
  return QString::fromWCharArray(buffer);
}

std::optional<FirewallRule> ReadRule(INetFwRule* rule) {
  FirewallRule r;
  BSTR text = nullptr;
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_IN;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  LONG protocol = kProtocolAny;
  long profiles = 0;
  if (FAILED(rule->get_Direction(&direction)) || FAILED(rule->get_Enabled(&enabled)) ||
      FAILED(rule->get_Action(&action)) || FAILED(rule->get_Protocol(&protocol)) ||
      FAILED(rule->get_Profiles(&profiles)))
    return std::nullopt;
  r.inbound = direction == NET_FW_RULE_DIR_IN;
  r.enabled = enabled != VARIANT_FALSE;
  r.allow = action == NET_FW_ACTION_ALLOW;
  r.protocol = static_cast<int>(protocol);
  r.profiles = static_cast<int>(profiles);
  if (SUCCEEDED(rule->get_Name(&text))) r.name = TakeBstr(text);
  text = nullptr;
  if (SUCCEEDED(rule->get_ApplicationName(&text))) r.application = Expanded(TakeBstr(text));
  text = nullptr;
  // ICMP and "any protocol" rules have no ports to read.
  if (protocol == kProtocolUdp && SUCCEEDED(rule->get_LocalPorts(&text))) r.local_ports = TakeBstr(text);
  return r;
}

bool ReadRules(INetFwPolicy2* policy, std::vector<FirewallRule>& rules) {
  ComPtr<INetFwRules> all;
  ComPtr<IUnknown> enumerator_unknown;
  ComPtr<IEnumVARIANT> enumerator;
  if (FAILED(policy->get_Rules(&all)) || !all || FAILED(all->get__NewEnum(&enumerator_unknown)) ||
      !enumerator_unknown || FAILED(enumerator_unknown.As(&enumerator)))
    return false;
  for (long n = 0; n < kMaxRules; ++n) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    if (enumerator->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    if (item.vt == VT_DISPATCH && item.pdispVal != nullptr) {
      ComPtr<INetFwRule> rule;
      if (SUCCEEDED(item.pdispVal->QueryInterface(IID_PPV_ARGS(&rule)))) {
        if (auto r = ReadRule(rule.Get())) rules.push_back(std::move(*r));
      }
    }
    VariantClear(&item);
  }
  return true;
}

// The profiles of the connected networks; 0 when they cannot be read.
int ConnectedNetworkProfiles() {
  ComPtr<INetworkListManager> manager;
  ComPtr<IEnumNetworks> networks;
  if (FAILED(CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&manager))) ||
      FAILED(manager->GetNetworks(NLM_ENUM_NETWORK_CONNECTED, &networks)) || !networks)
    return 0;
  int profiles = 0;
  for (int n = 0; n < kMaxNetworks; ++n) {
    ComPtr<INetwork> network;
    ULONG fetched = 0;
    if (networks->Next(1, &network, &fetched) != S_OK || fetched != 1 || !network) break;
    NLM_NETWORK_CATEGORY category = NLM_NETWORK_CATEGORY_PUBLIC;
    if (FAILED(network->GetCategory(&category))) continue;
    switch (category) {
      case NLM_NETWORK_CATEGORY_PUBLIC: profiles |= kPublicProfile; break;
      case NLM_NETWORK_CATEGORY_PRIVATE: profiles |= kPrivateProfile; break;
      case NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED: profiles |= kDomainProfile; break;
    }
  }
  return profiles;
}

}  // namespace

std::optional<FirewallFacts> SystemFirewall::Inspect() const {
  const ComScope com;
  if (!com.Usable()) return std::nullopt;
  ComPtr<INetFwPolicy2> policy;
  if (FAILED(CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&policy))))
    return std::nullopt;
  FirewallSnapshot snapshot;
  snapshot.port = port_;
  snapshot.program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  long current = 0;
  if (FAILED(policy->get_CurrentProfileTypes(&current)) || (current & kAllProfiles) == 0)
    return std::nullopt;
  // The networks' own categories where the list manager gives them: the
  // firewall's current profiles are the same networks seen from its side.
  const int networks = ConnectedNetworkProfiles();
  snapshot.active_profiles = networks != 0 ? networks : static_cast<int>(current & kAllProfiles);
  for (const int profile : {kDomainProfile, kPrivateProfile, kPublicProfile}) {
    VARIANT_BOOL on = VARIANT_FALSE;
    if (FAILED(policy->get_FirewallEnabled(static_cast<NET_FW_PROFILE_TYPE2>(profile), &on)))
      return std::nullopt;
    if (on != VARIANT_FALSE) snapshot.enabled_profiles |= profile;
    VARIANT_BOOL block_all = VARIANT_FALSE;
    if (SUCCEEDED(policy->get_BlockAllInboundTraffic(static_cast<NET_FW_PROFILE_TYPE2>(profile), &block_all)) &&
        block_all != VARIANT_FALSE)
      snapshot.block_all_profiles |= profile;
  }
  // For the current profiles: whether Group Policy overrides the local
  // rules (a block-all shows as INBOUND_BLOCKED here, and is read above).
  NET_FW_MODIFY_STATE modify = NET_FW_MODIFY_STATE_OK;
  if (SUCCEEDED(policy->get_LocalPolicyModifyState(&modify)))
    snapshot.group_policy = modify == NET_FW_MODIFY_STATE_GP_OVERRIDE;
  if (!ReadRules(policy.Get(), snapshot.rules)) return std::nullopt;
  return JudgeFirewall(snapshot);
}

}  // namespace clockcfg
