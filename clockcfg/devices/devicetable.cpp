/*
 * Keeps the table's parallel per-slot stores in step: frames, arrival adapters, the one other
 * reply per key, and the shared-MAC marks. It also renders slots as text. AddDevice and StoreReply
 * write frames and then rerun RecountShownMacs, so MacAmbiguous only reads a stored flag.
 * NoteOtherReply keeps at most one extra frame per slot. The member renderings range-check through
 * Slot and then call the free functions, which work on a bare frame.
 */
#include "devicetable.h"

#include <QByteArrayView>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "gbk.h"

namespace clockcfg {
namespace {

// TraceLines dumps the name bytes up to and including this index, and repeats this byte on its
// own.
constexpr std::size_t kLastShownNameByte = offset::kModuleName + kShownNameSize - 1;  // 122

// Two upper-case hex digits, zero-padded: 0x0a gives "0A".
QString HexByte(std::uint8_t b) {
  return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// other_replies_ must be sized before Reset runs, because Reset touches every entry.
DeviceTable::DeviceTable() : other_replies_(kSlotCount) { Reset(); }

void DeviceTable::Reset() {
  for (ConfigFrame& slot : slots_) slot.fill(0);
  for (QString& adapter : adapters_) adapter.clear();
  for (auto& other : other_replies_) other.reset();
  shown_mac_shared_.fill(false);
  device_count_ = 0;
  selected_device_ = 0;
}

ConfigFrame& DeviceTable::Slot(int index) {
  // Any index outside 0..255 throws. Several members call Slot only for this check.
  if (index < 0 || index >= kSlotCount) throw std::out_of_range("DeviceTable slot");
  return slots_[static_cast<std::size_t>(index)];
}

const ConfigFrame& DeviceTable::Slot(int index) const {
  if (index < 0 || index >= kSlotCount) throw std::out_of_range("DeviceTable slot");
  return slots_[static_cast<std::size_t>(index)];
}

const QString& DeviceTable::AdapterOf(int slot) const {
  Slot(slot);  // range check
  return adapters_[static_cast<std::size_t>(slot)];
}

void DeviceTable::SetAdapterOf(int slot, const QString& adapter) {
  Slot(slot);  // range check
  adapters_[static_cast<std::size_t>(slot)] = adapter;
}

void DeviceTable::SetSelectedDevice(int slot) {
  // The window selects any clicked row, listed or not; only rows
  // that have a slot can be selected.
  if (slot >= 0 && slot < kSlotCount) selected_device_ = slot;
}

// Starts at 1, so slot 0, the outgoing request, is kept. selected_device_ is not reset here.
void DeviceTable::ClearDevices() {
  for (int i = 1; i < kSlotCount; ++i) {
    slots_[static_cast<std::size_t>(i)].fill(0);
    adapters_[static_cast<std::size_t>(i)].clear();
    other_replies_[static_cast<std::size_t>(i)].reset();
    shown_mac_shared_[static_cast<std::size_t>(i)] = false;
  }
  device_count_ = 0;
}

bool DeviceTable::FindDevice(const MacAddress& key) const { return FindSlot(key) != 0; }

int DeviceTable::FindSlot(const MacAddress& key) const {
  // Only listed slots are searched. Returning 0 works as "not found" because slot 0 is never a
  // module.
  for (int i = 1; i <= device_count_; ++i) {
    if (TargetMac(slots_[static_cast<std::size_t>(i)]) == key) return i;
  }
  return 0;
}

bool DeviceTable::NoteOtherReply(int slot, const ConfigFrame& reply) {
  if (slot < 1 || slot >= kSlotCount) throw std::out_of_range("DeviceTable::NoteOtherReply slot");
  auto& other = other_replies_[static_cast<std::size_t>(slot)];
  // Only the first other reply is kept. Later ones return false and change nothing.
  if (other) return false;
  other = reply;
  return true;
}

const ConfigFrame* DeviceTable::OtherReplyOf(int slot) const {
  Slot(slot);  // range check
  const auto& other = other_replies_[static_cast<std::size_t>(slot)];
  return other ? &*other : nullptr;
}

bool DeviceTable::MacAmbiguous(int slot) const {
  // Slots outside the listed range are never marked.
  if (slot < 1 || slot > device_count_) return false;
  return OtherReplyOf(slot) != nullptr || shown_mac_shared_[static_cast<std::size_t>(slot)];
}

// Counted afresh whenever a listed record changes (a module added, a reply
// stored), so that reading the mark, at every redraw, costs nothing.
void DeviceTable::RecountShownMacs() {
  // Counts each shown MAC across listed slots. Example: modules showing A, B, A give A a count of
  // 2, so slots 1 and 3 are marked and slot 2 is not.
  std::map<MacAddress, int> shown;
  for (int i = 1; i <= device_count_; ++i) ++shown[ModuleMac(Slot(i))];
  for (int i = 1; i <= device_count_; ++i)
    shown_mac_shared_[static_cast<std::size_t>(i)] = shown[ModuleMac(Slot(i))] > 1;
}

QString DeviceTable::AmbiguousMacText(int slot) const {
  if (!MacAmbiguous(slot)) return {};
  // When another reply was kept for the slot, that explanation wins over a shared shown MAC.
  if (const ConfigFrame* other = OtherReplyOf(slot))
    return QStringLiteral("MAC地址重复：多个模块使用%1，应答内容不同（另一个模块：%2，%3），"
                          "列表中只显示先应答的模块，无法区分。")
        .arg(MacText(TargetMac(Slot(slot))), clockcfg::ModuleNameText(*other),
             clockcfg::DottedQuadText(*other, offset::kModuleIp));
  // Names the first other listed module that shows the same MAC.
  for (int i = 1; i <= device_count_; ++i) {
    if (i != slot && ModuleMac(Slot(i)) == ModuleMac(Slot(slot)))
      return QStringLiteral("MAC地址重复：列表中另有模块（%1，%2）也显示%3，无法区分。")
          .arg(ModuleNameText(i), DottedQuadText(i, offset::kModuleIp), MacAddressText(slot));
  }
  return {};
}

bool DeviceTable::AddDevice(std::span<const std::uint8_t> datagram) {
  // The count is raised before the copy, so the first module lands in slot 1 and the 255th in slot
  // 255.
  if (device_count_ >= kMaxDevices) return false;
  ++device_count_;
  CopyDatagram(slots_[static_cast<std::size_t>(device_count_)], datagram);
  RecountShownMacs();
  return true;
}

void DeviceTable::StoreReply(int slot, std::span<const std::uint8_t> datagram) {
  if (slot < 1 || slot >= kSlotCount) throw std::out_of_range("DeviceTable::StoreReply slot");
  CopyDatagram(slots_[static_cast<std::size_t>(slot)], datagram);
  // A reply may show another MAC than the module did (never one of ours:
  // the set-parameters request copies 165..170).
  if (slot <= device_count_) RecountShownMacs();
}

QString DeviceTable::ModuleNameText(int slot) const { return clockcfg::ModuleNameText(Slot(slot)); }
QString DeviceTable::DottedQuadText(int slot, std::size_t at) const {
  return clockcfg::DottedQuadText(Slot(slot), at);
}
QString DeviceTable::MacAddressText(int slot) const { return clockcfg::MacAddressText(Slot(slot)); }
QString DeviceTable::PollIntervalText(int slot) const {
  return clockcfg::PollIntervalText(Slot(slot));
}

QString DeviceTable::ModuleVersionText(int slot) const {
  return clockcfg::ModuleVersionText(Slot(slot));
}

QStringList DeviceTable::TraceLines(int slot) const {
  const ConfigFrame& f = Slot(slot);
  QString hex;
  hex.reserve(2 * static_cast<qsizetype>(kShownNameSize));
  // Walks the shown name bytes, from the name's offset through kLastShownNameByte.
  for (std::size_t i = offset::kModuleName; i <= kLastShownNameByte; ++i) hex += HexByte(f[i]);
  // The three lines are the raw name bytes in hex, the decoded name, and the last shown byte
  // prefixed with '$'.
  return {hex, clockcfg::ModuleNameText(f), QLatin1Char('$') + HexByte(f[kLastShownNameByte])};
}

QString ModuleNameText(const ConfigFrame& f) {
  const auto first = f.begin() + offset::kModuleName;
  const auto last = first + kShownNameSize;
  // The name ends at its first zero byte, or after kShownNameSize bytes when there is none.
  const auto end = std::find(first, last, std::uint8_t{0});
  // A lead byte left alone by the 55-byte cut is dropped (DecodeGbk).
  return desktop::DecodeGbk(QByteArrayView(reinterpret_cast<const char*>(&*first),
                                  static_cast<qsizetype>(end - first)));
}

QString DottedQuadText(const ConfigFrame& f, std::size_t at) {
  const Ipv4Address a = AddressAt(f, at);
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

QString MacAddressText(const ConfigFrame& f) { return MacText(ModuleMac(f)); }

QString MacText(const MacAddress& mac) {
  QString text;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    // A colon goes between pairs, never before the first.
    if (i) text += QLatin1Char(':');
    text += HexByte(mac[i]);
  }
  return text;
}

QString PollIntervalText(const ConfigFrame& f) { return QString::number(PollInterval(f)); }

QString ModuleVersionText(const ConfigFrame& f) {
  const std::span<const std::uint8_t> version = ModuleVersionBytes(f);
  // The bytes are decoded first and control characters escaped afterwards, so escaping acts on
  // characters, not bytes.
  return EscapeControls(desktop::DecodeGbk(QByteArrayView(
      reinterpret_cast<const char*>(version.data()), static_cast<qsizetype>(version.size()))));
}

}  // namespace clockcfg
