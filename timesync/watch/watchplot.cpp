/*
 * Turns a server's WatchHistory into plot points for offset or delay, thins them to a maximum
 * count, splits them into line pieces at gaps, and words a summary of the plotted lines. The
 * after_gap flags set by PlotPoints drive both PlotSegments and the break count in PlotSummary.
 */
#include "watchplot.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace timesync {

std::vector<PlotPoint> PlotPoints(const WatchHistory& history, PlotQuantity quantity,
                                  std::int64_t from_us, std::size_t max_points) {
  const auto& answers = history.Answers();
  // The history is in time order: find the first answer of the span from the back.
  auto first = answers.end();
  while (first != answers.begin() && std::prev(first)->at_us >= from_us) --first;
  std::vector<PlotPoint> all;
  bool gap = false;
  for (auto it = first; it != answers.end(); ++it) {
    if (!it->Usable()) {
      gap = !all.empty();  // a break needs a point before it
      continue;
    }
    const std::int64_t us = quantity == PlotQuantity::kOffset ? it->offset_us : it->delay_us;
    all.push_back({it->at_us, static_cast<double>(us) / 1000.0, gap});
    gap = false;
  }
  // With max_points below two there would be zero slices, so the points are returned unthinned.
  if (max_points < 2 || all.size() <= max_points) return all;
  const std::size_t slices = max_points / 2;
  const double begin = static_cast<double>(all.front().at_us);
  // The added microsecond keeps the last point's slice index below `slices`. With 4 points allowed
  // there are 2 slices; over 0..1000 µs the width is 501, so 1000 µs falls in slice 1 and 500 µs
  // in slice 0.
  const double width = (static_cast<double>(all.back().at_us) - begin) / static_cast<double>(slices) + 1.0;
  std::vector<PlotPoint> thinned;
  thinned.reserve(max_points);
  std::size_t i = 0;
  while (i < all.size()) {
    const auto slice = static_cast<std::size_t>((static_cast<double>(all[i].at_us) - begin) / width);
    std::size_t lo = i, hi = i, j = i;
    bool slice_gap = false;
    // Points are in time order, so a slice's points are consecutive and this run ends at the first
    // point of a later slice.
    for (; j < all.size() &&
           static_cast<std::size_t>((static_cast<double>(all[j].at_us) - begin) / width) == slice;
         ++j) {
      if (all[j].value_ms < all[lo].value_ms) lo = j;
      if (all[j].value_ms > all[hi].value_ms) hi = j;
      slice_gap = slice_gap || all[j].after_gap;
    }
    PlotPoint earlier = all[std::min(lo, hi)];
    // The first point kept never breaks the line; otherwise a gap anywhere in the slice is put on
    // the slice's earlier kept point.
    earlier.after_gap = slice_gap && !thinned.empty();
    thinned.push_back(earlier);
    if (lo != hi) {
      PlotPoint later = all[std::max(lo, hi)];
      later.after_gap = false;
      thinned.push_back(later);
    }
    i = j;
  }
  return thinned;
}

std::vector<std::vector<PlotPoint>> PlotSegments(const std::vector<PlotPoint>& points,
                                                 std::size_t max_pieces) {
  std::vector<std::vector<PlotPoint>> segments;
  for (const PlotPoint& p : points) {
    // Once max_pieces pieces exist, later gap points join the last piece; a max_pieces of zero
    // still yields one piece.
    if (segments.empty() || (p.after_gap && segments.size() < max_pieces)) segments.emplace_back();
    segments.back().push_back(p);
  }
  return segments;
}

QString PlotSummary(PlotQuantity quantity, const QString& span, const std::vector<PlotLine>& lines) {
  const auto ms = [](double v) {
    // Millisecond values are turned back into whole microseconds so that SignedMilliseconds prints
    // three decimals.
    return SignedMilliseconds(static_cast<std::int64_t>(std::llround(v * 1000.0)));
  };
  QStringList parts;
  for (const PlotLine& line : lines) {
    if (line.points.empty()) {
      parts << QStringLiteral("%1 无可用应答").arg(line.server);
      continue;
    }
    const auto [lo, hi] = std::minmax_element(
        line.points.begin(), line.points.end(),
        [](const PlotPoint& a, const PlotPoint& b) { return a.value_ms < b.value_ms; });
    QString part = QStringLiteral("%1 共%2点，最新%3毫秒，最小%4毫秒，最大%5毫秒")
                       .arg(line.server)
                       .arg(line.points.size())
                       .arg(ms(line.points.back().value_ms), ms(lo->value_ms), ms(hi->value_ms));
    const auto breaks = std::count_if(line.points.begin(), line.points.end(),
                                      [](const PlotPoint& p) { return p.after_gap; });
    if (breaks > 0) part += QStringLiteral("，中断%1处").arg(breaks);
    parts << part;
  }
  const QString what = quantity == PlotQuantity::kOffset ? QStringLiteral("偏差曲线")
                                                         : QStringLiteral("往返延迟曲线");
  if (parts.isEmpty()) return what + QStringLiteral("，") + span + QStringLiteral("：没有服务器");
  return what + QStringLiteral("，") + span + QStringLiteral("：") + parts.join(QStringLiteral("；"));
}

}  // namespace timesync
