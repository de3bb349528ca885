// The kernel's software stamps of UDP datagrams (Linux): when a datagram
// reached this computer and when one left it, as the system saw it, rather
// than a clock the program reads once it gets to run.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace timesync::kernel_stamps {

struct Granted {
  bool arrivals = false;
  bool departures = false;
};

// Asks for software stamps of the datagrams `fd` receives and sends, and
// says which of them the system grants.
Granted Enable(int fd);

// The software stamp among a received message's control data (a datagram's
// arrival), in nanoseconds since 1970-01-01 UTC, if it has one.
std::optional<std::int64_t> StampOf(msghdr& message);

// One message for recvmsg: the datagram into `data`, its sender into
// `from`, and room for the stamps' control data.
class Message {
 public:
  Message(void* data, std::size_t size);
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  msghdr* header() { return &header_; }
  // The stamp the last recvmsg into this message brought, if any.
  std::optional<std::int64_t> Stamp() { return StampOf(header_); }

  sockaddr_in from{};

 private:
  iovec part_;
  alignas(cmsghdr) unsigned char control_[256];
  msghdr header_{};
};

// Takes every departure stamp waiting on `fd`'s error queue and gives the
// latest; if none is there, waits up to `wait` for one.
std::optional<std::int64_t> LatestDeparture(int fd, std::chrono::milliseconds wait = {});

}  // namespace timesync::kernel_stamps
