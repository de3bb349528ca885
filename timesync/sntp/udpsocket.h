// The SNTP client's UDP socket and the system's error texts, one
// implementation per platform (udpsocket_posix.cpp, udpsocket_windows.cpp).
// The bounded name look-up, ResolveIpv4 (sntpclient.h), lives there too.
//
// Addresses and ports are in host order here; the implementations convert.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// One IPv4 UDP socket, created at the first exchange and kept until
// destroyed; the system picks its local port. Failures throw SntpError.
//
// Beside each datagram it gives the system's own stamps of the exchange where
// the system has them, in nanoseconds since 1970-01-01 00:00 UTC by this
// computer's clock: when the reply came in and when the request went out,
// taken where the packet passes the network stack, not when this program
// gets to run. Linux stamps both in the kernel (SO_TIMESTAMPING, software
// stamps; SO_TIMESTAMPNS for arrivals on kernels without it). Windows stamps
// arrivals where the adapter is set up for Winsock timestamps
// (SIO_TIMESTAMPING); the caller reads its own clock where a stamp is missing.
// A stamp of a performance counter turned into this computer's clock: the
// counter read `stamp` when the clock read `now_ns` minus the stamp's age
// (`counter_now` - `stamp`, at `per_second` counts a second). Nullopt for a
// reading from outside the exchange, sent at `counter_at_send`: from before
// the send or after now, as a network card's own clock would give.
inline std::optional<std::int64_t> CounterStampToClock(std::int64_t stamp,
                                                       std::int64_t counter_at_send,
                                                       std::int64_t counter_now,
                                                       std::int64_t per_second,
                                                       std::int64_t now_ns) {
  if (per_second <= 0 || stamp < counter_at_send || stamp > counter_now) return std::nullopt;
  const std::int64_t age = counter_now - stamp;
  constexpr std::int64_t kNs = 1'000'000'000;
  return now_ns - (age / per_second * kNs + age % per_second * kNs / per_second);
}

class SntpSocket {
 public:
  struct Datagram {
    bool arrived = false;  // false: time-out
    std::size_t length = 0;  // the datagram's real length, maybe above capacity
    Ipv4Endpoint from;
    std::optional<std::int64_t> arrived_ns;  // the system's stamp of its arrival
  };

  SntpSocket();
  ~SntpSocket();
  SntpSocket(const SntpSocket&) = delete;
  SntpSocket& operator=(const SntpSocket&) = delete;

  // Creates the socket if need be and throws away what earlier exchanges
  // left unread: datagrams, and the stamps of earlier sends. Called before
  // the caller reads its clock for the send, so that the clearing does not
  // lie between that reading and the send.
  void Prepare();
  // Sends one datagram (after Prepare).
  void Send(const SntpPacket& packet, const Ipv4Endpoint& to);
  // Waits until `deadline` (none: no limit) and reads one datagram into
  // `buffer`, at most `capacity` bytes of it.
  Datagram Receive(std::optional<std::chrono::steady_clock::time_point> deadline,
                   std::uint8_t* buffer, std::size_t capacity);
  // The system's stamp of the departure of the last datagram sent, waiting at
  // most `wait` for it to be reported; nullopt where the system gives none.
  std::optional<std::int64_t> SentStamp(std::chrono::milliseconds wait);

 private:
  struct Stamping;  // the platform's stamping state
  std::intptr_t handle_ = -1;
  std::unique_ptr<Stamping> stamping_;
};

}  // namespace timesync
