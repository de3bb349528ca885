/*
 * Runs a plan as a chain of engine callbacks rather than a loop. StartNext takes the first pending
 * entry at or after an index, builds its request in the table's outgoing frame and starts the
 * exchange. OperationEnded records that entry's result and calls StartNext from the next index.
 * When no pending entry is left, Finish tells the view. current_ is the one entry in flight, and
 * stopping_ marks every later pending entry kStopped instead.
 */
#include "planrun.h"

#include <algorithm>

namespace clockcfg {

PlanRun::PlanRun(DeviceTable& table, ExchangeEngine& engine) : table_(table), engine_(engine) {}

void PlanRun::Start(std::vector<PlanEntry> entries, PlanRunView* view) {
  const bool any = std::any_of(entries.begin(), entries.end(), [](const PlanEntry& e) {
    return e.result == PlanResult::kPending;
  });
  // entries_ and view_ are assigned only after this call, so a throw leaves the previous run's
  // state as it was.
  if (any) engine_.OpenEndpoint();
  entries_ = std::move(entries);
  view_ = view;
  stopping_ = false;
  current_.reset();
  StartNext(0);
}

void PlanRun::Stop() {
  if (Running()) stopping_ = true;
}

void PlanRun::Abandon() {
  view_ = nullptr;
  current_.reset();
  stopping_ = false;
  entries_.clear();
}

void PlanRun::StartNext(std::size_t from) {
  for (std::size_t i = from; i < entries_.size(); ++i) {
    PlanEntry& e = entries_[i];
    if (e.result != PlanResult::kPending) continue;
    if (stopping_) {
      e.result = PlanResult::kStopped;
      if (view_) view_->PlanEntryChanged(i);
      continue;
    }
    current_ = i;
    BuildPlannedRequest(table_.Outgoing(), table_.Slot(e.slot), e.row);
    // request_ keeps the frame as sent, for OperationEnded to compare the read-back with.
    request_ = table_.Outgoing();
    if (view_) view_->PlanEntryChanged(i);
    engine_.StartExchange(OperationMode::Configuring,
                          QStringLiteral("正在进行配置下发........"), e.slot);
    return;
  }
  Finish();
}

void PlanRun::OperationEnded(OperationMode mode, int slot, bool confirmed) {
  // Ends of other modes or slots are ignored, as is any end after Abandon has cleared current_.
  if (!current_ || mode != OperationMode::Configuring) return;
  const std::size_t i = *current_;
  if (entries_[i].slot != slot) return;
  PlanEntry& e = entries_[i];
  // The engine has stored the confirmation over the slot.
  e.differences =
      confirmed ? ConfirmationDifferences(request_, table_.Slot(slot), e.row) : QStringList();
  // No confirmation gives kTimedOut; a read-back with no differences gives kConfirmed; any
  // difference gives kMismatch.
  e.result = !confirmed                  ? PlanResult::kTimedOut
             : e.differences.isEmpty() ? PlanResult::kConfirmed
                                       : PlanResult::kMismatch;
  current_.reset();
  if (view_) view_->PlanEntryChanged(i);
  StartNext(i + 1);
}

void PlanRun::Finish() {
  current_.reset();
  stopping_ = false;
  if (view_) view_->PlanRunFinished();
}

bool PlanRun::AllConfirmed() const {
  return std::all_of(entries_.begin(), entries_.end(), [](const PlanEntry& e) {
    return e.result == PlanResult::kConfirmed || e.result == PlanResult::kUnchanged;
  });
}

}  // namespace clockcfg
