// The watch's real exchanges and ticker.
//
// The SNTP client blocks its caller until the answer or the time-out, so each
// watched server gets a thread of its own that runs its exchanges one after
// another (QueryOnce); the answer is handed back to the thread that owns this
// object through its event loop. A dead server thus holds up its own thread
// only. A forgotten server's thread ends after its exchange under way; its
// answer is dropped. The destructor waits for the exchanges under way, at most
// one time-out (3 s).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "serverwatch.h"

class QThread;

namespace timesync {

class ThreadedExchanges final : public QObject, public WatchExchanges {
 public:
  // `answered` is called on this object's thread.
  explicit ThreadedExchanges(std::function<void(int, const WatchAnswer&)> answered);
  ~ThreadedExchanges() override;

  void Start(int id, const WatchServer& server, int timeout_ms) override;
  void Forget(int id) override;

 private:
  std::function<void(int, const WatchAnswer&)> answered_;
  std::map<int, QThread*> threads_;
  std::vector<QThread*> retired_;  // forgotten, ending after their exchange
};

class QtWatchTicker final : public WatchTicker {
 public:
  explicit QtWatchTicker(std::function<void()> tick);
  void Start(int interval_ms) override { timer_.start(interval_ms); }
  void Stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

}  // namespace timesync
