// Setting the kernel's clock directly: clock_settime on Linux, SetSystemTime
// with the system-time privilege on Windows. Needs the right to set the
// clock; the program's setter (systemclocksetter.h) chooses it when the
// process holds that right.
#pragma once

#include <cstdint>
#include <functional>

#include "clocksetter.h"

namespace timesync {

#ifdef _WIN32
// How DirectClockSetter reaches Windows' clock; tests give fakes.
struct WindowsClock {
  // The clock to 100 ns: GetSystemTimePreciseAsFileTime (the plain
  // GetSystemTimeAsFileTime may move only every 15.6 ms).
  std::function<std::int64_t()> now_ticks;
  // SetSystemTime of the whole millisecond at `ticks`; false with the
  // system's error code in `error`.
  std::function<bool(std::int64_t ticks, unsigned long* error)> set;
};
WindowsClock SystemWindowsClock();
#endif

// The kernel's clock (clock_settime; on Windows SetSystemTime with the
// system-time privilege enabled around it). Needs the right to set the
// clock. The step is applied relative to the clock as it reads at the call,
// so the time spent between the reply and the call adds no error.
class DirectClockSetter final : public ClockSetter {
 public:
#ifdef _WIN32
  explicit DirectClockSetter(WindowsClock clock = SystemWindowsClock())
      : clock_(std::move(clock)) {}
#endif
  bool SetClock(const ClockStep& step) override;

#ifdef _WIN32
 private:
  WindowsClock clock_;
#endif
};

}  // namespace timesync
