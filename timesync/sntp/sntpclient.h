// TSntpClient: one SNTP exchange with one server, blocking its caller.
//
// QueryServerTime sends one 48-byte request to Host:Port, waits up to
// ReceiveTimeout ms for one datagram and returns the server's transmit time
// as a LocalInstant, or kNoTime when no usable answer came. Beside it the
// client keeps the four timestamps of the last 48-byte reply from the server,
// the clock offset (days the server is ahead of this computer) and the
// round-trip delay (days).
//
// Socket, name-resolution and read failures (an answer longer than 48 bytes is
// one) throw SntpError with a Chinese message for the operator. A time-out is
// not an error: it yields kNoTime and leaves the result fields as they were.
// A name look-up that has not finished within ReceiveTimeout counts as a
// time-out too.
//
// Only an answer to this very request is read: the request's transmit
// timestamp carries random bits below the millisecond, and a datagram from
// another address or port, one shorter than 48 bytes, or one whose originate
// timestamp is not that transmit timestamp, is dropped while the client
// waits on until the time-out. An answer is then checked (ReplyFault); a
// faulty one yields kNoTime with the result fields updated.
//
// The times of the exchange are kept to the millisecond, as are ClockOffset
// and PathDelay: they are what the operator reads and what the threshold
// compares. The step that SetClockFromServer hands to the clock setter is
// computed at full resolution instead (FineTimes): when the request left and
// when the reply arrived, in nanoseconds, as the system stamped them where the
// packet passed the network stack (udpsocket.h), so that neither the time this
// program takes to wake up for the reply nor a pause before the send enters
// the offset; where the system gives no stamp, the local clock read in
// microseconds just before the send and as the reply is read. The server's
// times count with their whole fractions. The transmit timestamp on the wire
// stays the millisecond with its random bits below it; the true send time is
// kept here. The exchange is the same either way: one request, one reply.
//
// The local clock, the zone bias and the name look-up are seams, so the
// conversions, the arithmetic and the bounds can be checked without depending
// on this machine's zone or resolver.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "clocksetter.h"
#include "localinstant.h"
#include "sntppacket.h"

namespace timesync {

class SntpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operator's texts of the client's own failures (UTF-8). A system error's
// own description appears only as the detail in brackets.
std::string NoServerText();                                    // empty host
std::string PortOutOfRangeText(int port);
std::string UnresolvedText(const std::string& host, const std::string& detail);
std::string SocketErrorText(const std::string& doing, int error_number);
std::string ReplyTooLongText(std::size_t length, std::size_t capacity);
std::string ZoneUnreadableText(int error_number);

// The outcome of looking up a server's name.
struct Resolved {
  enum class Status { kFound, kNotFound, kTimedOut } status = Status::kNotFound;
  std::uint32_t ipv4 = 0;  // host order, when found
  std::string detail;      // the resolver's reason, when not found
};
// The system's resolver, first IPv4 address, waiting at most timeout_ms
// (negative: no limit).
Resolved ResolveIpv4(const std::string& name, int timeout_ms);

// Midnight UTC of the day this program was built, in UTC days since
// 1899-12-30: no server time before it can be right.
double BuildDayUtc();

// This computer's local wall-clock time, to the millisecond.
LocalInstant LocalNow();
// This computer's clock in microseconds since 1970-01-01 00:00 UTC, read to
// the microsecond (on Windows GetSystemTimePreciseAsFileTime, not the clock
// that ticks every 15.6 ms).
std::int64_t UtcNowMicroseconds();
// UTC minus local time in days, daylight saving included, read afresh on
// every call. Throws SntpError if the zone cannot be read.
double SystemTimeBias();

class TSntpClient {
 public:
  struct Seams {
    std::function<LocalInstant()> now = LocalNow;
    // The full-resolution clock, read where the system gives no stamp of its
    // own: right before the send, and as the reply is read.
    std::function<std::int64_t()> clock_us = UtcNowMicroseconds;
    // Take the system's stamps of the send and the arrival where it gives
    // them. A test that fakes clock_us turns them off, or the fake and the
    // real clock would meet in one exchange.
    bool system_stamps = true;
    std::function<double()> bias = SystemTimeBias;
    std::function<Resolved(const std::string&, int)> resolve = ResolveIpv4;
    // UTC days since 1899-12-30; a server time before it is refused.
    double earliest_utc = BuildDayUtc();
  };

