// Seams of the exchange engine for window tests: a link that sends nowhere
// and a timer switched by hand (ticks are called directly).
#pragma once

#include <cstdint>
#include <span>

#include "exchangeengine.h"

namespace clockcfg {

class SilentLink : public ModuleLink {
 public:
  void Open() override {}
  bool Broadcast(std::span<const std::uint8_t>, QString*) override { return true; }
};

class ManualTimer : public RetryTimer {
 public:
  void Start() override { active = true; }
  void Stop() override { active = false; }
  bool IsActive() const override { return active; }
  bool active = false;
};

}  // namespace clockcfg
