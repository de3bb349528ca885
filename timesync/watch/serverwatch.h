// ServerWatch: asks one or more SNTP servers for the time every few seconds,
// keeps their answers and sums them up, and never sets the clock.
//
// Each server is queried on its own: at every tick of the watch, each server
// whose last exchange has ended gets a new one, and a server whose exchange is
// still under way (a dead server waits out its time-out) is passed over for
// that tick and never holds back the others. So there is at most one
// outstanding query per server. The exchanges themselves run elsewhere (a
// thread per server, since the SNTP client blocks) behind WatchExchanges;
// their answers come back through Answered on the watch's own thread. The
// tick comes from a WatchTicker. Tests call Tick and Answered directly.
//
// Every answer is kept in the server's history, the oldest dropped once it
// holds `history_capacity` answers (24 hours at one a second by default).
// Counts cover every answer since the server was added; the offset figures
// cover the usable answers that the history still holds. Times and offsets
// are microseconds (watchanswer.h); an offset is positive when the server is
// ahead of this computer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "watchanswer.h"

namespace timesync {

inline constexpr std::size_t kDefaultWatchHistory = 86'400;
inline constexpr int kMinWatchIntervalSeconds = 1;
inline constexpr int kMaxWatchIntervalSeconds = 3600;
inline constexpr int kMaxWatchTimeoutMs = 3000;

// How long an exchange waits for its answer at a given interval: four fifths
// of the interval, at most 3 s, so that a dead server's exchange has ended by
// the next tick.
int WatchTimeoutMs(int interval_seconds);

class WatchHistory {
 public:
  explicit WatchHistory(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}
  void Add(const WatchAnswer& answer);
  void Clear();
  const std::deque<WatchAnswer>& Answers() const { return answers_; }
  std::size_t Capacity() const { return capacity_; }
  // Since the server was added (or the history cleared), dropped ones too.
  long count = 0, usable = 0, refused = 0, lost = 0;

 private:
  std::size_t capacity_;
  std::deque<WatchAnswer> answers_;
};

struct WatchFigures {
  long count = 0, usable = 0, refused = 0, lost = 0;
  // Over the usable answers in the history; empty without any.
  std::optional<std::int64_t> min_offset_us, median_offset_us, max_offset_us, median_delay_us;
  // Standard deviation of the differences between successive usable offsets;
  // needs three usable answers.
  std::optional<double> jitter_us;
};
WatchFigures FiguresOf(const WatchHistory& history);
// The median of `values` (the mean of the middle two for an even count,
// rounded toward zero); empty for none. Reorders `values`.
std::optional<std::int64_t> Median(std::vector<std::int64_t>& values);
// How far server b's clock is ahead of server a's: the difference of their
// median offsets.
std::optional<std::int64_t> OffsetDifference(const WatchFigures& a, const WatchFigures& b);

// Runs exchanges with the servers. An answer comes back later through
// ServerWatch::Answered(id, answer) on the watch's thread.
class WatchExchanges {
 public:
  virtual ~WatchExchanges() = default;
  virtual void Start(int id, const WatchServer& server, int timeout_ms) = 0;
  // The server left the watch: an answer still to come for it is dropped.
  virtual void Forget(int id) = 0;
};

class WatchTicker {
 public:
  virtual ~WatchTicker() = default;
  virtual void Start(int interval_ms) = 0;  // ticks every interval from now on
  virtual void Stop() = 0;
};

class ServerWatch {
 public:
  struct Seams {
    WatchExchanges& exchanges;
    WatchTicker& ticker;
  };
  struct Watched {
    int id = 0;
    WatchServer server;
    WatchHistory history;
    bool outstanding = false;  // an exchange under way
    long started = 0;          // exchanges started
    long passed_over = 0;      // ticks that found the last exchange still under way
  };

  explicit ServerWatch(Seams seams, std::size_t history_capacity = kDefaultWatchHistory);

  // The id of the new server, or of the one already watched under that address
  // and port.
  int AddServer(const WatchServer& server);
  void RemoveServer(int id);
  // Between kMinWatchIntervalSeconds and kMaxWatchIntervalSeconds (clamped);
  // takes effect at the next start.
  void SetIntervalSeconds(int seconds);
  int IntervalSeconds() const { return interval_s_; }
  // At most this many exchanges per server from the next start on; 0: no limit.
  void SetExchangeLimit(long limit) { limit_ = limit; }

  // Queries every server at once, then at every tick. Histories stay from an
  // earlier run; ClearHistories empties them.
  void Start();
  void Stop();
  bool Running() const { return running_; }
  void ClearHistories();

  // Handlers.
  void Tick();
  void Answered(int id, const WatchAnswer& answer);

  const std::vector<Watched>& Servers() const { return servers_; }
  const Watched* Find(int id) const;
  // Every server has used up its exchange limit and none is under way.
  bool Finished() const;

  // After an answer is kept: the server's id and the answer.
  std::function<void(int, const WatchAnswer&)> on_answer;

 private:
  Seams s_;
  std::size_t capacity_;
  std::vector<Watched> servers_;
  int next_id_ = 1;
  int interval_s_ = 1;
  long limit_ = 0;
  bool running_ = false;
};

}  // namespace timesync
