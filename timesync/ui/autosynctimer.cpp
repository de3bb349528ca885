/*
 * Runs the Qt timer only while it is enabled and the interval is positive, restarting it whenever
 * either setting changes.
 */
#include "autosynctimer.h"

namespace timesync {

void QtAutoSyncTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Apply();
}

void QtAutoSyncTimer::SetInterval(std::int32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Apply();
}

void QtAutoSyncTimer::Apply() {
  timer_.stop();
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

}  // namespace timesync
