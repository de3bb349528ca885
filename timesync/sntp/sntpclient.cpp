#include "sntpclient.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTime>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// Warnings are on by default, so a technician running the program from a
// terminal sees why the clock was not set.
Q_LOGGING_CATEGORY(lcSntp, "timesync.sntp", QtWarningMsg)

namespace timesync {

namespace {

[[noreturn]] void ThrowSocketError(int error_number, const std::string& doing) {
  throw SntpError(SocketErrorText(doing, error_number));
}

std::string Detail(int error_number) {
  return "（错误" + std::to_string(error_number) + "：" + std::strerror(error_number) + "）";
}

}  // namespace

std::string NoServerText() { return "未填写服务器地址"; }

std::string PortOutOfRangeText(int port) {
  return "服务器端口号" + std::to_string(port) + "无效，应为0到65535";
}

std::string UnresolvedText(const std::string& host, const std::string& detail) {
  return "无法解析服务器地址“" + host + "”（" + detail + "）";
}

std::string SocketErrorText(const std::string& doing, int error_number) {
  return doing + "失败" + Detail(error_number);
}

std::string ReplyTooLongText(std::size_t length, std::size_t capacity) {
  return "服务器回复过长：" + std::to_string(length) + "字节，应为" + std::to_string(capacity) +
         "字节" + Detail(EMSGSIZE);
}

std::string ZoneUnreadableText(int error_number) {
  return "无法读取本机时区" + Detail(error_number);
}

double BuildDayUtc() {
  constexpr double kUnixEpochDays = 25'569.0;  // 1899-12-30 to 1970-01-01
  return kUnixEpochDays + static_cast<double>(TIMESYNC_BUILD_UNIX_DAY);
}

#ifndef _WIN32
namespace {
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
    // resolver's own text rather than whatever errno this thread holds.
    out.detail = gai_strerror(rc);
  }
  lookup->Release();
  return out;
}
#endif

LocalInstant LocalNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return FromCalendar(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                      t.msec());
}

std::int64_t UtcNowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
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
    throw SntpError(ZoneUnreadableText(errno));
  return -static_cast<double>(local.tm_gmtoff) / kSecondsPerDay;
#endif
}

