// The watch plot's scales, without widgets: the round steps and ends of the
// value axis, the instants the time axis marks in local time and their
// labels, and where a point lands in the drawing. Pure functions: the watch
// window's plot widget measures its labels, asks these for the scales and only
// draws what they give.
//
// Values are milliseconds; instants UTC microseconds since 1970 on this
// computer's clock, as in watchplot.h. Local time enters only through the
// zone's offset from UTC at an instant (seconds, east positive: +28800 for
// China), passed in, so the tests need no time zone of the machine. Positions
// are the painter's: x grows to the right, y downwards, so a higher value has
// a smaller y.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "watchplot.h"

namespace timesync {

// The round step: the smallest of 1, 2 or 5 times a power of ten that cuts
// `span` (> 0) into at most `max_steps` (at least 1) steps.
double RoundStep(double span, int max_steps);

struct ValueTick {
  double value = 0;
  QString text;  // every label with the step's decimals: "4999.8", "5000.0"
  bool operator==(const ValueTick&) const = default;
};
struct ValueScale {
  double low = 0, high = 1;  // the axis' ends, both whole steps
  double step = 1;           // 1, 2 or 5 x 10^k
  int decimals = 0;          // of the step, and so of every label
  std::vector<ValueTick> ticks;  // low, low + step, ..., high
};
// The value axis for values from `lo` to `hi` (equal for one value or none):
// its ends are whole steps around the values, with a twentieth of their spread
// as room, and at most `max_steps` steps between them. The axis is at least
// `min_span` wide, centred on the values. `from_zero` (the round-trip delay)
// starts it at 0 unless a value lies below.
ValueScale ChooseValueScale(double lo, double hi, bool from_zero, int max_steps, double min_span);

// The zone's offset from UTC in seconds at a UTC instant (microseconds).
using UtcOffsetAt = std::function<int(std::int64_t utc_us)>;

struct TimeTick {
  std::int64_t at_us = 0;  // UTC
  QString text;            // local time: "10:05:30", "10:05", or "3月5日" at midnight
  bool operator==(const TimeTick&) const = default;
};
struct TimeScale {
  std::int64_t step_s = 1;  // 1 s up to whole days
  std::vector<TimeTick> ticks;
};
// The time axis from `from_us` to `to_us`: ticks at round local times, every
// 1, 2, 5, 10, 15 or 30 seconds or minutes, 1, 2, 3, 6 or 12 hours, or 1, 2,
// 5, 10, 20, 50 … days, the finest step that puts at most `max_ticks` (at
// least 1) inside the span. A label gives seconds below a minute's step,
// hours and minutes below a day's; local midnight, and every tick of a day's
// step, is labelled with the date ("3月5日"), with the year from a 50 days'
// step ("2027-03-05").
TimeScale ChooseTimeScale(std::int64_t from_us, std::int64_t to_us, int max_ticks, const UtcOffsetAt& utc_offset);

// The instants a plot shows, from the oldest point shown to now, at least a
// minute: `earliest_us` and `latest_us` are the points' (both now without
// points). A point after now (this computer's clock was set back meanwhile)
// moves the end, so that it still shows.
struct PlotSpan {
  std::int64_t from_us = 0, to_us = 0;
  bool operator==(const PlotSpan&) const = default;
};
PlotSpan ChoosePlotSpan(std::int64_t now_us, std::int64_t earliest_us, std::int64_t latest_us);

// Where instants and values land in `area`: the span across its width, the
// value axis from its bottom (low) to its top (high).
struct PlotMapping {
  QRectF area;
  std::int64_t from_us = 0, to_us = 1;
  double low = 0, high = 1;
  double X(std::int64_t at_us) const;
  double Y(double value_ms) const;
  QPointF At(const PlotPoint& p) const { return {X(p.at_us), Y(p.value_ms)}; }
};

}  // namespace timesync
