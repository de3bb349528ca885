/*
 * Keeps the watch's per-server state: at each tick ServerWatch starts at most one exchange per
 * server through WatchExchanges and files each answer that comes back in that server's
 * WatchHistory, a bounded deque with running counts. FiguresOf reduces a history to counts, offset
 * extremes, medians and jitter, and OffsetDifference compares two servers. Tick does nothing
 * before Start. Ids come from a counter and are never reused, so a late answer for a removed
 * server finds no entry.
 */
#include "serverwatch.h"

#include <algorithm>
#include <cmath>

namespace timesync {

int WatchTimeoutMs(int interval_seconds) {
  const int s = std::clamp(interval_seconds, kMinWatchIntervalSeconds, kMaxWatchIntervalSeconds);
  // Example: 1 s gives 800 ms; 5 s gives 4000, cut to 3000.
  return std::min(s * 800, kMaxWatchTimeoutMs);
}

void WatchHistory::Add(const WatchAnswer& answer) {
  ++count;
  switch (answer.kind) {
    case AnswerKind::kUsable: ++usable; break;
    case AnswerKind::kRefused: ++refused; break;
    case AnswerKind::kNoAnswer: ++lost; break;
  }
  // The counts above are not lowered when the oldest answer is dropped.
  if (answers_.size() >= capacity_) answers_.pop_front();
  answers_.push_back(answer);
}

void WatchHistory::Clear() {
  answers_.clear();
  count = usable = refused = lost = 0;
}

std::optional<std::int64_t> Median(std::vector<std::int64_t>& values) {
  if (values.empty()) return std::nullopt;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const std::int64_t upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  // After nth_element nothing before mid exceeds values[mid], so their maximum is the lower
  // middle; adding half the gap avoids summing the two, and {4, 7} gives 5.
  const std::int64_t lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return lower + (upper - lower) / 2;
}

WatchFigures FiguresOf(const WatchHistory& h) {
  WatchFigures f;
  f.count = h.count;
  f.usable = h.usable;
  f.refused = h.refused;
  f.lost = h.lost;
  std::vector<std::int64_t> offsets, delays;
  double sum = 0, sum_sq = 0;
  long steps = 0;
  for (const WatchAnswer& a : h.Answers()) {
    if (!a.Usable()) continue;
    if (!offsets.empty()) {
      const double step = static_cast<double>(a.offset_us - offsets.back());
      sum += step;
      sum_sq += step * step;
      ++steps;
    }
    offsets.push_back(a.offset_us);
    delays.push_back(a.delay_us);
  }
  if (offsets.empty()) return f;
  // lo and hi point into offsets, so they are read before Median reorders it.
  const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
  f.min_offset_us = *lo;
  f.max_offset_us = *hi;
  f.median_offset_us = Median(offsets);
  f.median_delay_us = Median(delays);
  if (steps >= 2) {
    const double mean = sum / static_cast<double>(steps);
    // Population variance as the mean of squares less the squared mean, clamped at 0 against
    // rounding. Example: offsets 10, 20, 40 give steps 10 and 20, mean 15, 250 - 225 = 25, jitter
    // 5.
    f.jitter_us = std::sqrt(std::max(0.0, sum_sq / static_cast<double>(steps) - mean * mean));
  }
  return f;
}

std::optional<std::int64_t> OffsetDifference(const WatchFigures& a, const WatchFigures& b) {
  if (!a.median_offset_us || !b.median_offset_us) return std::nullopt;
  return *b.median_offset_us - *a.median_offset_us;
}

ServerWatch::ServerWatch(Seams seams, std::size_t history_capacity)
    : s_(seams), capacity_(history_capacity) {}

int ServerWatch::AddServer(const WatchServer& server) {
  for (const Watched& w : servers_)
    if (w.server == server) return w.id;
  servers_.push_back(Watched{.id = next_id_++, .server = server, .history = WatchHistory(capacity_)});
  return servers_.back().id;
}

void ServerWatch::RemoveServer(int id) {
  const auto it = std::find_if(servers_.begin(), servers_.end(),
                               [id](const Watched& w) { return w.id == id; });
  if (it == servers_.end()) return;
  // Answered would ignore the late answer anyway, as the id is gone.
  if (it->outstanding) s_.exchanges.Forget(id);
  servers_.erase(it);
}

void ServerWatch::SetIntervalSeconds(int seconds) {
  interval_s_ = std::clamp(seconds, kMinWatchIntervalSeconds, kMaxWatchIntervalSeconds);
}

void ServerWatch::Start() {
  if (running_) return;
  running_ = true;
  // Resetting started makes the exchange limit count per run.
  for (Watched& w : servers_) w.started = 0;
  Tick();
  s_.ticker.Start(interval_s_ * 1000);
}

void ServerWatch::Stop() {
  if (!running_) return;
  running_ = false;
  s_.ticker.Stop();
}

void ServerWatch::ClearHistories() {
  for (Watched& w : servers_) w.history.Clear();
}

void ServerWatch::Tick() {
  if (!running_) return;
  const int timeout = WatchTimeoutMs(interval_s_);
  for (Watched& w : servers_) {
    if (limit_ > 0 && w.started >= limit_) continue;
    if (w.outstanding) {
      ++w.passed_over;
      continue;
    }
    w.outstanding = true;
    ++w.started;
    s_.exchanges.Start(w.id, w.server, timeout);
  }
}

void ServerWatch::Answered(int id, const WatchAnswer& answer) {
  const auto it = std::find_if(servers_.begin(), servers_.end(),
                               [id](const Watched& w) { return w.id == id; });
  if (it == servers_.end() || !it->outstanding) return;  // removed meanwhile, or not asked
  // Answered does not check running_, so an exchange started before Stop is still kept.
  it->outstanding = false;
  it->history.Add(answer);
  if (on_answer) on_answer(id, answer);
}

// The pointer goes into servers_ and is invalid after AddServer or RemoveServer.
const ServerWatch::Watched* ServerWatch::Find(int id) const {
  for (const Watched& w : servers_)
    if (w.id == id) return &w;
  return nullptr;
}

bool ServerWatch::Finished() const {
  if (limit_ <= 0) return false;
  // With a limit and no servers this is true.
  return std::all_of(servers_.begin(), servers_.end(),
                     [this](const Watched& w) { return !w.outstanding && w.started >= limit_; });
}

}  // namespace timesync
