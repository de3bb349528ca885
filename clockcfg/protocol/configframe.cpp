/*
 * Builds and reads the fixed 368-byte configuration frame by offset. Builders write into a
 * caller's frame: search and restore start from zero, while set-parameters starts from a module's
 * stored reply so its opaque bytes go back unchanged. Readers copy fixed-width fields out by
 * offset, and SameShownSettings compares only the byte ranges the configurator shows.
 */
#include "configframe.h"

#include <algorithm>
#include <stdexcept>

namespace clockcfg {
namespace {

// Offsets come from the offset constants, so the copy stays inside the frame.
template <std::size_t N>
void Put(ConfigFrame& f, std::size_t at, const std::array<std::uint8_t, N>& bytes) {
  std::copy(bytes.begin(), bytes.end(), f.begin() + at);
}

template <std::size_t N>
std::array<std::uint8_t, N> Get(const ConfigFrame& f, std::size_t at) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(f.begin() + at, N, out.begin());
  return out;
}

// The common shape of search and restore: identity, code, target, host
// constant, every other byte zero.
void BuildBroadcastRequest(ConfigFrame& out, Command code, const MacAddress& target) {
  // Zeroing first means every byte not written below is zero; the identity is copied without a
  // terminator.
  out.fill(0);
  std::copy(kIdentity.begin(), kIdentity.end(), out.begin() + offset::kIdentity);
  out[offset::kCommand] = RequestCode(code);
  Put(out, offset::kTargetMac, target);
  Put(out, offset::kHostMac, kHostMacConstant);
}

}  // namespace

void BuildSearchFrame(ConfigFrame& out) {
  BuildBroadcastRequest(out, Command::kSearch, kBroadcastMac);
}

void BuildSetParametersFrame(ConfigFrame& out, const ConfigFrame& source,
                             std::span<const std::uint8_t> name,
                             const Ipv4Address& ip, const Ipv4Address& mask,
                             const Ipv4Address& gateway) {
  const ConfigFrame copy = source;  // `out` may alias `source`
  // Assigning the whole copy keeps every opaque byte of the module's reply.
  out = copy;
  // Longer names are cut to 64 bytes and the rest of the field is zeroed: a 10-byte name fills
  // 68..77 and leaves 78..131 zero.
  const std::size_t n = std::min(name.size(), kModuleNameSize);
  std::fill_n(out.begin() + offset::kModuleName, kModuleNameSize, 0);
  std::copy_n(name.begin(), n, out.begin() + offset::kModuleName);
  out[offset::kCommand] = RequestCode(Command::kSetParameters);
  Put(out, offset::kModuleIp, ip);
  Put(out, offset::kSubnetMask, mask);
  Put(out, offset::kGateway, gateway);
  out[offset::kSetFlagA] = 1;
  out[offset::kSetFlagB] = 1;
  out[offset::kSetFlagC] = 5;
  out[offset::kSetFlagD] = 0;
  // NtpServer and PollInterval stay as the module reported them.
}

void BuildRestoreFrame(ConfigFrame& out, const ConfigFrame& source) {
  // The target is read before BuildBroadcastRequest zeroes `out`, which may be the same frame as
  // `source`.
  const MacAddress target = TargetMac(source);
  BuildBroadcastRequest(out, Command::kRestore, target);
}

void SetNtpServer(ConfigFrame& f, const Ipv4Address& server) {
  Put(f, offset::kNtpServer, server);
}

void SetPollInterval(ConfigFrame& f, std::uint16_t interval) {
  f[offset::kPollInterval] = static_cast<std::uint8_t>(interval & 0xFF);
  f[offset::kPollInterval + 1] = static_cast<std::uint8_t>(interval >> 8);
}

std::uint8_t CommandByte(const ConfigFrame& f) { return f[offset::kCommand]; }

bool HasModuleIdentity(const ConfigFrame& f) {
  // Only the 13 family bytes are compared, so any firmware version passes.
  return std::equal(kIdentityFamily.begin(), kIdentityFamily.end(), f.begin() + offset::kIdentity);
}
std::span<const std::uint8_t> ModuleVersionBytes(const ConfigFrame& f) {
  const auto first = f.begin() + offset::kIdentity;
  if (!std::equal(kIdentityVersionPrefix.begin(), kIdentityVersionPrefix.end(), first)) return {};
  const auto version = first + static_cast<std::ptrdiff_t>(kIdentityVersionPrefix.size());
  const auto last = first + static_cast<std::ptrdiff_t>(kIdentity.size());
  // The span ends at the first zero byte or at byte 19, so it holds at most five bytes.
  return {version, std::find(version, last, std::uint8_t{0})};
}
MacAddress TargetMac(const ConfigFrame& f) { return Get<6>(f, offset::kTargetMac); }
MacAddress ModuleMac(const ConfigFrame& f) { return Get<6>(f, offset::kModuleMac); }
Ipv4Address AddressAt(const ConfigFrame& f, std::size_t at) {
  // at ≤ 364 keeps at + 4 within the 368 bytes.
  if (at > kFrameSize - 4) throw std::out_of_range("AddressAt beyond the frame");
  return Get<4>(f, at);
}

std::uint16_t PollInterval(const ConfigFrame& f) {
  // Bytes 0x60 at 221 and 0xEA at 222 give 0x60 | 0xEA << 8 = 60000.
  return static_cast<std::uint16_t>(f[offset::kPollInterval] |
                                    (f[offset::kPollInterval + 1] << 8));
}

bool SameShownSettings(const ConfigFrame& a, const ConfigFrame& b) {
  struct Range {
    std::size_t first, end;
  };
  static constexpr Range kShown[] = {
      {offset::kModuleName, offset::kModuleName + kModuleNameSize},
      {offset::kModuleMac, offset::kGateway + 4},
      {offset::kNtpServer, offset::kPollInterval + 2},
  };
  static_assert(offset::kModuleMac + 6 == offset::kModuleIp && offset::kModuleIp + 4 == offset::kSubnetMask &&
                offset::kSubnetMask + 4 == offset::kGateway && offset::kNtpServer + 4 == offset::kPollInterval,
                "the shown settings lie in three unbroken ranges");
  // Bytes outside the three ranges never affect the result.
  return std::all_of(std::begin(kShown), std::end(kShown), [&](Range r) {
    return std::equal(a.begin() + r.first, a.begin() + r.end, b.begin() + r.first);
  });
}

void CopyDatagram(ConfigFrame& slot, std::span<const std::uint8_t> datagram) {
  // A shorter datagram leaves the slot's tail bytes unchanged.
  const std::size_t n = std::min(datagram.size(), kFrameSize);
  std::copy_n(datagram.begin(), n, slot.begin());
}

}  // namespace clockcfg
