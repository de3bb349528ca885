// The device table: the configurator's whole memory of the network.
//
// Slot 0 is the request being sent; slots 1..DeviceCount() hold the last
// accepted reply of each module found by the latest search, in the order of
// their first answer (slot i is row i of the module list). SelectedDevice()
// is the slot the operator works on, 0 meaning none. Nothing is saved.
//
// Each listed module also remembers the adapter its last accepted reply came
// in on (a text such as "eth0（192.168.10.1）", empty when unknown); it is
// cleared with the slot.
//
// Two boards can answer with one key MAC (a cloned or mis-programmed board).
// A listed module's further replies never change its slot, but a reply under
// its key whose shown settings differ from the listed one's (the exchange
// engine decides, with SameShownSettings) is another module: the first such
// reply is kept beside the slot, and the module is marked as one that cannot be told apart by its MAC, as is a
// module whose shown MAC (165..170) another listed module also shows. The
// mark is cleared with the slot.
//
// The text renderings turn a slot into what the module list and the editors
// show. Module names travel as GBK bytes; they are decoded with GBK here, the
// one place where bytes become text.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "configframe.h"
#include "escapecontrols.h"

namespace clockcfg {

class DeviceTable {
 public:
  static constexpr int kSlotCount = 256;
  static constexpr int kMaxDevices = kSlotCount - 1;

  DeviceTable();

  // Every slot (0 included) zero, no module listed, none selected.
  void Reset();

  ConfigFrame& Slot(int index);
  const ConfigFrame& Slot(int index) const;
  ConfigFrame& Outgoing() { return Slot(0); }

  int DeviceCount() const { return device_count_; }
  int SelectedDevice() const { return selected_device_; }
  void SetSelectedDevice(int slot);

  // Zero slots 1..255 and the count; slot 0, the selection and the list stay.
  void ClearDevices();
  // True when a listed module (slots 1..DeviceCount) carries `key` at 141..146.
  bool FindDevice(const MacAddress& key) const;
  // The first listed slot carrying `key` at 141..146; 0 when none.
  int FindSlot(const MacAddress& key) const;
  // Lists a new module in the next slot. False, and nothing written, when
  // all 255 slots are taken.
  bool AddDevice(std::span<const std::uint8_t> datagram);
  // Copies a datagram over an existing slot (1..255).
  void StoreReply(int slot, std::span<const std::uint8_t> datagram);

  // Keeps `reply`, which came under the key of listed `slot` with other
  // settings, as that key's other module; the slot itself is left alone.
  // True the first time for the slot (the mark is new), false after.
  bool NoteOtherReply(int slot, const ConfigFrame& reply);
  // That first other reply under the slot's key, or null.
  const ConfigFrame* OtherReplyOf(int slot) const;
  // True when the module in `slot` cannot be told apart by its MAC: another
  // reply came under its key, or another listed module shows its MAC.
  bool MacAmbiguous(int slot) const;

  // The adapter the reply in `slot` came in on; empty when unknown.
  const QString& AdapterOf(int slot) const;
  void SetAdapterOf(int slot, const QString& adapter);

  // Renderings of a slot.
  QString ModuleNameText(int slot) const;
  QString DottedQuadText(int slot, std::size_t at) const;
  QString MacAddressText(int slot) const;
  QString PollIntervalText(int slot) const;
  QString ModuleVersionText(int slot) const;
  // The three diagnostic lines written for a listed module on every redraw.
  QStringList TraceLines(int slot) const;
  // Why the module in `slot` cannot be told apart by its MAC, for its row's
  // tooltip; empty when it can.
  QString AmbiguousMacText(int slot) const;

 private:
  std::array<ConfigFrame, kSlotCount> slots_{};
  std::array<QString, kSlotCount> adapters_{};
  std::vector<std::optional<ConfigFrame>> other_replies_;  // per slot, on the heap
  std::array<bool, kSlotCount> shown_mac_shared_{};       // per slot
  int device_count_ = 0;
  int selected_device_ = 0;

  void RecountShownMacs();
};

// The same renderings on a bare frame, for callers without a table.
QString ModuleNameText(const ConfigFrame& f);
QString DottedQuadText(const ConfigFrame& f, std::size_t at);
QString MacAddressText(const ConfigFrame& f);
// Six bytes as upper-case hex pairs joined by ":" (00:E0:4C:36:35:5A).
QString MacText(const MacAddress& mac);
QString PollIntervalText(const ConfigFrame& f);
// The version the module reports in its identity ("V1.03"; ModuleVersionBytes),
// decoded as a name is and with its control characters written out
// (EscapeControls): it is only ever shown, never sent back. Empty when the
// identity is not a module's.
QString ModuleVersionText(const ConfigFrame& f);

// A name from the network or a cell of a file as it is printed: its control
// and format characters written out (escapecontrols.h).
using desktop::EscapeControls;
using desktop::HasControls;

}  // namespace clockcfg
