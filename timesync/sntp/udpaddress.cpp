/*
 * Parses dotted IPv4 text with the system's inet_pton into a host-order address.
 */
#include "udpaddress.h"

namespace timesync {

std::optional<std::uint32_t> ParseDottedIpv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  // inet_pton stores network byte order, and ntohl turns it into the host order that callers
  // expect.
  return ntohl(a.s_addr);
}

}  // namespace timesync
