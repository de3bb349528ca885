// The kernel's software stamps of UDP datagrams on Linux.
#include "kernelstamps.h"

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace timesync::kernel_stamps {

namespace {

std::int64_t Nanoseconds(const timespec& t) {
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

// Software stamps only: a network card's own clock is not this computer's.
// The departure stamp comes back on the error queue without the packet
// (OPT_TSONLY), so nothing of the datagram is read twice.
Granted Enable(int fd) {
  const int wanted = SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_TX_SOFTWARE |
                     SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;
  if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &wanted, sizeof(wanted)) == 0)
    return {true, true};
  const int on = 1;
  return {::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0, false};
}

Message::Message(void* data, std::size_t size) : part_{data, size} {
  header_.msg_name = &from;
  header_.msg_namelen = sizeof(from);
  header_.msg_iov = &part_;
  header_.msg_iovlen = 1;
  header_.msg_control = control_;
  header_.msg_controllen = sizeof(control_);
}

std::optional<std::int64_t> StampOf(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    timespec t{};
    if (c->cmsg_type == SCM_TIMESTAMPING && c->cmsg_len >= CMSG_LEN(sizeof(scm_timestamping))) {
      scm_timestamping all{};
      std::memcpy(&all, CMSG_DATA(c), sizeof(all));
      t = all.ts[0];  // [0] software, [2] hardware
    } else if (c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      std::memcpy(&t, CMSG_DATA(c), sizeof(t));
    } else {
      continue;
    }
    if (t.tv_sec != 0 || t.tv_nsec != 0) return Nanoseconds(t);
  }
  return std::nullopt;
}

namespace {

// Reads what the error queue holds, without waiting, and gives the latest
// departure stamp among it. A socket without IP_RECVERR gets nothing else
// there.
std::optional<std::int64_t> ReadDepartureStamps(int fd) {
  std::optional<std::int64_t> latest;
  for (;;) {
    unsigned char data[64];
    Message message(data, sizeof(data));
    if (::recvmsg(fd, message.header(), MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
    bool departure = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(message.header()); c != nullptr;
         c = CMSG_NXTHDR(message.header(), c)) {
      if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR &&
          c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
        sock_extended_err error{};
        std::memcpy(&error, CMSG_DATA(c), sizeof(error));
        departure = error.ee_errno == ENOMSG && error.ee_origin == SO_EE_ORIGIN_TIMESTAMPING &&
                    error.ee_info == SCM_TSTAMP_SND;
      }
    }
    if (const auto stamp = message.Stamp(); departure && stamp) latest = stamp;
  }
  return latest;
}

}  // namespace

std::optional<std::int64_t> LatestDeparture(int fd, std::chrono::milliseconds wait) {
  std::optional<std::int64_t> latest = ReadDepartureStamps(fd);
  if (!latest && wait.count() > 0) {
    // No events asked: poll reports the error queue as POLLERR.
    pollfd pfd{fd, 0, 0};
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) > 0) latest = ReadDepartureStamps(fd);
  }
  return latest;
}

}  // namespace timesync::kernel_stamps
