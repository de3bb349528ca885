// The way this PC's clock is set: directly when the process holds the right
// to set the clock, otherwise through the desktop's time service on the
// system bus (org.freedesktop.timedate1), which asks the desktop's
// authorisation agent for an administrator's consent. On Windows only
// directly (systemclocksetter_windows.cpp): the time service's part is
// Linux's alone.
//
// Steps are in UTC (see ClockStep). Every refusal is logged with its own
// reason on the "timesync.clock" category; the caller only learns false.
#pragma once

#include <QString>

#include <optional>

#include "clocksetter.h"
#include "directclocksetter.h"

namespace timesync {

// True when this process may set the machine's real clock itself: it holds
// CAP_SYS_TIME and lives in the machine's own user namespace (a capability
// inside a user namespace of its own never reaches the real clock).
bool HoldsClockRight();

#ifdef _WIN32
// Windows: true when the process runs elevated (an administrator who
// confirmed the prompt). HoldsClockRight() is then the token's system-time
// privilege.
bool ProcessIsElevated();
#endif

// DBUS_SYSTEM_BUS_ADDRESS if set, else the standard system bus socket.
QString SystemBusAddress();

// What the time service answered to a request to set the clock.
enum class TimedatedAnswer {
  kSet,
  kNoBus,      // no system bus to reach it on
  kAbsent,     // no time service on the bus
  kNtpOn,      // refused: automatic time sync is on
  kDenied,     // refused: not authorised
  kOtherError,
};
// The Chinese wording of an answer, for logs and the diagnosis.
QString TimedatedAnswerText(TimedatedAnswer answer);

class TimedatedClockSetter final : public ClockSetter {
 public:
  // `call_timeout_ms` leaves the administrator time to type the password.
  explicit TimedatedClockSetter(QString bus_address = SystemBusAddress(),
                                int call_timeout_ms = 120'000)
      : bus_address_(std::move(bus_address)), call_timeout_ms_(call_timeout_ms) {}
  bool SetClock(const ClockStep& step) override;
  // The call itself; `detail` gets the bus's error name and message.
  TimedatedAnswer Call(const ClockStep& step, QString* detail = nullptr) const;

 private:
  QString bus_address_;
  int call_timeout_ms_;
};

// What the time service tells about itself, for the diagnosis.
struct TimedatedState {
  TimedatedAnswer reach = TimedatedAnswer::kAbsent;  // kSet when it answered
  std::optional<bool> ntp;                           // its NTP property
  QString detail;
};
TimedatedState QueryTimedated(const QString& bus_address, int timeout_ms = 5'000);

// The setter the program uses: directly with the right to set the clock,
// otherwise through the time service at the system bus address read at each
// call.
class SystemClockSetter final : public ClockSetter {
 public:
  bool SetClock(const ClockStep& step) override;
};

}  // namespace timesync
