// Applying a matched plan: module after module, each with the single
// set-parameters request (a copy of its stored record with the planned
// values, addressed by its MAC), each confirmed by its read-back before the
// next one starts. A confirmation that reports other values than were sent
// (a module that kept its old ones, or whose firmware changed one) marks the
// row 不一致 with what differs, never 成功. A module that does not confirm
// within the operation's 11 ticks is marked timed out and the run goes on.
// Stop() lets the module under way finish and starts no other.
//
// The run has no timer or socket of its own: it starts each operation on the
// exchange engine and hears of its end through OperationEnded, which the
// program connects to ExchangeEngine::SetOperationEndedHandler. So the UI
// thread is never held: each step is one short handler call. While a run is
// under way no other command may use the engine (the window's plan dialog is
// modal; the terminal runs nothing else).
//
// No widgets: the window's plan dialog and the terminal's --apply both show
// a run through PlanRunView.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "devicetable.h"
#include "exchangeengine.h"
#include "moduleplan.h"

namespace clockcfg {

class PlanRunView {
 public:
  virtual ~PlanRunView() = default;
  // Entry `index` started (it is Current()) or got its result.
  virtual void PlanEntryChanged(std::size_t index) = 0;
  // No module is under way any more and none will start.
  virtual void PlanRunFinished() = 0;
};

class PlanRun {
 public:
  PlanRun(DeviceTable& table, ExchangeEngine& engine);

  // Opens the endpoint (throws EndpointError, nothing sent then) and starts
  // the first entry whose result is kPending. With none, the run finishes at
  // once.
  void Start(std::vector<PlanEntry> entries, PlanRunView* view);
  void Stop();
  // Forgets the run and its view (the view is going); a module under way
  // still gets its request's retries, and its end changes nothing here.
  void Abandon();
  void OperationEnded(OperationMode mode, int slot, bool confirmed);

  bool Running() const { return current_.has_value(); }
  bool Stopping() const { return stopping_; }
  std::optional<std::size_t> Current() const { return current_; }
  const std::vector<PlanEntry>& Entries() const { return entries_; }
  // The listed modules the run matches its entries with.
  const DeviceTable& Table() const { return table_; }
  // Every planned module was found and holds the plan now (confirmed or
  // unchanged).
  bool AllConfirmed() const;

 private:
  void StartNext(std::size_t from);
  void Finish();

  DeviceTable& table_;
  ExchangeEngine& engine_;
  PlanRunView* view_ = nullptr;
  std::vector<PlanEntry> entries_;
  std::optional<std::size_t> current_;
  ConfigFrame request_{};  // sent to the module under way
  bool stopping_ = false;
};

}  // namespace clockcfg
