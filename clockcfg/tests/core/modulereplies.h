// Search replies as a module sends them, with a distinct byte pattern in
// every field so that a mix-up between fields or modules shows.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>

#include "configframe.h"

namespace clockcfg {

// Key 12 34 56 78 9A <n>, MAC 00 11 22 33 44 <n>, IP 10.0.0.<n>, mask
// 255.255.255.0, gateway 10.0.0.254, NTP server 192.168.0.69, poll interval
// 60000, name `name` (GBK bytes), host bytes AA BB CC DD EE FF, 7 at byte 200.
inline ConfigFrame ModuleReply(std::uint8_t n, const QByteArray& name = "M") {
  ConfigFrame f{};
  auto put = [&f](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
  };
  std::copy(kIdentity.begin(), kIdentity.end(), f.begin());
  std::copy_n(name.constData(), std::min<std::size_t>(name.size(), kModuleNameSize),
              f.begin() + offset::kModuleName);
  f[offset::kCommand] = ReplyCode(Command::kSearch);
  put(offset::kTargetMac, {0x12, 0x34, 0x56, 0x78, 0x9A, n});
  put(offset::kHostMac, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
  put(offset::kModuleMac, {0x00, 0x11, 0x22, 0x33, 0x44, n});
  put(offset::kModuleIp, {10, 0, 0, n});
  put(offset::kSubnetMask, {255, 255, 255, 0});
  put(offset::kGateway, {10, 0, 0, 254});
  put(200, {7});
  put(offset::kNtpServer, {192, 168, 0, 69});
  put(offset::kPollInterval, {0x60, 0xEA});
  return f;
}

}  // namespace clockcfg
