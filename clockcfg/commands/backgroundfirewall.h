// The firewall asked beside the window: reading Windows Firewall's rules
// through COM takes from a few to some hundred milliseconds, and the window
// must not stand still for it. Refresh() starts an inspection on a thread of
// its own (unless one runs); Inspect() gives the latest answer at once, and
// Pending() says one is on its way; Changed() comes on the owner's thread
// when it has arrived. The window refreshes it only after a search found
// nothing or when its diagnostics open, never while a search broadcasts.
#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <optional>

#include "firewall.h"

namespace clockcfg {

class BackgroundFirewall : public QObject, public FirewallInspector {
  Q_OBJECT

 public:
  explicit BackgroundFirewall(const FirewallInspector& source, QObject* parent = nullptr);
  ~BackgroundFirewall() override;  // waits for an inspection under way

  void Refresh();
  std::optional<FirewallFacts> Inspect() const override { return latest_; }
  bool Pending() const override { return worker_ != nullptr; }

 signals:
  void Changed();

 private:
  void Arrived(std::optional<FirewallFacts> facts);

  const FirewallInspector& source_;
  std::optional<FirewallFacts> latest_;
  QThread* worker_ = nullptr;
};

}  // namespace clockcfg
