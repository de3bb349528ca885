/*
 * Reads the system's interfaces through QNetworkInterface and turns them into Adapter records and
 * display text. UsableAdapters filters with SearchesThrough and keeps only interfaces that have an
 * IPv4 address. Describe looks up one interface by index, filtered or not. Every name passes
 * through AdapterName and PrintableText, so text the system supplies is shortened and escaped
 * before anyone sees it.
 */
#include "adapters.h"

#include <QNetworkInterface>

#include "escapecontrols.h"

namespace clockcfg {
namespace {

// Takes the first IPv4 entry in the system's order; it is empty when the interface has only IPv6
// addresses or none.
QString FirstIpv4(const QNetworkInterface& iface) {
  for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
    if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString();
  }
  return {};
}

QString NameOf(const QNetworkInterface& iface) {
  return AdapterName(iface.name(), iface.humanReadableName());
}

}  // namespace

QString PrintableText(const QString& text, qsizetype max_length) {
  // Text of exactly max_length characters is kept whole, without an ellipsis.
  if (text.size() <= max_length) return desktop::EscapeControls(text);
  // Cut between two characters, never inside a surrogate pair.
  const qsizetype cut = text[max_length - 1].isHighSurrogate() ? max_length - 1 : max_length;
  return desktop::EscapeControls(QStringView(text).first(cut)) + u'…';
}

QString AdapterName(const QString& system_name, const QString& friendly_name,
                    Platform platform) {
  // The friendly name is used only on Windows, and only when it is non-empty.
  const bool friendly = platform == Platform::kWindows && !friendly_name.isEmpty();
  return PrintableText(friendly ? friendly_name : system_name, kMaxAdapterNameLength);
}

QString AdapterText(const Adapter& adapter) {
  return adapter.address.isEmpty() ? adapter.name
                                   : QStringLiteral("%1（%2）").arg(adapter.name, adapter.address);
}

bool SearchesThrough(QNetworkInterface::InterfaceFlags flags, QNetworkInterface::InterfaceType type) {
  return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::CanBroadcast) &&
         !flags.testFlag(QNetworkInterface::IsLoopBack) && !flags.testFlag(QNetworkInterface::IsPointToPoint) &&
         type != QNetworkInterface::Ppp && type != QNetworkInterface::Loopback;
}

std::vector<Adapter> SystemAdapters::UsableAdapters() const {
  std::vector<Adapter> usable;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    if (!SearchesThrough(iface.flags(), iface.type())) continue;
    const QString address = FirstIpv4(iface);
    // An interface that is up but has no IPv4 address cannot take a limited broadcast, so it is
    // skipped.
    if (address.isEmpty()) continue;
    usable.push_back({iface.index(), NameOf(iface), address});
  }
  return usable;
}

QString SystemAdapters::Describe(int index) const {
  // Index 0 and negative indexes mean unknown and get empty text.
  if (index <= 0) return {};
  const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(index);
  if (!iface.isValid()) return {};
  // The address may be empty here, and then AdapterText shows only the name.
  return AdapterText({index, NameOf(iface), FirstIpv4(iface)});
}

QStringList SystemAdapters::LocalAddresses() const {
  QStringList addresses;
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol) addresses << a.toString();
  }
  return addresses;
}

}  // namespace clockcfg
