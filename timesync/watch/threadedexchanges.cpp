/*
 * Runs each watched server's blocking SNTP exchanges on a QThread kept per server id in threads_,
 * and hands every answer to answered_ on this object's own thread. Start creates a server's thread
 * on first use and queues one job on it; Forget moves the thread to retired_, where it is deleted
 * once finished; the destructor quits and joins every thread.
 */
#include "threadedexchanges.h"

#include <QThread>

namespace timesync {

ThreadedExchanges::ThreadedExchanges(std::function<void(int, const WatchAnswer&)> answered)
    : answered_(std::move(answered)) {}

ThreadedExchanges::~ThreadedExchanges() {
  for (auto& [id, thread] : threads_) retired_.push_back(thread);
  // Every thread is told to quit before any is waited for, so the exchanges under way end side by
  // side rather than one after another.
  for (QThread* thread : retired_) thread->quit();
  for (QThread* thread : retired_) {
    thread->wait();
    delete thread;
  }
}

void ThreadedExchanges::Start(int id, const WatchServer& server, int timeout_ms) {
  QThread*& thread = threads_[id];
  if (thread == nullptr) {
    thread = new QThread;
    thread->setObjectName(QStringLiteral("watch ") + server.Label());
    thread->start();
  }
  // The exchange runs on the server's thread; its answer is posted back here,
  // and dropped if this object is gone or the server was forgotten meanwhile.
  QThread* const owner = thread;
  auto* job = new QObject;
  job->moveToThread(owner);
  QMetaObject::invokeMethod(
      job,
      [this, job, id, owner, server, timeout_ms] {
        const WatchAnswer answer = QueryOnce(server, timeout_ms);
        QMetaObject::invokeMethod(
            this,
            [this, id, owner, answer] {
              // Checks that the id still maps to the same thread, so an answer from a thread left
              // behind by Forget, or by Forget and then Start again with the same id, is dropped.
              const auto it = threads_.find(id);
              if (it != threads_.end() && it->second == owner) answered_(id, answer);
            },
            Qt::QueuedConnection);
        job->deleteLater();
      },
      Qt::QueuedConnection);
}

void ThreadedExchanges::Forget(int id) {
  const auto it = threads_.find(id);
  if (it == threads_.end()) return;
  it->second->quit();
  retired_.push_back(it->second);
  threads_.erase(it);
  std::erase_if(retired_, [](QThread* thread) {
    if (!thread->isFinished()) return false;
    delete thread;
    return true;
  });
}

QtWatchTicker::QtWatchTicker(std::function<void()> tick) {
  QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
}

}  // namespace timesync
