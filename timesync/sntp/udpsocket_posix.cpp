// POSIX sockets with the kernel's packet stamps (Linux), and glibc's asynchronous resolver for a look-up that can be
// given up on.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "kernelstamps.h"
#include "sntpclient.h"
#include "udpaddress.h"
#include "udpsocket.h"

namespace timesync {

namespace {

[[noreturn]] void ThrowSocketError(int error_number, const std::string& doing) {
  throw SntpError(SocketErrorText(doing, error_number));
}

// One look-up in flight. The resolver may go on after we stop waiting (a
// running look-up cannot be cancelled), so the request lives until both sides
// are done with it: the waiter and the resolver's completion notice.
struct PendingLookup {
  std::string name;
  addrinfo hints{};
  gaicb request{};
  std::atomic<int> holders{2};

  void Release() {
    if (holders.fetch_sub(1) == 1) {
      if (request.ar_result != nullptr) freeaddrinfo(request.ar_result);
      delete this;
    }
  }
  static void Done(sigval value) { static_cast<PendingLookup*>(value.sival_ptr)->Release(); }
};

}  // namespace

std::string SocketErrorDescription(int error_number) { return std::strerror(error_number); }

int MessageTooLongError() { return EMSGSIZE; }

Resolved ResolveIpv4(const std::string& name, int timeout_ms) {
  auto* lookup = new PendingLookup;
  lookup->name = name;
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_DGRAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_request = &lookup->hints;
  sigevent notice{};
  notice.sigev_notify = SIGEV_THREAD;
  notice.sigev_notify_function = &PendingLookup::Done;
  notice.sigev_value.sival_ptr = lookup;
  gaicb* list[] = {&lookup->request};
  if (const int rc = getaddrinfo_a(GAI_NOWAIT, list, 1, &notice); rc != 0) {
    delete lookup;  // never queued: no notice will come
    return {Resolved::Status::kNotFound, 0, gai_strerror(rc)};
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int rc = EAI_INPROGRESS;
  for (;;) {
    rc = gai_error(&lookup->request);
    if (rc != EAI_INPROGRESS) break;
    timespec wait{};
    if (timeout_ms >= 0) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) break;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<std::time_t>(ns / 1'000'000'000);
      wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const gaicb* waiting[] = {&lookup->request};
    gai_suspend(waiting, 1, timeout_ms >= 0 ? &wait : nullptr);
  }
  Resolved out;
  if (rc == EAI_INPROGRESS) {
    out.status = Resolved::Status::kTimedOut;
  } else if (rc == 0 && lookup->request.ar_result != nullptr) {
    out.status = Resolved::Status::kFound;
    out.ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(lookup->request.ar_result->ai_addr)
                         ->sin_addr.s_addr);
  } else {
    // errno belongs to the resolver's thread here, so EAI_SYSTEM gets the
    // resolver's own text rather than whatever errno this thread holds. The
    // common answers in the technician's words, the rest as the C library
    // words them (in the locale's language where it is translated).
    switch (rc) {
      case EAI_NONAME: out.detail = "没有这个名称"; break;
      case EAI_NODATA: out.detail = "该名称没有IPv4地址"; break;
      case EAI_AGAIN: out.detail = "DNS服务器暂时没有回答"; break;
      case EAI_FAIL: out.detail = "DNS服务器出错"; break;
      default: out.detail = gai_strerror(rc); break;
    }
  }
  lookup->Release();
  return out;
}

// What the kernel stamps on this socket.
struct SntpSocket::Stamping {
  bool arrivals = false;
  bool departures = false;
  std::optional<std::int64_t> sent_ns;  // of the last send, once reported
};

SntpSocket::SntpSocket() : stamping_(std::make_unique<Stamping>()) {}

SntpSocket::~SntpSocket() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void SntpSocket::Prepare() {
  if (handle_ < 0) {
    handle_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle_ < 0) ThrowSocketError(errno, "创建UDP套接字");
    const kernel_stamps::Granted granted = kernel_stamps::Enable(static_cast<int>(handle_));
    stamping_->arrivals = granted.arrivals;
    stamping_->departures = granted.departures;
  }
  // A reply that came after its query timed out must not be taken as the
  // answer to this one, nor an earlier send's stamp as this one's.
  const int fd = static_cast<int>(handle_);
  std::uint8_t scratch[1];
  while (::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT | MSG_TRUNC) >= 0) {
  }
  kernel_stamps::LatestDeparture(fd);
  stamping_->sent_ns.reset();
}

void SntpSocket::Send(const SntpPacket& packet, const Ipv4Endpoint& to) {
  const sockaddr_in address = ToSockaddr(to);
  const ssize_t sent = ::sendto(static_cast<int>(handle_), packet.data(), packet.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (sent < 0) ThrowSocketError(errno, "发送校时请求");
}

SntpSocket::Datagram SntpSocket::Receive(
    std::optional<std::chrono::steady_clock::time_point> deadline, std::uint8_t* buffer,
    std::size_t capacity) {
  using Clock = std::chrono::steady_clock;
  const int fd = static_cast<int>(handle_);
  for (;;) {
    int wait_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};  // time-out, or the wait itself failed: nothing read
    if (pfd.revents & POLLIN) break;
    // Only the error queue is ready (the departure stamp): keep it, and
    // clear a pending socket error, so the wait does not spin.
    if (const auto stamp = kernel_stamps::LatestDeparture(fd)) stamping_->sent_ns = stamp;
    int pending = 0;
    socklen_t size = sizeof(pending);
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size);
  }
  kernel_stamps::Message message(buffer, capacity);
  // MSG_TRUNC makes recvmsg report the datagram's real length.
  const ssize_t n = ::recvmsg(fd, message.header(), MSG_TRUNC);
  if (n < 0) ThrowSocketError(errno, "读取服务器回复");
  Datagram got{true, static_cast<std::size_t>(n), FromSockaddr(message.from), std::nullopt};
  if (stamping_->arrivals) got.arrived_ns = message.Stamp();
  return got;
}

std::optional<std::int64_t> SntpSocket::SentStamp(std::chrono::milliseconds wait) {
  if (!stamping_->departures || handle_ < 0) return std::nullopt;
  const int fd = static_cast<int>(handle_);
  // Waits only while no stamp of this send has come yet.
  if (const auto stamp = kernel_stamps::LatestDeparture(
          fd, stamping_->sent_ns ? std::chrono::milliseconds{} : wait))
    stamping_->sent_ns = stamp;
  return stamping_->sent_ns;
}

}  // namespace timesync
