// The auto-sync timer on a QTimer.
//
// A QTimer with interval 0 fires on every pass of the event loop; the
// auto-sync timer instead never ticks at interval 0 while it stays enabled.
// Enabling an enabled timer keeps its schedule. Intervals are milliseconds.
#pragma once

#include <QTimer>

#include "synccontroller.h"

namespace timesync {

class QtAutoSyncTimer final : public AutoSyncTimer {
 public:
  explicit QtAutoSyncTimer(QTimer& timer) : timer_(timer) {}
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetInterval(std::int32_t ms) override;
  std::int32_t Interval() const override { return interval_; }

 private:
  void Apply();
  QTimer& timer_;
  bool enabled_ = false;
  std::int32_t interval_ = 0;
};

}  // namespace timesync
