// The computer's network adapters as the configurator sees them.
//
// A request is broadcast once through every adapter that is up, is not a
// loopback, can broadcast and carries an IPv4 address: the limited broadcast
// 255.255.255.255 would otherwise leave only through the default route, or
// nowhere on a PC without a gateway. Replies name the adapter they came in
// on by its interface index (the system's number for it, 0 = unknown).
//
// AdapterSource is the seam the exchange engine and the commands use;
// SystemAdapters asks the system, tests hand in fixed lists.
#pragma once

#include <QNetworkInterface>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform.h"

namespace clockcfg {

struct Adapter {
  int index = 0;    // interface index, > 0
  QString name;     // AdapterName: "eth0" on Linux, "以太网" on Windows
  QString address;  // its first IPv4 address, dotted
};

// A friendly name is whatever the PC's owner typed: at most this many
// characters are shown.
inline constexpr qsizetype kMaxAdapterNameLength = 64;

// Text from the system that someone else chose (an adapter's or a firewall
// rule's name) as it is shown: cut to `max_length` characters with "…", its
// control and format characters written out (EscapeControls).
QString PrintableText(const QString& text, qsizetype max_length);

// The name shown for an adapter, the one a person knows it by. On Windows
// the system's name (QNetworkInterface::name()) is an internal one such as
// "ethernet_32769": there it is `friendly_name`, as the Control Panel shows
// it ("以太网", "WLAN"), unless that is empty. On Linux it is `system_name`
// ("eth0"). PrintableText, at most kMaxAdapterNameLength.
QString AdapterName(const QString& system_name, const QString& friendly_name,
                    Platform platform = kThisPlatform);

// Whether a search broadcasts through an adapter of these flags and type:
// up, able to broadcast, not the loopback, and not a point-to-point link
// (a VPN tunnel, PPP, PPPoE), whose far end is no module segment.
bool SearchesThrough(QNetworkInterface::InterfaceFlags flags, QNetworkInterface::InterfaceType type);

// "eth0（192.168.10.1）": how the operator sees an adapter.
QString AdapterText(const Adapter& adapter);

class AdapterSource {
 public:
  virtual ~AdapterSource() = default;
  // The adapters a request is broadcast through, in the system's order.
  virtual std::vector<Adapter> UsableAdapters() const = 0;
  // AdapterText of the adapter with this index, whether usable or not (a
  // reply on lo names lo); empty when the index is unknown or 0.
  virtual QString Describe(int index) const = 0;
  // Every IPv4 address of this PC, dotted (loopback included).
  virtual QStringList LocalAddresses() const = 0;
};

class SystemAdapters : public AdapterSource {
 public:
  std::vector<Adapter> UsableAdapters() const override;
  QString Describe(int index) const override;
  QStringList LocalAddresses() const override;
};

}  // namespace clockcfg
