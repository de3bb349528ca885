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
#endif

#include "udpsocket.h"

// Warnings are on by default, so a technician running the program from a
// terminal sees why the clock was not set.
Q_LOGGING_CATEGORY(lcSntp, "timesync.sntp", QtWarningMsg)

namespace timesync {

namespace {

std::string Detail(int error_number) {
  return "（错误" + std::to_string(error_number) + "：" + SocketErrorDescription(error_number) +
         "）";
}

// How long a reply that has come may wait for the system's report of its
// request's departure. The report is made as the request leaves, before any
// reply can come, so it is there at once where the system makes it at all.
constexpr std::chrono::milliseconds kSentStampWait{2};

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
         "字节" + Detail(MessageTooLongError());
}

std::string ZoneUnreadableText(int error_number) {
  return "无法读取本机时区" + Detail(error_number);
}

double BuildDayUtc() {
  constexpr double kUnixEpochDays = 25'569.0;  // 1899-12-30 to 1970-01-01
  return kUnixEpochDays + static_cast<double>(TIMESYNC_BUILD_UNIX_DAY);
}

LocalInstant LocalNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return FromCalendar(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                      t.msec());
}

std::int64_t UtcNowMicroseconds() {
#ifdef _WIN32
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;  // 100 ns since 1601
  const std::int64_t ticks =
      (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - kUnixEpochTicks) / 10;
#else
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
#endif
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

// The platform's socket (udpsocket.h).
class TSntpClient::Socket : public SntpSocket {};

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
  lookup_timed_out_ = false;

  const std::string host = Host.trimmed().toStdString();
  if (host.empty()) throw SntpError(NoServerText());
  Ipv4Endpoint server{0, static_cast<std::uint16_t>(Port)};
  if (const auto dotted = ParseDottedIpv4(host)) {
    server.address = *dotted;
  } else {
    const Resolved found = seams_.resolve(host, ReceiveTimeout);
    if (found.status == Resolved::Status::kTimedOut) {
      qCWarning(lcSntp).noquote() << "no answer: looking up" << Host.trimmed() << "took more than"
                                  << ReceiveTimeout << "ms";
      lookup_timed_out_ = true;
      return kNoTime;
    }
    if (found.status == Resolved::Status::kNotFound)
      throw SntpError(UnresolvedText(host, found.detail));
    server.address = found.ipv4;
  }
  // Stamped only now: the transmit time is T1, and a look-up that took a
  // second before it would add half a second to the offset.
  const NtpTimestamp sent = WithRandomBelowMillisecond(
      ToNtpTimestamp(seams_.now()), QRandomGenerator::system()->generate());
  const SntpPacket request = BuildSntpRequest(sent);
  if (!socket_) socket_ = std::make_unique<Socket>();
  socket_->Prepare();
  const std::int64_t sent_us = seams_.clock_us();
  socket_->Send(request, server);

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (ReceiveTimeout >= 0) deadline = Clock::now() + std::chrono::milliseconds(ReceiveTimeout);
  SntpPacket reply{};
  std::int64_t arrived_ns = 0;
  for (bool first = true;; first = false) {
    // A stream of dropped datagrams must not keep the wait going past the
    // time-out.
    if (!first && deadline && Clock::now() >= *deadline) return kNoTime;
    const Socket::Datagram got = socket_->Receive(deadline, reply.data(), reply.size());
    if (!got.arrived) return kNoTime;  // time-out
    arrived_ns = seams_.system_stamps && got.arrived_ns ? *got.arrived_ns
                                                        : seams_.clock_us() * 1000;
    // Anyone can send to our port: only the server's address and port, and
    // only the echo of this request's transmit timestamp, make an answer.
    if (got.from != server) {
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
  last_reply_ = reply;
  // At full resolution, with the system's stamps where it gives them: the
  // step the clock is set by, and what a watch reads.
  std::optional<std::int64_t> sent_ns;
  if (seams_.system_stamps) sent_ns = socket_->SentStamp(kSentStampWait);
  last_fine_ = {sent_ns.value_or(sent_us * 1000),
                UnixNanoseconds(ReadTimestamp(reply, sntp_offset::kReceive)),
                UnixNanoseconds(ReadTimestamp(reply, sntp_offset::kTransmit)), arrived_ns};

  last_fault_ = CheckReplyHeader(reply, StratumCheck);
  if (last_fault_ == ReplyFault::kNone)
    last_fault_ = CheckReplyTimes(times, seams_.earliest_utc,
                                  static_cast<std::int8_t>(reply[sntp_offset::kPrecision]));
  if (last_fault_ != ReplyFault::kNone) {
    qCWarning(lcSntp).noquote() << "unusable reply from" << Host.trimmed() << "port" << Port
                                << QString::fromUtf8(ReplyFaultText(last_fault_));
    return kNoTime;
  }
  // The target's calendar fields, for a setter that takes them, stay the
  // millisecond target of the exchange.
  fine_times_ = last_fine_;
  const double offset_utc = ((times.t2 - times.t1) + (times.t3 - times.t4)) / 2;
  // The time at the reply's arrival is the arrival corrected by the offset;
  // the server's hold is already out of the offset.
  const double target_utc = times.t4 + offset_utc;
  last_step_ = MakeClockStep(target_utc, t4 + clock_offset_, FineStepFromArrivalUs(last_fine_), true);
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
