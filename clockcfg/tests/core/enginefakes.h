// Seams of the exchange engine for tests: a link that sends nowhere, one
// that keeps every frame it sends, a timer switched by hand (ticks are
// called directly) and a view that shows nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "exchangeengine.h"

namespace clockcfg {

class SilentLink : public ModuleLink {
 public:
  void Open() override {}
  bool Broadcast(std::span<const std::uint8_t>, QString*) override { return true; }
};

class RecordingLink : public ModuleLink {
 public:
  void Open() override {
    if (refuse) throw EndpointError("port taken");
  }
  bool Broadcast(std::span<const std::uint8_t> frame, QString*) override {
    ConfigFrame f{};
    std::copy_n(frame.begin(), std::min(frame.size(), kFrameSize), f.begin());
    sent.push_back(f);
    return true;
  }
  std::vector<ConfigFrame> sent;
  bool refuse = false;
};

class QuietView : public EngineView {
 public:
  void RefreshDeviceGrid() override {}
  void ShowDeviceRow(int) override {}
  void ShowDeviceFields(int) override {}
  void SetStatusText(const QString&) override {}
  void Trace(const QString&) override {}
  void ReportError(const QString&) override {}
};

class ManualTimer : public RetryTimer {
 public:
  void Start() override { active = true; }
  void Stop() override { active = false; }
  bool IsActive() const override { return active; }
  bool active = false;
};

}  // namespace clockcfg
