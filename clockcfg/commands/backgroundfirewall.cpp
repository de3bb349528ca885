#include "backgroundfirewall.h"

namespace clockcfg {

BackgroundFirewall::BackgroundFirewall(const FirewallInspector& source, QObject* parent)
    : QObject(parent), source_(source) {}

BackgroundFirewall::~BackgroundFirewall() {
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
}

void BackgroundFirewall::Refresh() {
  if (worker_ != nullptr) return;
  worker_ = QThread::create([this] {
    std::optional<FirewallFacts> facts = source_.Inspect();
    // Handed to the owner's thread (the owner waits for this thread before
    // it goes, and Qt drops what is posted to a deleted object).
    QMetaObject::invokeMethod(
        this, [this, facts = std::move(facts)]() mutable { Arrived(std::move(facts)); },
        Qt::QueuedConnection);
  });
  worker_->setObjectName(QStringLiteral("firewall"));
  worker_->start();
}

void BackgroundFirewall::Arrived(std::optional<FirewallFacts> facts) {
  latest_ = std::move(facts);
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  emit Changed();
}

}  // namespace clockcfg