// One IPv4 UDP socket, created at the first send and kept for the life of the
// client; the system picks its local port.
class TSntpClient::Socket {
 public:
  struct Datagram {
    bool arrived = false;    // false: time-out
    std::size_t length = 0;
    sockaddr_in from{};
  };

  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }

  void Send(const SntpPacket& packet, const sockaddr_in& to) {
    if (fd_ < 0) {
      fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) ThrowSocketError(errno, "创建UDP套接字");
    }
    DropStaleDatagrams();
    const ssize_t sent = ::sendto(fd_, packet.data(), packet.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (sent < 0) ThrowSocketError(errno, "发送校时请求");
  }

  // Waits until `deadline` (none: no limit) and reads one datagram into
  // `buffer`; its real length may exceed `capacity`.
  Datagram Receive(std::optional<std::chrono::steady_clock::time_point> deadline,
                   std::uint8_t* buffer, std::size_t capacity) {
    using Clock = std::chrono::steady_clock;
    pollfd pfd{fd_, POLLIN, 0};
    for (;;) {
      int wait_ms = -1;
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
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
    if (n < 0) ThrowSocketError(errno, "读取服务器回复");
    d.arrived = true;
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
  if (Port < 0 || Port > 65535) throw SntpError(PortOutOfRangeText(Port));
  buffer_size_ = static_cast<int>(kSntpPacketSize);

  const std::string host = Host.trimmed().toStdString();
  if (host.empty()) throw SntpError(NoServerText());
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(Port));
  if (inet_pton(AF_INET, host.c_str(), &server.sin_addr) != 1) {
    const Resolved found = seams_.resolve(host, ReceiveTimeout);
    if (found.status == Resolved::Status::kTimedOut) {
      qCWarning(lcSntp).noquote() << "no answer: looking up" << Host.trimmed() << "took more than"
                                  << ReceiveTimeout << "ms";
      return kNoTime;
    }
    if (found.status == Resolved::Status::kNotFound)
      throw SntpError(UnresolvedText(host, found.detail));
    server.sin_addr.s_addr = htonl(found.ipv4);
  }
  // Stamped only now: the transmit time is T1, and a look-up that took a
  // second before it would add half a second to the offset.
  const NtpTimestamp sent = WithRandomBelowMillisecond(
      ToNtpTimestamp(seams_.now()), QRandomGenerator::system()->generate());
  const SntpPacket request = BuildSntpRequest(sent);
  if (!socket_) socket_ = std::make_unique<Socket>();
  const std::int64_t sent_us = seams_.clock_us();
  socket_->Send(request, server);

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (ReceiveTimeout >= 0) deadline = Clock::now() + std::chrono::milliseconds(ReceiveTimeout);
  SntpPacket reply{};
  std::int64_t arrived_us = 0;
  for (bool first = true;; first = false) {
    // A stream of dropped datagrams must not keep the wait going past the
    // time-out.
    if (!first && deadline && Clock::now() >= *deadline) return kNoTime;
    const Socket::Datagram got = socket_->Receive(deadline, reply.data(), reply.size());
    if (!got.arrived) return kNoTime;  // time-out
    arrived_us = seams_.clock_us();
    // Anyone can send to our port: only the server's address and port, and
    // only the echo of this request's transmit timestamp, make an answer.
    if (got.from.sin_addr.s_addr != server.sin_addr.s_addr ||
        got.from.sin_port != server.sin_port) {
      qCInfo(lcSntp) << "dropped a datagram from another sender";
      continue;
    }
    // A datagram too short to carry the echo cannot answer this request, and
    // a long one is the server's over-long answer only if its first 48 bytes
    // carry it: anything else would let a forgery end the exchange early.
    if (got.length < kSntpPacketSize) {
      qCWarning(lcSntp) << "dropped a datagram of" << got.length << "bytes from the server";
      continue;
    }
    if (!AnswersRequest(reply, sent)) {
      qCWarning(lcSntp) << "dropped a reply whose originate timestamp is not our request's";
      continue;
    }
    if (got.length > kSntpPacketSize)
      throw SntpError(ReplyTooLongText(got.length, kSntpPacketSize));
    break;
  }

  // Work on locals so that an exception of the zone bias leaves every field
  // as it was.
  const LocalInstant t4 = seams_.now();
  const double t4_utc = t4 + LocalTimeBias();
  const auto at = [&](std::size_t offset) {
    const NtpTimestamp ts = ReadTimestamp(reply, offset);
    return FromNtpTimestamp(ts.seconds, ts.fraction);
  };
  const LocalInstant t1 = at(sntp_offset::kOriginate);
  const LocalInstant t2 = at(sntp_offset::kReceive);
  const LocalInstant t3 = at(sntp_offset::kTransmit);
  // The same times in UTC: what the clock is set from, and what the checks
  // compare, whatever the zone did between the conversions.
  const auto utc = [&](std::size_t offset) {
    return timesync::FromNtpTimestamp(ReadTimestamp(reply, offset), 0.0);
  };
  const ExchangeTimes times{utc(sntp_offset::kOriginate), utc(sntp_offset::kReceive),
                            utc(sntp_offset::kTransmit), t4_utc};

  arrival_time_ = t4;
  origin_time_ = t1;
  server_receive_time_ = t2;
  server_transmit_time_ = t3;
  path_delay_ = (t4 - t1) - (t3 - t2);
  clock_offset_ = ((t2 - t1) + (t3 - t4)) / 2;
  last_stratum_ = reply[sntp_offset::kStratum];

  last_fault_ = CheckReplyHeader(reply, StratumCheck);
  if (last_fault_ == ReplyFault::kNone)
    last_fault_ = CheckReplyTimes(times, seams_.earliest_utc,
                                  static_cast<std::int8_t>(reply[sntp_offset::kPrecision]));
  if (last_fault_ != ReplyFault::kNone) {
    qCWarning(lcSntp).noquote() << "unusable reply from" << Host.trimmed() << "port" << Port
                                << QString::fromUtf8(ReplyFaultText(last_fault_));
    return kNoTime;
  }
  // The step at full resolution; the target's calendar fields, for a setter
  // that takes them, stay the millisecond target of the exchange.
  const FineExchangeTimes fine{sent_us * 1000,
                               UnixNanoseconds(ReadTimestamp(reply, sntp_offset::kReceive)),
                               UnixNanoseconds(ReadTimestamp(reply, sntp_offset::kTransmit)),
                               arrived_us * 1000};
  const double offset_utc = ((times.t2 - times.t1) + (times.t3 - times.t4)) / 2;
  const double target_utc = times.t4 + offset_utc - (times.t3 - times.t2);
  last_step_ = MakeClockStep(target_utc, (t1 + clock_offset_) + path_delay_,
                             FineStepFromArrivalUs(fine), true);
  return server_transmit_time_;
}

bool TSntpClient::SetClockFromServer(ClockSetter& setter, bool interactive) {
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
  // The setter logs why it refused, if it does.
  ClockStep step = last_step_;
  step.interactive = interactive;
  return SetSystemClock(step, setter);
}

}  // namespace timesync
