// The clock modules that modsim plays: their settings and how each answers a
// request datagram. No sockets here: a request goes in, the replies to
// broadcast come out.
//
// Frame layout as a module sees it (368 bytes, offsets from 0): identity
// "CH9126_MODULE_V1.03" at 0..18 (a module takes any request whose identity
// begins with "CH9126_MODULE", whatever version follows), name 68..131, command 140 (requests 4 search,
// 1 set parameters, 3 restore; replies with 0x80 added), key MAC 141..146, the
// module's MAC 165..170, IP 171..174, mask 175..178, gateway 179..182, NTP
// server 217..220, poll interval 221..222 (little-endian, units of 10 ms).
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace modsim {

inline constexpr int kFrameSize = 368;

// How one module misbehaves, if at all.
struct Quirks {
  bool mute = false;                // never answers
  int repeat = 1;                   // sends each answer this many times
  int delay_ms = 0;                 // answers this late
  std::optional<std::uint8_t> code; // answers with this code instead
  std::optional<int> foreign_key;   // answers with this module's key MAC
  std::optional<int> length;        // answers with datagrams of this length
  bool no_confirm = false;          // ignores set-parameters (takes nothing, answers nothing)
  bool confirm_old = false;         // answers set-parameters with its old settings, takes nothing
  std::optional<std::array<std::uint8_t, 4>> confirm_ip;  // takes set-parameters, ends with this IP
};

struct Reply {
  QByteArray datagram;
  int repeat = 1;
  int delay_ms = 0;
  int module = 0;  // 1-based
};

class ModuleBank {
 public:
  // Modules 1..count with distinct MACs and addresses; names from `names`
  // (GBK bytes, index 0 = module 1) or "CLOCK-001"... With `first` above 1,
  // module 1 takes the MAC, address and default name of number `first` (and
  // so on), so banks on two segments never share a MAC.
  ModuleBank(int count, const std::vector<QByteArray>& names, int first = 1);

  // Every module as it leaves the factory: the same name (SNTP_MODULE11),
  // address (192.168.0.200) and time source; only the MACs differ.
  void ResetToFactory();
  void SetName(int module, const QByteArray& name);  // GBK bytes, cut at 64
  // The version module `module` reports in its identity after
  // "CH9126_MODULE_" (bytes 14..18, at most five bytes, zeros after it),
  // instead of V1.03; kept through a restore, as firmware is.
  void SetVersion(int module, const QByteArray& version);
  // Module `module` becomes a cloned board of module `of`: it carries that
  // module's MAC (as key and as shown MAC), also after a restore, and takes
  // every request addressed to it; its name, addresses and own bytes stay.
  void CloneMac(int module, int of);

  int Count() const { return static_cast<int>(frames_.size()); }
  Quirks& QuirksOf(int module) { return quirks_.at(module - 1); }
  // The module's current frame (as it would answer a search, code aside).
  const QByteArray& FrameOf(int module) const { return frames_.at(module - 1); }

  // The key MAC of module n: 02:43:48:00:hi:lo.
  static std::array<std::uint8_t, 6> MacOf(int module);
  static QByteArray FactoryFrame(int module);

  // What the modules answer to one received datagram (possibly nothing).
  // Set-parameters and restore change the addressed module first.
  std::vector<Reply> Handle(const QByteArray& request);

 private:
  Reply Answer(int module, std::uint8_t code) const;

  int Number(int module) const { return first_ + module - 1; }

  int first_ = 1;
  std::vector<QByteArray> frames_;
  std::vector<std::array<std::uint8_t, 6>> macs_;  // each module's key and shown MAC
  std::vector<QByteArray> versions_;               // null: the design's V1.03
  std::vector<Quirks> quirks_;
};

}  // namespace modsim