  TSntpClient();
  explicit TSntpClient(Seams seams);
  ~TSntpClient();
  TSntpClient(const TSntpClient&) = delete;
  TSntpClient& operator=(const TSntpClient&) = delete;

  // Settings, set by the caller before a query.
  QString Host;             // dotted IPv4 or a host name
  int Port = 123;
  int ReceiveTimeout = -2;  // ms; -2 waits without limit

  int BufferSize() const { return buffer_size_; }
  bool StratumCheck = true;

  // Results of the last 48-byte answer to a request (0.0 before any).
  LocalInstant ArrivalTime() const { return arrival_time_; }
  double ClockOffset() const { return clock_offset_; }
  LocalInstant OriginTime() const { return origin_time_; }
  LocalInstant ServerReceiveTime() const { return server_receive_time_; }
  double PathDelay() const { return path_delay_; }
  LocalInstant ServerTransmitTime() const { return server_transmit_time_; }

  // The four times of the last usable answer at full resolution, nanoseconds
  // since 1970-01-01 00:00 UTC (all 0 before any): T1 and T4 as this computer
  // stamped them, T2 and T3 as the server sent them. FineClockOffset of them
  // is the offset that SetClockFromServer steps the clock by.
  const FineExchangeTimes& FineTimes() const { return fine_times_; }

  // What the last answer to a request was found to be (kNone before any).
  ReplyFault LastFault() const { return last_fault_; }
  // The last QueryServerTime's time-out was the name look-up's: no request
  // was sent.
  bool LookupTimedOut() const { return lookup_timed_out_; }
  int LastStratum() const { return last_stratum_; }
  // The 48 bytes of the last answer to a request, checks passed or not, and
  // its four times at full resolution (nanoseconds since 1970 UTC; T1 and T4
  // from the local clock): what a watch of the server reads beyond the
  // millisecond fields.
  const SntpPacket& LastReply() const { return last_reply_; }
  FineExchangeTimes LastFineTimes() const { return last_fine_; }

  LocalInstant QueryServerTime();
  bool ReplyIsUnusable(const SntpPacket& reply) const;
  NtpTimestamp ToNtpTimestamp(LocalInstant x) const;
  LocalInstant FromNtpTimestamp(std::uint32_t seconds, std::uint32_t fraction) const;
  double LocalTimeBias() const;

  // A fresh exchange; when it yields a time, sets the clock through `setter`
  // to ArrivalTime + ClockOffset (the server's hold is already out of the
  // offset), computed in UTC from the exchange at full resolution.
  // `interactive`: the system may ask for a password (the operator's own
  // click). True only when the clock was set. Exceptions of the exchange
  // pass out.
  bool SetClockFromServer(ClockSetter& setter, bool interactive = true);

 private:
  class Socket;
  Seams seams_;
  std::unique_ptr<Socket> socket_;
  int buffer_size_ = 8192;
  LocalInstant arrival_time_ = kNoTime;
  double clock_offset_ = 0.0;
  LocalInstant origin_time_ = kNoTime;
  LocalInstant server_receive_time_ = kNoTime;
  double path_delay_ = 0.0;
  LocalInstant server_transmit_time_ = kNoTime;
  ReplyFault last_fault_ = ReplyFault::kNone;
  bool lookup_timed_out_ = false;
  int last_stratum_ = 0;
  SntpPacket last_reply_{};
  FineExchangeTimes last_fine_;
  ClockStep last_step_;
  FineExchangeTimes fine_times_;
};

}  // namespace timesync
