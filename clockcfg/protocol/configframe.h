// The configuration frame: the one 368-byte datagram of the module protocol.
//
// Every exchange between the configurator and a clock module is one frame of
// exactly kFrameSize bytes, request and reply alike. Offsets count from 0 and
// the named ranges below include their first byte and span their width:
//
//   0..18    Identity      "CH9126_MODULE_V1.03", no terminator; a received
//                          frame is a module's answer only when its bytes
//                          0..12 are "CH9126_MODULE" (the version after it
//                          differs between firmware releases)
//   68..131  ModuleName    name bytes (GBK text), zero-filled; 64 bytes = no zero
//   140      Command       request 4/1/3, reply = request + 0x80
//   141..146 TargetMac     request: addressed module (FF.. = all); reply: the
//                          answering module, the key it is recognised by
//   147..152 HostMac       search and restore: constant 00 E0 4C 36 35 5A
//   165..170 ModuleMac     the module's MAC as shown to the operator
//   171..174 ModuleIp      IPv4, first written number at the lowest offset
//   175..178 SubnetMask
//   179..182 Gateway
//   196, 213, 214, 227     set to 1, 1, 5, 0 by a set-parameters request
//   217..220 NtpServer     IPv4 of the module's time source
//   221..222 PollInterval  unsigned 16-bit little-endian, units of 10 ms
//
// Every other byte is opaque: a set-parameters request hands back whatever the
// module itself sent there. This layer is pure: no Qt, no sockets; frames are
// plain byte arrays and are never overlaid by a struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace clockcfg {

inline constexpr std::size_t kFrameSize = 368;
using ConfigFrame = std::array<std::uint8_t, kFrameSize>;
using MacAddress = std::array<std::uint8_t, 6>;
using Ipv4Address = std::array<std::uint8_t, 4>;  // in written order

namespace offset {
inline constexpr std::size_t kIdentity = 0;
inline constexpr std::size_t kModuleName = 68;
inline constexpr std::size_t kCommand = 140;
inline constexpr std::size_t kTargetMac = 141;
inline constexpr std::size_t kHostMac = 147;
inline constexpr std::size_t kModuleMac = 165;
inline constexpr std::size_t kModuleIp = 171;
inline constexpr std::size_t kSubnetMask = 175;
inline constexpr std::size_t kGateway = 179;
inline constexpr std::size_t kSetFlagA = 196;  // 1 in a set-parameters request
inline constexpr std::size_t kSetFlagB = 213;  // 1 in a set-parameters request
inline constexpr std::size_t kSetFlagC = 214;  // 5 in a set-parameters request
inline constexpr std::size_t kNtpServer = 217;
inline constexpr std::size_t kPollInterval = 221;
inline constexpr std::size_t kSetFlagD = 227;  // 0 in a set-parameters request
}  // namespace offset

inline constexpr std::string_view kIdentity = "CH9126_MODULE_V1.03";
// The family part of the identity, the same in every firmware version.
inline constexpr std::string_view kIdentityFamily = kIdentity.substr(0, 13);
// What comes before the version in the identity ("V1.03" follows it).
inline constexpr std::string_view kIdentityVersionPrefix = kIdentity.substr(0, 14);
inline constexpr std::size_t kModuleNameSize = 64;
// Only the first 55 name bytes (68..122) are ever shown.
inline constexpr std::size_t kShownNameSize = 55;
inline constexpr MacAddress kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr MacAddress kHostMacConstant = {0x00, 0xE0, 0x4C, 0x36, 0x35, 0x5A};

static_assert(offset::kIdentity + kIdentity.size() <= offset::kModuleName);
static_assert(offset::kModuleName + kModuleNameSize <= offset::kCommand);
static_assert(offset::kTargetMac + 6 == offset::kHostMac);
static_assert(offset::kGateway + 4 <= offset::kSetFlagA);
static_assert(offset::kPollInterval + 2 <= offset::kSetFlagD);
static_assert(offset::kSetFlagD < kFrameSize);

// Command codes. A reply carries its request's code with the high bit set.
enum class Command : std::uint8_t {
  kSetParameters = 1,
  kRestore = 3,
  kSearch = 4,
};
inline constexpr std::uint8_t kReplyBit = 0x80;
constexpr std::uint8_t RequestCode(Command c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t ReplyCode(Command c) { return RequestCode(c) | kReplyBit; }

// --- Builders: each writes every byte of `out`. ---

// Identity, 4, broadcast target, the host constant; zero elsewhere.
void BuildSearchFrame(ConfigFrame& out);

// A copy of the module's stored reply `source` with the new name and network
// settings. `name` is at most kModuleNameSize bytes (the caller refuses longer
// names); the bytes after it up to 131 become zero. NtpServer and PollInterval
// keep the module's own values from `source`, so its time source is not wiped.
void BuildSetParametersFrame(ConfigFrame& out, const ConfigFrame& source,
                             std::span<const std::uint8_t> name,
                             const Ipv4Address& ip, const Ipv4Address& mask,
                             const Ipv4Address& gateway);

// Identity, 3, the TargetMac of `source`, the host constant; zero elsewhere.
void BuildRestoreFrame(ConfigFrame& out, const ConfigFrame& source);

// The module's time source in a set-parameters request built above, for a
// caller that gives it new values (the window's own command never does).
void SetNtpServer(ConfigFrame& f, const Ipv4Address& server);
// Little-endian, in units of 10 ms: 60000 is 60 EA at 221..222.
void SetPollInterval(ConfigFrame& f, std::uint16_t interval);

// --- Readers. ---

std::uint8_t CommandByte(const ConfigFrame& f);
// True when bytes 0..12 are kIdentityFamily: without it no datagram is a
// module's answer, whatever its command byte.
bool HasModuleIdentity(const ConfigFrame& f);
// The version the module reports: the identity's bytes after
// kIdentityVersionPrefix (14..18), up to the first zero byte. Empty when the
// identity does not begin with that prefix. Raw bytes, never more than five.
std::span<const std::uint8_t> ModuleVersionBytes(const ConfigFrame& f);
MacAddress TargetMac(const ConfigFrame& f);
MacAddress ModuleMac(const ConfigFrame& f);
// Throws std::out_of_range unless at + 4 <= kFrameSize (a caller's slip, never
// a property of received bytes: offsets are the constants above).
Ipv4Address AddressAt(const ConfigFrame& f, std::size_t at);
std::uint16_t PollInterval(const ConfigFrame& f);

// True when two frames agree in every byte the configurator shows or sends
// back as a setting: the whole ModuleName (68..131), ModuleMac, ModuleIp,
// SubnetMask and Gateway (165..182), NtpServer and PollInterval (217..222).
// The opaque bytes are the module's own business (it may echo a request or
// count something in them), and say nothing about which board answered.
bool SameShownSettings(const ConfigFrame& a, const ConfigFrame& b);

// Copies a received datagram over `slot` from byte 0. At most kFrameSize bytes
// are taken (a longer datagram is handled as its first 368 bytes); bytes of
// `slot` beyond a shorter datagram keep their previous contents.
void CopyDatagram(ConfigFrame& slot, std::span<const std::uint8_t> datagram);

}  // namespace clockcfg
