// The SNTP packet (RFC 4330) and the NTP timestamp conversions.
//
// A packet is 48 bytes, every multi-byte field big-endian:
//   0      LI (bits 7-6) | VN (5-3) | mode (2-0); a request is 0x1B (v3 client)
//   1      stratum
//   24..31 originate timestamp  (T1, the request's transmit time echoed)
//   32..39 receive timestamp    (T2)
//   40..47 transmit timestamp   (T3; in a request: the local time of building)
// An NTP timestamp is Seconds since 1900-01-01 00:00 UTC and Fraction in units
// of 2^-32 s. The bias is UTC minus local time, in days (UTC+8 is -1/3).
// All functions here are pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "localinstant.h"

namespace timesync {

inline constexpr std::size_t kSntpPacketSize = 48;
using SntpPacket = std::array<std::uint8_t, kSntpPacketSize>;

namespace sntp_offset {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kStratum = 1;
inline constexpr std::size_t kPrecision = 3;
inline constexpr std::size_t kOriginate = 24;
inline constexpr std::size_t kReceive = 32;
inline constexpr std::size_t kTransmit = 40;
}  // namespace sntp_offset
static_assert(sntp_offset::kTransmit + 8 == kSntpPacketSize);

struct NtpTimestamp {
  std::uint32_t seconds = 0;
  std::uint32_t fraction = 0;
  bool operator==(const NtpTimestamp&) const = default;
};

// Seconds = whole seconds of the instant in UTC since 1900, modulo 2^32;
// Fraction = the rest times 2^32. The instant is taken to the nearest
// 10 microseconds and the fraction rounded up, so that FromNtpTimestamp gives
// every whole-millisecond instant back unchanged.
NtpTimestamp ToNtpTimestamp(LocalInstant x, double bias_days);

// The fraction is cut to whole milliseconds. Seconds with the top bit clear
// are read in era 1 (from 2036-02-07 06:28:16 UTC on), so the client keeps
// working past 2036; with the top bit set they are era 0 (1968..2036).
LocalInstant FromNtpTimestamp(NtpTimestamp ts, double bias_days);

// 0x1B, zeros, and `transmit` at 40..47.
SntpPacket BuildSntpRequest(NtpTimestamp transmit);
NtpTimestamp ReadTimestamp(const SntpPacket& p, std::size_t at);
// Writes `ts` big-endian at `at` (the server side of the exchange, for tools
// and tests). An offset that does not leave 8 bytes writes nothing.
void WriteTimestamp(SntpPacket& p, std::size_t at, NtpTimestamp ts);

// Why a reply that answers our request still gives no usable time. The
// header faults are read from the reply alone; the time faults need the four
// times of the exchange. Beyond the leap, transmit and stratum tests, the
// checks follow RFC 4330 section 5 and what maintained clients do, since the
// server's reply is outside input that could otherwise move this PC's clock.
enum class ReplyFault {
  kNone,
  kLeapAlarm,             // leap indicator 3: the server is not synchronised
  kZeroTransmit,          // transmit timestamp 0: the server gave no time
  kBadStratum,            // stratum 0 (kiss-of-death) or above 15
  kNotServerMode,         // mode other than 4 (server)
  kBadVersion,            // version outside 1..4
  kReceiveAfterTransmit,  // T2 later than T3
  kNegativeDelay,         // round-trip delay below -kDelayToleranceMs
  kBeforeBuild,           // T3 before this program was built
};

// The Chinese wording of a fault, for logs and the diagnosis.
const char* ReplyFaultText(ReplyFault fault);

// Every timestamp is cut to whole milliseconds and the local clock is read to
// the millisecond, so a true delay of 0 can come out a few ms negative.
inline constexpr double kDelayToleranceMs = 10.0;
// A server whose clock ticks coarsely can stamp T2 and T3 a whole tick apart
// although it held the request for no time at all, which makes the delay
// negative by up to one tick. So the check also allows the tick the server
// announces (its precision byte, a signed power of two in seconds), but
// never more than this: 2^-6 s is the 64 Hz tick of servers on older
// Windows, the coarsest clock met among servers in practice. A server that
// announces a coarser clock (or a forged precision of seconds or more) gets
// no more than this, so the check stays within some 26 ms of zero.
inline constexpr double kMaxPrecisionAllowanceMs = 15.625;

// Header tests in order: leap 3, zero transmit, stratum (with the check on),
// mode, version. kNone if all pass.
ReplyFault CheckReplyHeader(const SntpPacket& reply, bool stratum_check);

// The four times of an exchange on one time line, in days (T1 sent, T2
// received by the server, T3 sent by the server, T4 arrival).
struct ExchangeTimes {
  double t1 = 0, t2 = 0, t3 = 0, t4 = 0;
};
// T2 after T3, a delay (T4 - T1) - (T3 - T2) below the tolerance plus the
// server's announced precision (log2 seconds, as in the reply's byte 3,
// capped at kMaxPrecisionAllowanceMs), or T3 before `earliest` (same time
// line as the times).
ReplyFault CheckReplyTimes(const ExchangeTimes& times, double earliest, std::int8_t precision);

// Any header fault.
bool ReplyIsUnusable(const SntpPacket& reply, bool stratum_check);

// ---- Full resolution, for the step that sets the clock ----
// Texts, the threshold and the checks work on whole milliseconds; the step
// given to the clock setter is computed from the exchange at full resolution:
// the local clock read in microseconds when the request left and when the
// reply arrived, and the server's times with their whole 32-bit fractions.

// Nanoseconds since 1970-01-01 00:00 UTC of a timestamp read by the era rule
// of FromNtpTimestamp, its fraction rounded to the nearest nanosecond.
std::int64_t UnixNanoseconds(NtpTimestamp ts);

// The four times of an exchange in nanoseconds since 1970-01-01 00:00 UTC.
struct FineExchangeTimes {
  std::int64_t t1 = 0, t2 = 0, t3 = 0, t4 = 0;
};
// ((T2 - T1) + (T3 - T4)) / 2: how far the server's clock is ahead of ours.
std::int64_t FineClockOffset(const FineExchangeTimes& times);
// Where the clock is set, as a step from its reading at the reply's arrival
// (T4), in microseconds, rounded: the offset less the time the server held
// the request (T3 - T2).
std::int64_t FineStepFromArrivalUs(const FineExchangeTimes& times);

// True when the reply's originate timestamp is exactly the transmit timestamp
// that our request carried: only then is it an answer to that request.
bool AnswersRequest(const SntpPacket& reply, NtpTimestamp sent_transmit);

// `ts` with its fraction replaced by a value chosen by `random` within the
// same millisecond, so the millisecond read back stays what it was while an
// off-path sender must guess some 22 bits to forge an answer.
NtpTimestamp WithRandomBelowMillisecond(NtpTimestamp ts, std::uint32_t random);

}  // namespace timesync
