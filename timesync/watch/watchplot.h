// What the watch window's plot shows, without widgets: the points of one
// server's history for a quantity and a time span, thinned for a long span,
// and a spoken summary of the plot for a screen reader.
//
// Points are (this computer's clock at the answer, UTC microseconds since
// 1970; value in milliseconds). Only usable answers make points; where
// answers between two points were lost or refused, the line breaks, so that
// a silent spell never looks like a steady one.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "serverwatch.h"

namespace timesync {

enum class PlotQuantity { kOffset, kDelay };

struct PlotPoint {
  std::int64_t at_us = 0;
  double value_ms = 0;
  // Some answer between the point before and this one was not usable: the
  // line breaks before this point.
  bool after_gap = false;
  bool operator==(const PlotPoint&) const = default;
};

// The usable answers at or after `from_us`, in time order. With more than
// `max_points` they are thinned: the span is cut into max_points / 2 equal
// slices and each slice keeps its lowest and highest point (in time order),
// so a single spike still shows; a slice with a gap in it breaks the line
// before its first point kept.
std::vector<PlotPoint> PlotPoints(const WatchHistory& history, PlotQuantity quantity,
                                  std::int64_t from_us, std::size_t max_points);

// The points as pieces of line: a new piece at every point after a gap, at
// most `max_pieces` (a server that answers only now and then would otherwise
// make a piece of nearly every point): the last piece takes all the rest,
// joined across their gaps.
std::vector<std::vector<PlotPoint>> PlotSegments(const std::vector<PlotPoint>& points,
                                                 std::size_t max_pieces);

struct PlotLine {
  QString server;  // its label
  std::vector<PlotPoint> points;
};
// "偏差曲线，最近10分钟：192.168.0.69:123 共600点，最新+5000.123毫秒，
// 最小…，最大…；…" for every line, with "，中断N处" where it breaks; a line
// without points says so.
QString PlotSummary(PlotQuantity quantity, const QString& span, const std::vector<PlotLine>& lines);

}  // namespace timesync
