// Frame makers shared by the core tests. Offsets are written as plain numbers
// on purpose: a slip in the library's named offsets must not be mirrored here.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "configframe.h"

namespace clockcfg::testing {

// A frame whose every byte differs from its neighbours and is never zero, so
// a byte copied from or written to the wrong offset shows.
inline ConfigFrame PatternFrame(std::uint8_t seed = 0x11) {
  ConfigFrame f{};
  for (std::size_t i = 0; i < f.size(); ++i)
    f[i] = static_cast<std::uint8_t>(((i * 7 + seed) % 255) + 1);
  return f;
}

inline void PutBytes(ConfigFrame& f, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) f[at++] = b;
}

inline void PutText(ConfigFrame& f, std::size_t at, std::string_view text) {
  std::memcpy(f.data() + at, text.data(), text.size());
}

// A module's reply: identity, `code`, key MAC `key` at 141..146, the same MAC at
// 165..170, an address 192.168.<key[5]>.<key[4]>, and a name.
inline ConfigFrame ModuleReply(std::uint8_t code, const MacAddress& key, std::string_view name) {
  ConfigFrame f{};
  PutText(f, 0, "CH9126_MODULE_V1.03");
  PutText(f, 68, name);
  f[140] = code;
  for (int i = 0; i < 6; ++i) f[141 + i] = key[i];
  for (int i = 0; i < 6; ++i) f[165 + i] = key[i];
  PutBytes(f, 171, {192, 168, key[5], key[4]});
  PutBytes(f, 175, {255, 255, 255, 0});
  PutBytes(f, 179, {192, 168, key[5], 1});
  PutBytes(f, 217, {192, 168, 0, 69});
  PutBytes(f, 221, {0x60, 0xEA});
  return f;
}

inline MacAddress Key(int n) {
  return {0x02, 0x43, 0x48, 0x00, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

inline std::vector<std::uint8_t> Bytes(const ConfigFrame& f, std::size_t n = kFrameSize) {
  std::vector<std::uint8_t> out(f.begin(), f.begin() + std::min(n, f.size()));
  out.resize(n, 0x5C);  // longer than a frame: trailing filler
  return out;
}

}  // namespace clockcfg::testing
