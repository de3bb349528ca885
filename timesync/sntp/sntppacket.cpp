#include "sntppacket.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace timesync {
namespace {

constexpr std::uint64_t kEraLength = std::uint64_t{1} << 32;  // seconds

void PutBigEndian32(std::span<std::uint8_t, 4> out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t GetBigEndian32(std::span<const std::uint8_t, 4> in) {
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
         (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}

}  // namespace

// The instant is first taken to the nearest 10 microseconds, and the
// fraction of that count is rounded up. A LocalInstant is only as fine as its
// double (about 0.6 us today, 1.3 us after 2079), so cutting the raw product
// would put many whole-millisecond instants a hair below their millisecond:
// the server echoes the request's transmit time, and the millisecond cut on
// reading it back would then lose a whole millisecond of the originate time
// (T1). This way every whole-millisecond instant comes back unchanged.
NtpTimestamp ToNtpTimestamp(LocalInstant x, double bias_days) {
  constexpr std::int64_t kStepsPerDay = 8'640'000'000;  // 10 us steps
  constexpr std::int64_t kStepsPerSecond = 100'000;
  const double day = std::floor(x);
  if (!std::isfinite(day) || std::fabs(day) > 1e8) return {};
  // Whole days exactly in integers; only the time of day and the bias (both
  // small) go through floating point, so their rounding stays far below 10 us.
  const std::int64_t steps =
      (static_cast<std::int64_t>(day) - 2) * kStepsPerDay +
      std::llround((x - day) * double(kStepsPerDay) + bias_days * double(kStepsPerDay));
  std::int64_t seconds = steps / kStepsPerSecond;
  std::int64_t steps_of_second = steps % kStepsPerSecond;
  if (steps_of_second < 0) {
    steps_of_second += kStepsPerSecond;
    --seconds;
  }
  NtpTimestamp ts;
  ts.seconds = static_cast<std::uint32_t>(seconds);  // modulo 2^32
  ts.fraction = static_cast<std::uint32_t>(
      ((static_cast<std::uint64_t>(steps_of_second) << 32) + kStepsPerSecond - 1) /
      kStepsPerSecond);
  return ts;
}

LocalInstant FromNtpTimestamp(NtpTimestamp ts, double bias_days) {
  // RFC 4330 section 3: top bit set, 1968..2036 (era 0); clear, 2036..2104 (era 1).
  std::uint64_t seconds = ts.seconds;
  if ((ts.seconds & 0x8000'0000u) == 0) seconds += kEraLength;
  // The fraction is cut to whole milliseconds (0..999), never rounded up.
  const std::uint64_t ms = (std::uint64_t{ts.fraction} * 1000) >> 32;
  const double utc_days_since_1900 =
      static_cast<double>(seconds * 1000 + ms) / kMillisecondsPerDay;
  return utc_days_since_1900 + 2.0 - bias_days;
}

void WriteTimestamp(SntpPacket& p, std::size_t at, NtpTimestamp ts) {
  if (at + 8 > kSntpPacketSize) return;
  const auto bytes = std::span<std::uint8_t, kSntpPacketSize>(p).subspan(at);
  PutBigEndian32(bytes.first<4>(), ts.seconds);
  PutBigEndian32(bytes.subspan(4).first<4>(), ts.fraction);
}

SntpPacket BuildSntpRequest(NtpTimestamp transmit) {
  SntpPacket p{};
  p[sntp_offset::kFlags] = 0x1B;  // leap 0, version 3, mode 3 (client)
  WriteTimestamp(p, sntp_offset::kTransmit, transmit);
  return p;
}

NtpTimestamp ReadTimestamp(const SntpPacket& p, std::size_t at) {
  if (at + 8 > kSntpPacketSize) return {};
  const auto bytes = std::span<const std::uint8_t, kSntpPacketSize>(p);
  return {GetBigEndian32(bytes.subspan(at).first<4>()),
          GetBigEndian32(bytes.subspan(at + 4).first<4>())};
}

const char* ReplyFaultText(ReplyFault fault) {
  switch (fault) {
    case ReplyFault::kNone: return "回复可用";
    case ReplyFault::kLeapAlarm: return "服务器时钟未同步（闰秒指示为3）";
    case ReplyFault::kZeroTransmit: return "服务器发送时间为零";
    case ReplyFault::kBadStratum: return "服务器层级无效（应为1到15）";
    case ReplyFault::kNotServerMode: return "回复不是服务器模式（模式应为4）";
    case ReplyFault::kBadVersion: return "回复版本号无效（应为1到4）";
    case ReplyFault::kReceiveAfterTransmit: return "服务器接收时间晚于发送时间";
    case ReplyFault::kNegativeDelay: return "往返延迟为负";
    case ReplyFault::kBeforeBuild: return "服务器时间早于本程序的编译日期";
  }
  return "";
}

ReplyFault CheckReplyHeader(const SntpPacket& reply, bool stratum_check) {
  const std::uint8_t flags = reply[sntp_offset::kFlags];
  if ((flags >> 6) == 3) return ReplyFault::kLeapAlarm;
  if (ReadTimestamp(reply, sntp_offset::kTransmit) == NtpTimestamp{})
    return ReplyFault::kZeroTransmit;
  const std::uint8_t stratum = reply[sntp_offset::kStratum];
  if (stratum_check && (stratum == 0 || stratum > 15)) return ReplyFault::kBadStratum;
  // A client request (3), a broadcast (5) or a control message (6, 7)
  // mirrored back is not a server's answer.
  if ((flags & 7) != 4) return ReplyFault::kNotServerMode;
  const int version = (flags >> 3) & 7;
  if (version < 1 || version > 4) return ReplyFault::kBadVersion;
  return ReplyFault::kNone;
}

ReplyFault CheckReplyTimes(const ExchangeTimes& t, double earliest, std::int8_t precision) {
  if (t.t2 > t.t3) return ReplyFault::kReceiveAfterTransmit;
  const double delay_ms = ((t.t4 - t.t1) - (t.t3 - t.t2)) * kMillisecondsPerDay;
  const double tick_ms = std::min(std::ldexp(1000.0, precision), kMaxPrecisionAllowanceMs);
  if (delay_ms < -(kDelayToleranceMs + tick_ms)) return ReplyFault::kNegativeDelay;
  if (t.t3 < earliest) return ReplyFault::kBeforeBuild;
  return ReplyFault::kNone;
}

std::int64_t UnixNanoseconds(NtpTimestamp ts) {
  constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;  // 1900-01-01 to 1970-01-01
  std::int64_t seconds = ts.seconds;
  if ((ts.seconds & 0x8000'0000u) == 0) seconds += static_cast<std::int64_t>(kEraLength);
  const std::int64_t ns = static_cast<std::int64_t>(
      (std::uint64_t{ts.fraction} * 1'000'000'000 + (std::uint64_t{1} << 31)) >> 32);
  return (seconds - kNtpToUnixSeconds) * 1'000'000'000 + ns;
}

std::int64_t FineClockOffset(const FineExchangeTimes& t) {
  // Halved before the sum, so that no pair of times, however far apart,
  // overflows; the odd nanoseconds are added back.
  const std::int64_t out = t.t2 - t.t1, back = t.t3 - t.t4;
  return out / 2 + back / 2 + (out % 2 + back % 2) / 2;
}

std::int64_t FineStepFromArrivalUs(const FineExchangeTimes& t) {
  const std::int64_t ns = FineClockOffset(t);
  // To the nearest microsecond, halves away from zero.
  return (ns + (ns >= 0 ? 500 : -500)) / 1000;
}

bool ReplyIsUnusable(const SntpPacket& reply, bool stratum_check) {
  return CheckReplyHeader(reply, stratum_check) != ReplyFault::kNone;
}

bool AnswersRequest(const SntpPacket& reply, NtpTimestamp sent_transmit) {
  return ReadTimestamp(reply, sntp_offset::kOriginate) == sent_transmit;
}

NtpTimestamp WithRandomBelowMillisecond(NtpTimestamp ts, std::uint32_t random) {
  // The fractions that read back as millisecond m run from
  // ceil(m * 2^32 / 1000) to ceil((m + 1) * 2^32 / 1000) - 1.
  const std::uint64_t m = (std::uint64_t{ts.fraction} * 1000) >> 32;
  const std::uint64_t first = ((m << 32) + 999) / 1000;
  const std::uint64_t next = (((m + 1) << 32) + 999) / 1000;
  ts.fraction = static_cast<std::uint32_t>(first + random % (next - first));
  return ts;
}

}  // namespace timesync
