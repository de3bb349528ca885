#include "sntpclient.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QTime>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// Warnings are on by default, so a technician running the program from a
// terminal sees why the clock was not set.
Q_LOGGING_CATEGORY(lcSntp, "timesync.sntp", QtWarningMsg)

namespace timesync {

namespace {

[[noreturn]] void ThrowSocketError(int error_number, const std::string& doing) {
  throw SntpError("Socket error " + std::to_string(error_number) + ": " +
                  std::strerror(error_number) + " (" + doing + ")");
}

}  // namespace

LocalInstant LocalNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return FromCalendar(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                      t.msec());
}

double SystemTimeBias() {
#ifdef _WIN32
  TIME_ZONE_INFORMATION tz{};
  LONG minutes = 0;
  switch (GetTimeZoneInformation(&tz)) {
    case TIME_ZONE_ID_UNKNOWN: minutes = tz.Bias; break;
    case TIME_ZONE_ID_STANDARD: minutes = tz.Bias + tz.StandardBias; break;
    case TIME_ZONE_ID_DAYLIGHT: minutes = tz.Bias + tz.DaylightBias; break;
    default: {
      char text[512] = {};
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     GetLastError(), 0, text, sizeof(text), nullptr);
      throw SntpError(text);
    }
  }
  return minutes / 1440.0;
#else
  // tm_gmtoff is local minus UTC in seconds, daylight saving included.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr)
    throw SntpError(std::string("Cannot read the local time zone: ") + std::strerror(errno));
  return -static_cast<double>(local.tm_gmtoff) / kSecondsPerDay;
#endif
}

// One IPv4 UDP socket, created at the first send and kept for the life of the
// client; the system picks its local port.
class TSntpClient::Socket {
 public:
  struct Datagram {
    std::size_t length = 0;  // 0 when nothing came
    sockaddr_in from{};
  };

  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }

  static sockaddr_in Resolve(const QString& host, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty()) throw SntpError("No server address given");
    if (inet_pton(AF_INET, name.constData(), &to.sin_addr) == 1) return to;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
      const std::string why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
      throw SntpError("Cannot resolve host \"" + name.toStdString() + "\": " + why);
    }
    to.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return to;
  }

  void Send(const SntpPacket& packet, const sockaddr_in& to) {
    if (fd_ < 0) {
      fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) ThrowSocketError(errno, "creating the UDP socket");
    }
    DropStaleDatagrams();
    const ssize_t sent = ::sendto(fd_, packet.data(), packet.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (sent < 0) ThrowSocketError(errno, "sending the request");
  }

  // Waits up to timeout_ms (negative: no limit) and reads one datagram into
  // `buffer`. A datagram longer than `capacity` is a read failure.
  Datagram Receive(int timeout_ms, std::uint8_t* buffer, std::size_t capacity) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd pfd{fd_, POLLIN, 0};
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      const int ready = ::poll(&pfd, 1, wait_ms);
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      return {};  // time-out, or the wait itself failed: nothing read
    }
    Datagram d;
    socklen_t from_size = sizeof(d.from);
    // MSG_TRUNC makes recvfrom report the datagram's real length.
    const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&d.from), &from_size);
    if (n < 0) ThrowSocketError(errno, "reading the reply");
    if (static_cast<std::size_t>(n) > capacity)
      throw SntpError("Socket error " + std::to_string(EMSGSIZE) + ": " +
                      std::strerror(EMSGSIZE) + " (a reply of " + std::to_string(n) +
                      " bytes, more than " + std::to_string(capacity) + ")");
    d.length = static_cast<std::size_t>(n);
    return d;
  }

 private:
  // A reply that came after its query timed out must not be taken as the
  // answer to this one.
  void DropStaleDatagrams() {
    std::uint8_t scratch[1];
    while (::recv(fd_, scratch, sizeof(scratch), MSG_DONTWAIT | MSG_TRUNC) >= 0) {
    }
  }

  int fd_ = -1;
};

TSntpClient::TSntpClient() : TSntpClient(Seams{}) {}
TSntpClient::TSntpClient(Seams seams) : seams_(std::move(seams)) {}
TSntpClient::~TSntpClient() = default;

double TSntpClient::LocalTimeBias() const { return seams_.bias(); }

NtpTimestamp TSntpClient::ToNtpTimestamp(LocalInstant x) const {
  return timesync::ToNtpTimestamp(x, LocalTimeBias());
}

LocalInstant TSntpClient::FromNtpTimestamp(std::uint32_t seconds,
                                           std::uint32_t fraction) const {
  return timesync::FromNtpTimestamp({seconds, fraction}, LocalTimeBias());
}

bool TSntpClient::ReplyIsUnusable(const SntpPacket& reply) const {
  return timesync::ReplyIsUnusable(reply, StratumCheck);
}

LocalInstant TSntpClient::QueryServerTime() {
  if (Port < 0 || Port > 65535)
    throw SntpError("Port " + std::to_string(Port) + " is outside 0 to 65535");
  const SntpPacket request = BuildSntpRequest(ToNtpTimestamp(seams_.now()));
  buffer_size_ = static_cast<int>(kSntpPacketSize);

  const sockaddr_in server = Socket::Resolve(Host, Port);
  if (!socket_) socket_ = std::make_unique<Socket>();
  socket_->Send(request, server);

  SntpPacket reply{};
  const Socket::Datagram got = socket_->Receive(ReceiveTimeout, reply.data(), reply.size());
  if (got.from.sin_addr.s_addr != server.sin_addr.s_addr ||
      got.from.sin_port != server.sin_port || got.length < kSntpPacketSize)
    return kNoTime;

  // Work on locals so that an exception of the zone bias leaves every field
  // as it was.
  const LocalInstant t4 = seams_.now();
  const auto at = [&](std::size_t offset) {
    const NtpTimestamp ts = ReadTimestamp(reply, offset);
    return FromNtpTimestamp(ts.seconds, ts.fraction);
  };
  const LocalInstant t1 = at(sntp_offset::kOriginate);
  const LocalInstant t2 = at(sntp_offset::kReceive);
  const LocalInstant t3 = at(sntp_offset::kTransmit);

  arrival_time_ = t4;
  origin_time_ = t1;
  server_receive_time_ = t2;
  server_transmit_time_ = t3;
  path_delay_ = (t4 - t1) - (t3 - t2);
  clock_offset_ = ((t2 - t1) + (t3 - t4)) / 2;

  return ReplyIsUnusable(reply) ? kNoTime : server_transmit_time_;
}

bool TSntpClient::SetClockFromServer(ClockSetter& setter) {
  LocalInstant got = kNoTime;
  try {
    got = QueryServerTime();
  } catch (const std::exception& e) {
    qCWarning(lcSntp).noquote() << "Clock not set: the exchange with" << Host << "port"
                                << Port << "failed:" << e.what();
    throw;
  }
  if (got == kNoTime) {
    qCWarning(lcSntp).noquote() << "Clock not set: no usable reply from" << Host << "port"
                                << Port;
    return false;
  }
  const LocalInstant target = (origin_time_ + clock_offset_) + path_delay_;
  if (!SetSystemClock(target, setter)) {
    qCWarning(lcSntp) << "Clock not set: the system refused (no right to set the clock, "
                         "or the date was not accepted)";
    return false;
  }
  return true;
}

}  // namespace timesync
