// Ctrl+C in a terminal command that talks to devices. The first press must
// not end the process in the middle of an exchange: it is handed to the
// main thread, once, and the command ends its work in its own time (the
// device under way finished, what was done printed). A second press ends
// the process at once with kInterruptedStatus, the status a shell gives a
// command that Ctrl+C ended.
//
// The platform's part is behind InterruptPort: on Linux a SIGINT handler
// that writes a byte to a pipe which a QSocketNotifier reads on the main
// thread (interrupt_posix.cpp); on Windows a console control handler, which
// Windows runs on a thread of its own, posting to the main thread
// (interrupt_windows.cpp). What a press does is decided here, with nothing a
// signal handler may not do: one lock-free atomic counter.
#pragma once

#include <atomic>
#include <functional>

namespace desktop {

inline constexpr int kInterruptedStatus = 130;

class InterruptPort {
 public:
  virtual ~InterruptPort() = default;
  // Installs the platform's handler, which calls `press` for each Ctrl+C
  // from its own context (a signal handler, another thread). `woken` is what
  // the main thread runs, through its event loop, after WakeMainThread.
  virtual void Install(void (*press)(), std::function<void()> woken) = 0;
  // The platform's own handling of Ctrl+C back.
  virtual void Uninstall() = 0;
  // Safe in a signal handler and from any thread.
  virtual void WakeMainThread() = 0;
  // Ends the process at once, flushing nothing; safe in a signal handler.
  virtual void EndNow(int status) = 0;
};

InterruptPort& SystemInterruptPort();

// While it lives, Ctrl+C is handed to `on_first` (on the thread that made
// the guard, through its event loop) the first time and ends the process at
// once the second time. One guard at a time; made and destroyed on the main
// thread.
class CtrlCGuard {
 public:
  explicit CtrlCGuard(std::function<void()> on_first, InterruptPort& port = SystemInterruptPort());
  ~CtrlCGuard();
  CtrlCGuard(const CtrlCGuard&) = delete;
  CtrlCGuard& operator=(const CtrlCGuard&) = delete;

  // True once Ctrl+C was pressed, even before `on_first` has run: a command
  // checks it before it starts sending.
  bool Pressed() const { return presses_.load() > 0; }

 private:
  static void Press();

  InterruptPort& port_;
  std::function<void()> on_first_;
  std::atomic<int> presses_{0};
  static_assert(std::atomic<int>::is_always_lock_free);
};

}  // namespace desktop
