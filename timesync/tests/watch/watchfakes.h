// Stand-ins for the watch's exchanges and ticker that a test drives, and
// answers made by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "serverwatch.h"

namespace timesync {

// Records every exchange started; the test answers them.
struct FakeExchanges : WatchExchanges {
  // One `Start` call, kept in call order so a test can read back the id, the server and the
  // timeout it was asked with.
  struct Started {
    int id;
    WatchServer server;
    int timeout_ms;
  };
  std::vector<Started> started;
  std::vector<int> forgotten;
  void Start(int id, const WatchServer& server, int timeout_ms) override {
    started.push_back({id, server, timeout_ms});
  }
  void Forget(int id) override { forgotten.push_back(id); }
  // Number of `Start` calls made with this id: 0 if it was never started, and each repeat is
  // counted again.
  long StartedFor(int id) const {
    return std::count_if(started.begin(), started.end(), [id](const Started& s) { return s.id == id; });
  }
};

struct FakeTicker : WatchTicker {
  // The last interval given to `Start`; `Stop` leaves it as it is and only clears `running`.
  int interval_ms = 0;
  bool running = false;
  void Start(int ms) override {
    interval_ms = ms;
    running = true;
  }
  void Stop() override { running = false; }
};

// Gives a usable answer with stratum 2 and a default delay of 300 µs, so a test only has to give
// the time and the offset.
inline WatchAnswer Usable(std::int64_t at_us, std::int64_t offset_us, std::int64_t delay_us = 300) {
  WatchAnswer a;
  a.kind = AnswerKind::kUsable;
  a.at_us = at_us;
  a.offset_us = offset_us;
  a.delay_us = delay_us;
  a.stratum = 2;
  return a;
}

// Stratum and leap are narrowed to a byte, so a test should pass values in the range 0..255.
inline WatchAnswer Refused(std::int64_t at_us, ReplyFault fault, int stratum = 2, int leap = 0) {
  WatchAnswer a;
  a.kind = AnswerKind::kRefused;
  a.fault = fault;
  a.at_us = at_us;
  a.stratum = static_cast<std::uint8_t>(stratum);
  a.leap = static_cast<std::uint8_t>(leap);
  a.offset_us = 999'999'999;  // never counted
  return a;
}

// Keeps the default kind, which the watch treats as no answer; an empty error means no reason is
// shown.
inline WatchAnswer Lost(std::int64_t at_us, const QString& error = {}) {
  WatchAnswer a;
  a.at_us = at_us;
  a.error = error;
  return a;
}

}  // namespace timesync
