// The SNTP client's UDP socket and the system's error texts, one
// implementation per platform (udpsocket_posix.cpp, udpsocket_windows.cpp).
// The bounded name look-up, ResolveIpv4 (sntpclient.h), lives there too.
//
// Addresses and ports are in host order here; the implementations convert.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sntppacket.h"

namespace timesync {

struct Ipv4Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

// Dotted IPv4 text ("192.168.0.69") as the system reads it; nullopt for a
// host name or anything else.
std::optional<std::uint32_t> ParseDottedIpv4(const std::string& text);

// The system's description of a socket-layer error number (errno on POSIX,
// a Winsock code on Windows), in UTF-8.
std::string SocketErrorDescription(int error_number);
// The error number of a datagram longer than the receive buffer.
int MessageTooLongError();

// One IPv4 UDP socket, created at the first send and kept until destroyed;
// the system picks its local port. Failures throw SntpError.
class SntpSocket {
 public:
  struct Datagram {
    bool arrived = false;  // false: time-out
    std::size_t length = 0;  // the datagram's real length, maybe above capacity
    Ipv4Endpoint from;
  };

  SntpSocket() = default;
  ~SntpSocket();
  SntpSocket(const SntpSocket&) = delete;
  SntpSocket& operator=(const SntpSocket&) = delete;

  // Throws away what earlier exchanges left unread, then sends.
  void Send(const SntpPacket& packet, const Ipv4Endpoint& to);
  // Waits until `deadline` (none: no limit) and reads one datagram into
  // `buffer`, at most `capacity` bytes of it.
  Datagram Receive(std::optional<std::chrono::steady_clock::time_point> deadline,
                   std::uint8_t* buffer, std::size_t capacity);

 private:
  void DropStaleDatagrams();
  std::intptr_t handle_ = -1;
};

}  // namespace timesync
