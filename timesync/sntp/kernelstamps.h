// The kernel's software stamps of UDP datagrams (Linux): when a datagram
// reached this computer and when one left it, as the system saw it, rather
// than a clock the program reads once it gets to run.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace timesync::kernel_stamps {

// Room for the stamps' control messages in a recvmsg.
inline constexpr std::size_t kControlSize = 256;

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

// Takes every departure stamp waiting on `fd`'s error queue and gives the
// latest; if none is there, waits up to `wait` for one.
std::optional<std::int64_t> LatestDeparture(int fd, std::chrono::milliseconds wait = {});

}  // namespace timesync::kernel_stamps
