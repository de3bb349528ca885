// A factory-fresh module's search reply, shared by the plan tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "configframe.h"

namespace clockcfg {

// All alike (SNTP_MODULE11, 192.168.0.200/24, gateway 192.168.0.1, time
// from 192.168.0.69 every 60000) but the MAC 02:43:48:00:<n / 256>:<n % 256>,
// with a byte of its own in the opaque ranges.
inline ConfigFrame FactoryModule(int n) {
  ConfigFrame f{};
  const char id[] = "CH9126_MODULE_V1.03";
  std::copy(id, id + 19, f.begin());
  const char name[] = "SNTP_MODULE11";
  std::copy(name, name + 13, f.begin() + 68);
  f[140] = 0x84;
  const std::uint8_t mac[] = {0x02, 0x43, 0x48, 0x00, static_cast<std::uint8_t>(n >> 8),
                              static_cast<std::uint8_t>(n)};
  std::copy(std::begin(mac), std::end(mac), f.begin() + 141);
  std::copy(std::begin(mac), std::end(mac), f.begin() + 165);
  const std::uint8_t settings[] = {192, 168, 0, 200, 255, 255, 255, 0, 192, 168, 0, 1};
  std::copy(std::begin(settings), std::end(settings), f.begin() + 171);
  const std::uint8_t time[] = {192, 168, 0, 69, 0x60, 0xEA};
  std::copy(std::begin(time), std::end(time), f.begin() + 217);
  f[300] = static_cast<std::uint8_t>(0x50 + n);
  return f;
}

}  // namespace clockcfg
