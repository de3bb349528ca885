#include "interrupt.h"

#include <cassert>
#include <utility>

namespace desktop {
namespace {

// The guard the platform's handler reports to; a signal handler can carry
// no context of its own.
std::atomic<CtrlCGuard*> g_guard{nullptr};
static_assert(std::atomic<CtrlCGuard*>::is_always_lock_free);

}  // namespace

CtrlCGuard::CtrlCGuard(std::function<void()> on_first, InterruptPort& port)
    : port_(port), on_first_(std::move(on_first)) {
  [[maybe_unused]] CtrlCGuard* const before = g_guard.exchange(this);
  assert(before == nullptr && "one guard at a time");
  port_.Install(&CtrlCGuard::Press, [this] {
    // Run once, however many wake-ups arrive: a second press never gets
    // here, it ends the process.
    if (on_first_) std::exchange(on_first_, nullptr)();
  });
}

CtrlCGuard::~CtrlCGuard() {
  port_.Uninstall();
  g_guard.store(nullptr);
}

void CtrlCGuard::Press() {
  CtrlCGuard* const guard = g_guard.load();
  if (guard == nullptr) return;
  if (guard->presses_.fetch_add(1) == 0)
    guard->port_.WakeMainThread();
  else
    guard->port_.EndNow(kInterruptedStatus);
}

}  // namespace desktop
