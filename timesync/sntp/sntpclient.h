// TSntpClient: one SNTP exchange with one server, blocking its caller.
//
// QueryServerTime sends one 48-byte request to Host:Port, waits up to
// ReceiveTimeout ms for one datagram and returns the server's transmit time
// as a LocalInstant, or kNoTime when no usable answer came. Beside it the
// client keeps the four timestamps of the last 48-byte reply from the server,
// the clock offset (days the server is ahead of this computer) and the
// round-trip delay (days).
//
// Socket, name-resolution and read failures (a reply longer than 48 bytes is
// one) throw SntpError with a message for the operator. A time-out is not an
// error: it yields kNoTime and leaves the result fields as they were.
//
// The local clock and the zone bias are seams, so the conversions and the
// arithmetic can be checked without depending on this machine's zone.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

#include "clocksetter.h"
#include "localinstant.h"
#include "sntppacket.h"

namespace timesync {

class SntpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// This computer's local wall-clock time, to the millisecond.
LocalInstant LocalNow();
// UTC minus local time in days, daylight saving included, read afresh on
// every call. Throws SntpError if the zone cannot be read.
double SystemTimeBias();

class TSntpClient {
 public:
  struct Seams {
    std::function<LocalInstant()> now = LocalNow;
    std::function<double()> bias = SystemTimeBias;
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

  // Results of the last 48-byte reply from the server (0.0 before any).
  LocalInstant ArrivalTime() const { return arrival_time_; }
  double ClockOffset() const { return clock_offset_; }
  LocalInstant OriginTime() const { return origin_time_; }
  LocalInstant ServerReceiveTime() const { return server_receive_time_; }
  double PathDelay() const { return path_delay_; }
  LocalInstant ServerTransmitTime() const { return server_transmit_time_; }

  LocalInstant QueryServerTime();
  bool ReplyIsUnusable(const SntpPacket& reply) const;
  NtpTimestamp ToNtpTimestamp(LocalInstant x) const;
  LocalInstant FromNtpTimestamp(std::uint32_t seconds, std::uint32_t fraction) const;
  double LocalTimeBias() const;

  // A fresh exchange; when it yields a time, sets the clock through `setter`
  // to ArrivalTime + ClockOffset - (ServerTransmitTime - ServerReceiveTime).
  // True only when the clock was set. Exceptions of the exchange pass out.
  bool SetClockFromServer(ClockSetter& setter);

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
};

}  // namespace timesync
